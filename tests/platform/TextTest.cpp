/*
 * Pins down how the text helpers treat Unicode: equality and ordering, folding, trimming,
 * splitting into lines and clusters, regular expressions, decoding and direction isolation. The
 * tests call free functions directly and change no common state, so they can run in any order; two
 * spellings of one Hangul syllable are the constants they share. Expected values are written out
 * beside the calls, while the random decoding test takes Qt's own decoder as its reference.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {
// One precomposed syllable, and below it the three conjoining jamo that compose to it: the same
// text to a reader, but 1 UTF-16 unit against 3.
const QString composedHong = QStringLiteral("홍");
const QString decomposedHong = QString::fromUtf16(u"\u1112\u1169\u11BC");
} // namespace

TEST(TextTest, CanonicalEqualityAndAffixes) {
    // QString compares code units, so this proves the two spellings really differ. Were both
    // literals stored alike, the equality checks after it would prove nothing.
    ASSERT_NE(composedHong, decomposedHong);
    EXPECT_TRUE(text::same(composedHong, decomposedHong));
    EXPECT_FALSE(text::same(QStringLiteral("Alice"), QStringLiteral("alice")));
    // Canonical equality forgives neither case nor a trailing space.
    EXPECT_FALSE(text::same(QStringLiteral("홍 "), composedHong));
    EXPECT_EQ(text::nfc(decomposedHong), composedHong);

    EXPECT_TRUE(text::hasSuffix(QStringLiteral("가족 카카오톡 대화"), QStringLiteral(" 카카오톡 대화")));
    EXPECT_TRUE(
        text::hasPrefix(decomposedHong + QStringLiteral("님이 "), composedHong + QStringLiteral("님")));
    // Whole characters only: "e" + combining acute does not end with the bare accent nor begin with "e".
    const QString eAcute = QString::fromUtf16(u"e\u0301");
    EXPECT_FALSE(text::hasSuffix(eAcute, QString::fromUtf16(u"\u0301")));
    EXPECT_FALSE(text::hasPrefix(eAcute + QStringLiteral("x"), QStringLiteral("e")));
    // An empty affix matches.
    EXPECT_TRUE(text::hasSuffix(QStringLiteral("abc"), QString()));

    EXPECT_EQ(text::fileNameKey(QStringLiteral("IMG_1.JPG")), QStringLiteral("img_1.jpg"));
    // The key both composes and lowers case, so a name stored decomposed finds the same name
    // stored composed.
    EXPECT_EQ(text::fileNameKey(decomposedHong + QStringLiteral(".PNG")),
              composedHong + QStringLiteral(".png"));
}

TEST(TextTest, CodePointOrderWalksSurrogates) {
    // U+FF5E sorts before U+1F600 by code point although its UTF-16 unit is larger.
    EXPECT_TRUE(text::codePointLess(QString::fromUtf16(u"\uFF5E"), QString::fromUtf16(u"\U0001F600")));
    // In UTF-16 U+1F600 is D83D DE00, and D83D is below FF5E, so a comparison unit by unit would
    // answer true here.
    EXPECT_FALSE(text::codePointLess(QString::fromUtf16(u"\U0001F600"), QString::fromUtf16(u"\uFF5E")));
    EXPECT_TRUE(text::codePointLess(QStringLiteral("A"), QStringLiteral("a")));
    EXPECT_TRUE(text::codePointLess(QStringLiteral("ab"), QStringLiteral("abc")));
    // Raw code points would differ at once, U+D64D against U+1112; the result 0 shows that
    // canonically equal texts compare as equal.
    EXPECT_EQ(text::codePointCompare(composedHong, decomposedHong), 0);
}

TEST(TextTest, StandardOrderIsNumericCaseInsensitiveAndTotal) {
    QStringList names{QStringLiteral("user10"), QStringLiteral("alice"), QStringLiteral("User3"),
                      QStringLiteral("홍길동"), QStringLiteral("Alice"), QStringLiteral("user2"),
                      QStringLiteral("가족")};
    // Hangul comes before Latin, digit runs compare by value (2, 3, 10), and case matters only to
    // break a tie. The input has "alice" ahead of "Alice", so a stable sort that took them as
    // equal would leave them in the wrong order.
    text::sortStandard(names);
    const QStringList expected{QStringLiteral("가족"),  QStringLiteral("홍길동"), QStringLiteral("Alice"),
                               QStringLiteral("alice"), QStringLiteral("user2"),  QStringLiteral("User3"),
                               QStringLiteral("user10")};
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(text::standardLess(QStringLiteral("user2"), QStringLiteral("user10")));
    // The tie on case is settled one way only, capital first. Checking both directions shows that
    // two different spellings do not count as equal, which would make the sorted order depend on
    // the input.
    EXPECT_TRUE(text::standardLess(QStringLiteral("Alice"), QStringLiteral("alice")));
    EXPECT_FALSE(text::standardLess(QStringLiteral("alice"), QStringLiteral("Alice")));
}

TEST(TextTest, FoldingDropsMarksAndCase) {
    EXPECT_EQ(text::fold(QStringLiteral("Café")), QStringLiteral("cafe"));
    // Folding must drop accents without taking Hangul apart: the jamo come back as one composed
    // syllable.
    EXPECT_EQ(text::fold(decomposedHong), composedHong);
    // The searched text is folded before the comparison, so "CAFÉ" is found by "cafe".
    EXPECT_TRUE(text::foldedContains(QStringLiteral("우리 가족 CAFÉ"), QStringLiteral("cafe")));
    EXPECT_TRUE(text::foldedContains(QStringLiteral("abc"), QString()));
    EXPECT_FALSE(text::foldedContains(QStringLiteral("가족"), QStringLiteral("친구")));
}

TEST(TextTest, BlanksAndLines) {
    // Tab, space and the ideographic space go from the front, space and no-break space from the
    // end; the space between the letters stays.
    EXPECT_EQ(text::trimBlanks(QString::fromUtf16(u"\t \u3000a b\u00A0 ")), QStringLiteral("a b"));
    // Line ends are not blanks.
    EXPECT_EQ(text::trimBlanks(QStringLiteral(" a\n")), QStringLiteral("a\n"));
    EXPECT_TRUE(text::isBlank(U'\u2003'));
    EXPECT_FALSE(text::isBlank(U'\n'));

    // Eight line ends of different kinds, with CR LF counting as one. The text finishes with a
    // line end, so a ninth, empty line follows "h".
    const QString s = QString::fromUtf16(u"a\r\nb\rc\nd\u2028e\u0085f\u000Bg\u000Ch\u2029");
    const auto lines = text::splitLines(s);
    QStringList got;
    for (auto v : lines)
        got << v.toString();
    EXPECT_EQ(got, (QStringList{"a", "b", "c", "d", "e", "f", "g", "h", ""}));
    const auto three = text::splitLines(s, 3);
    // Stops the test here if the count is off, since the next line reads the third element.
    ASSERT_EQ(three.size(), 3);
    // With a limit of 3 the last piece is the unsplit rest. "a", CR LF, "b" and CR take up units 0
    // to 4, so it starts at unit 5, the "c", and keeps its later line ends.
    EXPECT_EQ(three[2].toString(), s.mid(5));
    // Empty text is still one line, and n line ends give n + 1 lines, as the two below give three.
    EXPECT_EQ(text::splitLines(QString()).size(), 1);
    EXPECT_EQ(text::splitLines(QStringLiteral("\n\n")).size(), 3);
}

TEST(TextTest, GraphemeClusters) {
    // Five UTF-16 units but two clusters: the thumb (2 units) with its skin tone modifier (2
    // units), then "a".
    const QString thumb = QString::fromUtf16(u"\U0001F44D\U0001F3FDa");
    EXPECT_EQ(text::graphemeCount(thumb), 2);
    EXPECT_EQ(text::leftGraphemes(thumb, 1), thumb.left(4));
    EXPECT_TRUE(text::isGraphemeBoundary(thumb, 4));
    // Offset 2 falls between two whole code points, yet inside the cluster, so cutting there would
    // strip the modifier from its base.
    EXPECT_FALSE(text::isGraphemeBoundary(thumb, 2));
    // 60 syllables of 3 bytes: 50 fit in 150 bytes.
    const QString syllables = QString(60, QChar(u'가'));
    EXPECT_EQ(text::leftUtf8Bytes(syllables, 150), QString(50, QChar(u'가')));
    // Never split a cluster: the thumb with its modifier is 8 bytes.
    EXPECT_EQ(text::leftUtf8Bytes(thumb, 7), QString());
    // The thumb and the modifier take 4 bytes each, so a limit of 8 admits the cluster exactly and
    // leaves out the "a".
    EXPECT_EQ(text::leftUtf8Bytes(thumb, 8), thumb.left(4));
    // A combining accent, the zero width joiner and a skin tone modifier attach to what comes
    // before them; a quotation mark and a whole syllable start a new cluster.
    EXPECT_TRUE(text::continuesCluster(U'\u0301'));
    EXPECT_TRUE(text::continuesCluster(U'\u200D'));
    EXPECT_TRUE(text::continuesCluster(U'\U0001F3FD'));
    EXPECT_FALSE(text::continuesCluster(U'"'));
    EXPECT_FALSE(text::continuesCluster(U'가'));
}

TEST(TextTest, IcuRegexSemantics) {
    static const QRegularExpression dot = text::icuRegex(QStringLiteral("^a.b$"));
    static const QRegularExpression digits = text::icuRegex(QStringLiteral("^\\d+\\s\\d$"));
    static const QRegularExpression ci =
        text::icuRegex(QStringLiteral("^date$"), QRegularExpression::CaseInsensitiveOption);
    // An invalid pattern matches nothing, so without this check the negative expectation below
    // would pass for the wrong reason.
    ASSERT_TRUE(dot.isValid());
    // U+2028 counts as a line end: the dot does not match it, and in the next check "$" matches
    // just before it at the end of the text.
    EXPECT_FALSE(dot.match(QString::fromUtf16(u"a\u2028b")).hasMatch());
    EXPECT_TRUE(dot.match(QString::fromUtf16(u"axb\u2028")).hasMatch());
    // \d takes the Arabic-Indic digit three and \s the ideographic space, so both classes go
    // beyond ASCII.
    EXPECT_TRUE(digits.match(QString::fromUtf16(u"1\u0663\u30001")).hasMatch());
    EXPECT_TRUE(ci.match(QStringLiteral("DATE")).hasMatch());
}

TEST(TextTest, StrictAndLenientDecoding) {
    struct Case {
        QByteArray bytes;
        bool valid;
    };
    // Besides the labelled cases, F4 90 80 80 would encode U+110000, one past the last code point,
    // and in EA 41 80 the second byte is no continuation byte.
    const Case cases[] = {
        {QByteArray("plain"), true},
        {QByteArray("\xEA\xB0\x80"), true},
        {QByteArray("\xEF\xBF\xBF"), true},  // a noncharacter is accepted
        {QByteArray("\xC0\xAF"), false},     // overlong
        {QByteArray("\xE0\x80\xAF"), false}, // overlong
        {QByteArray("\xED\xA0\x80"), false}, // encoded surrogate
        {QByteArray("\xF4\x90\x80\x80"), false},
        {QByteArray("a\xEA\xB0"), false}, // truncated tail
        {QByteArray("\xEA\x41\x80"), false},
    };
    for (const Case& c : cases) {
        // The inputs are not printable text, so a failure names its case in hex.
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        EXPECT_EQ(text::decodeUtf8(c.bytes).has_value(), c.valid);
    }
    // Lenient: one U+FFFD for each maximal ill-formed subpart, so a character cut off gives exactly one.
    const std::pair<QByteArray, const char16_t*> lenient[] = {
        {QByteArray("a\xEA\xB0"), u"a\uFFFD"},
        {QByteArray("a\xF0\x9F\x98"), u"a\uFFFD"},
        {QByteArray("a\xE2\x82"
                    "b"),
         u"a\uFFFDb"},
        {QByteArray("a\xC0\xAF"
                    "b"),
         u"a\uFFFD\uFFFDb"},
        {QByteArray("a\xED\xA0\x80"
                    "b"),
         u"a\uFFFD\uFFFD\uFFFDb"},
        {QByteArray("\xF4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {QByteArray("\xE1\x80"
                    "A"),
         u"\uFFFDA"},
        {QByteArray("\xEF\xBB\xBF"
                    "a\xFF\xEF\xBB\xBF"
                    "b"),
         u"a\uFFFD\uFEFFb"},
    };
    // F0 9F 98 is the start of a valid sequence and gives one mark. C0 can start none, and A0
    // cannot follow ED, so there every byte gets its own: two for C0 AF, three for ED A0 80. A
    // leading BOM is dropped, a later one stays as U+FEFF.
    for (const auto& [bytes, expected] : lenient)
        EXPECT_EQ(text::decodeUtf8Lenient(bytes), QString::fromUtf16(expected))
            << bytes.toHex().toStdString();

    // UTF-16: odd lengths and unpaired surrogates are refused in both byte orders.
    const QByteArray le("\xFF\xFE"
                        "a\x00"
                        "\x3D\xD8\x00\xDE",
                        8); // BOM, "a", U+1F600
    // The flag gives the byte order, false for little-endian and true for big-endian; the BOM does
    // not appear in the result.
    EXPECT_EQ(text::decodeUtf16(le, false), QString::fromUtf16(u"a\U0001F600"));
    // Seven bytes cut the last unit in half; six end cleanly on a unit, but that unit is the high
    // surrogate D83D without its partner.
    EXPECT_FALSE(text::decodeUtf16(le.left(7), false).has_value());
    EXPECT_FALSE(text::decodeUtf16(le.left(6), false).has_value());                // high surrogate left open
    EXPECT_FALSE(text::decodeUtf16(QByteArray("\x00\xDE", 2), false).has_value()); // lone low surrogate
    // The literal is split because "a" is a hex digit and would be read as part of the \x00
    // escape. The explicit length is needed since a zero byte would otherwise end the data.
    const QByteArray be("\xFE\xFF\x00"
                        "a\xD8\x3D\xDE\x00",
                        8);
    EXPECT_EQ(text::decodeUtf16(be, true), QString::fromUtf16(u"a\U0001F600"));
}

TEST(TextTest, AsciiIntegersOnly) {
    // Leading zeros do not switch to octal, which would give 34.
    EXPECT_EQ(text::parseInt(u"0042"), 42);
    EXPECT_EQ(text::parseInt(u"-7"), -7);
    EXPECT_EQ(text::parseInt(u"+7"), 7);
    EXPECT_EQ(text::parseInt(u"9223372036854775807"), std::numeric_limits<qint64>::max());
    // The smallest value has no positive counterpart in qint64, so it cannot be read as a positive
    // number and then negated.
    EXPECT_EQ(text::parseInt(u"-9223372036854775808"), std::numeric_limits<qint64>::min());
    // Refused are empty text, a bare sign, the first value past the maximum, a far longer number,
    // a trailing space, and digits outside ASCII.
    for (const char16_t* bad :
         {u"", u"-", u"9223372036854775808", u"99999999999999999999", u"1 ", u"\u0663", u"１"})
        EXPECT_FALSE(text::parseInt(bad).has_value()) << QString::fromUtf16(bad).toStdString();
}

TEST(TextTest, ControlAndFormatCategories) {
    for (char32_t c : {U'\t', U'\n', U'\r', U'\u200D', U'\uFEFF', U'\U000E0041', U'\u0000'})
        EXPECT_TRUE(text::isControlOrFormat(c)) << int(c);
    for (char32_t c : {U' ', U'a', U'가', U'\u3000'})
        EXPECT_FALSE(text::isControlOrFormat(c)) << int(c);
    // In a string U+E0041 is the pair DB40 DC41, and neither half is a format character by itself,
    // so the pair has to be joined before its category is looked up.
    EXPECT_TRUE(text::containsControlOrFormat(QString::fromUtf16(u"a\U000E0041")));
    EXPECT_FALSE(text::containsControlOrFormat(QStringLiteral("a b")));
}

// Text that could turn a sentence around is isolated; any other text is left alone.
TEST(TextTest, IsolatesTextThatTurnsDirection) {
    const struct {
        const char* what;
        const char16_t* text;
        bool isolated;
    } cases[] = {
        {"Hangul and digits", u"가족 1.2", false},
        {"empty", u"", false},
        {"a left-to-right mark", u"\u200E1.2", false},
        {"a right-to-left override", u"\u202E2.1 exe", true},
        {"a right-to-left mark", u"1.2\u200F", true},
        {"a pop of an isolate", u"1.2\u2069", true},
        {"Hebrew", u"\u05D0\u05D1", true},
        {"Arabic", u"\u0627\u0644", true},
        // Beyond the basic plane, as surrogate pairs.
        {"Adlam", u"\U0001E900\U0001E901", true},
        {"Phoenician", u"v\U00010900", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = QString::fromUtf16(c.text);
        // The local variable does not hide the namespace: a name before "::" is looked up among
        // namespaces and types only.
        const QString shown = text::isolated(text);
        if (c.isolated)
            EXPECT_EQ(shown, QChar(0x2068) + text + QChar(0x2069));
        else
            EXPECT_EQ(shown, text);
    }
}

TEST(TextTest, Utf8DecoderAgreesWithQtsStrictDecoder) {
    // An ASCII block followed by wider characters: the text is shorter than its bytes.
    const QString mixed = QStringLiteral("a ") + QString(20, QChar(u'가'));
    // 62 bytes become 22 UTF-16 units, so the result must be cut to the decoded length.
    EXPECT_EQ(text::decodeUtf8(mixed.toUtf8()), mixed);
    EXPECT_EQ(text::decodeUtf8(QByteArray(40, 'x') + "가"),
              QString(40, QLatin1Char('x')) + QStringLiteral("가"));
    EXPECT_EQ(text::decodeUtf8(QByteArray("\xEF\xBB\xBF"
                                          "a\xF0\x9F\x98\x80")),
              QString::fromUtf16(u"a\U0001F600"));
    // Random byte strings built from pieces of valid and invalid sequences.
    const QList<QByteArray> pieces{"a",
                                   "\xC2\x80",
                                   "\xDF\xBF",
                                   "\xE0\xA0\x80",
                                   "\xED\x9F\xBF",
                                   "\xED\xA0\x80",
                                   "\xEF\xBF\xBF",
                                   "\xF0\x90\x80\x80",
                                   "\xF4\x8F\xBF\xBF",
                                   "\xF4\x90\x80\x80",
                                   "\xC0\x80",
                                   "\xC1\xBF",
                                   "\x80",
                                   "\xBF",
                                   "\xF5\x80\x80\x80",
                                   "\xE0\x80\x80",
                                   "\xEA\xB0",
                                   "\xFF",
                                   "\xEA\xB0\x80",
                                   "0123456789abcdef"};
    // A fixed seed repeats the same 20000 inputs on each run, so a failure can be reproduced.
    QRandomGenerator rng(3);
    for (int i = 0; i < 20000; ++i) {
        QByteArray bytes;
        // Counting down to 0 joins one to six pieces. Neighbours may complete each other: EA B0
        // followed by 80 is a valid syllable.
        for (int k = rng.bounded(6); k >= 0; --k)
            bytes += pieces[rng.bounded(int(pieces.size()))];
        // Stateless judges each input by itself, so an unfinished tail is not held over for more
        // data.
        QStringDecoder qt(QStringDecoder::Utf8,
                          QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        // The decoder call returns a lazy object, and storing it as a QString runs the conversion.
        // With auto, hasError() below would be asked before anything was decoded.
        const QString expected = qt(bytes);
        // One unit per byte is enough room: sequences of up to 3 bytes give one unit, and 4 bytes
        // give two.
        QString out(bytes.size(), Qt::Uninitialized);
        const qsizetype n = text::decodeUtf8Into(bytes, reinterpret_cast<char16_t*>(out.data()));
        // A negative count means the bytes were refused. The texts are compared only for accepted
        // input.
        ASSERT_EQ(n >= 0, !qt.hasError()) << bytes.toHex().toStdString();
        if (n >= 0) {
            EXPECT_EQ(out.left(n), expected) << bytes.toHex().toStdString();
        }
    }
}

TEST(TextTest, AffixesAndBoundariesOnLongTexts) {
    // The tests look only near the affix, so they must hold however long the rest of the text is.
    const QString filler = QStringLiteral("가나다 abc ").repeated(5000);
    const QString decomposedHongName = decomposedHong + QStringLiteral("길동");
    EXPECT_TRUE(text::hasPrefix(decomposedHongName + filler, QStringLiteral("홍길동")));
    EXPECT_TRUE(text::hasSuffix(filler + decomposedHongName, QStringLiteral("홍길동")));
    // After "홍길" the filler goes on with "가", so a match of the first two syllables must not pass
    // for the whole prefix.
    EXPECT_FALSE(text::hasPrefix(QStringLiteral("홍길") + filler, QStringLiteral("홍길동")));
    EXPECT_FALSE(text::hasSuffix(filler + QString::fromUtf16(u"e\u0301"), QStringLiteral("\u0301")));
    const QString thumb = QString::fromUtf16(u"\U0001F44D\U0001F3FD");
    const QString s = filler + thumb + filler;
    EXPECT_TRUE(text::isGraphemeBoundary(s, filler.size()));
    // Two units in lies between the thumb and its modifier; four units in, the cluster is
    // complete.
    EXPECT_FALSE(text::isGraphemeBoundary(s, filler.size() + 2));
    EXPECT_TRUE(text::isGraphemeBoundary(s, filler.size() + 4));

    // Compatibility jamo such as "ㅋ" and fullwidth digits have no canonical decomposition, so
    // composing leaves them as they are, unlike the conjoining jamo in the next check.
    EXPECT_TRUE(text::isSurelyComposed(QStringLiteral("가족 ㅋㅋ, Alice! ０")));
    EXPECT_FALSE(text::isSurelyComposed(decomposedHong));
    EXPECT_EQ(text::nfc(QStringLiteral("가족")), QStringLiteral("가족"));
}
