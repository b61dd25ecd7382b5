#include "core/ChatPDFText.h"

#include <QElapsedTimer>

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

namespace {

using ChatPDF::TextLine;
using ChatPDF::Typesetter;
using ChatPDF::WrappedLines;

class ChatPDFTextTest : public ::testing::Test {
protected:
    std::unique_ptr<Typesetter> text = std::make_unique<Typesetter>();
};

TEST(ChatPDFFonts, ResolvedThroughFontconfig) {
    EXPECT_TRUE(ChatPDF::fontsAvailable());
    // A configuration that knows no fonts at all must be refused, not fall back to boxes.
    FcConfig* empty = FcConfigCreate();
    EXPECT_FALSE(ChatPDF::fontsAvailable(empty));
    FcConfigDestroy(empty);
}

TEST_F(ChatPDFTextTest, FittedLinesAreShortenedByHandWithAnEllipsis) {
    const TextLine shortTitle = text->fitted(QStringLiteral("가족 단톡방"), 21, true, 372);
    EXPECT_EQ(shortTitle.text(), QStringLiteral("가족 단톡방"));
    EXPECT_GT(shortTitle.width, 0);

    const QString longTitle = QStringLiteral("아주 긴 채팅방 이름이 계속 이어집니다 ").repeated(6);
    const TextLine fitted = text->fitted(longTitle, 21, true, 372);
    EXPECT_LE(fitted.width, 372);
    EXPECT_GT(fitted.width, 300); // as much as fits, not a stub
    ASSERT_TRUE(fitted.text().endsWith(QChar(u'…')));
    EXPECT_TRUE(longTitle.startsWith(fitted.text().chopped(1)));

    // Whole characters only: an emoji with a skin tone is never cut in half.
    const QString emoji = QStringLiteral("👍🏽").repeated(40);
    const QString cut = text->fitted(emoji, 11, false, 100).text().chopped(1);
    EXPECT_EQ(cut.size() % 4, 0);
    EXPECT_TRUE(emoji.startsWith(cut));

    // A name or title longer than any page (pango's widths would overflow) is shortened all the same.
    const TextLine huge = text->fitted(QStringLiteral("가나다라").repeated(75000), 21, true, 372);
    EXPECT_TRUE(huge.text().endsWith(QChar(u'…')));
    EXPECT_LE(huge.width, 372);
    EXPECT_GT(huge.width, 300);

    // Nothing fits: the ellipsis alone.
    EXPECT_EQ(text->fitted(QStringLiteral("이름"), 11, true, 1).text(), QStringLiteral("…"));
}

TEST_F(ChatPDFTextTest, LinesMeasureWithoutTrailingBlanks) {
    const TextLine plain = text->line(QStringLiteral("안녕"), 13, false);
    const TextLine spaced = text->line(QStringLiteral("안녕   "), 13, false);
    EXPECT_DOUBLE_EQ(plain.width, spaced.width);
    EXPECT_EQ(text->line(QStringLiteral("   "), 13, false).width, 0);
    // Height is the rounded-up ascent plus descent, plus 3; Latin is wider in the strong face.
    EXPECT_GT(plain.ascent, 0);
    EXPECT_EQ(plain.height, std::ceil(plain.height));
    EXPECT_GT(plain.height, 13);
    EXPECT_GT(text->line(QStringLiteral("Quillary"), 13, true).width,
              text->line(QStringLiteral("Quillary"), 13, false).width);
}

TEST_F(ChatPDFTextTest, WrappingKeepsBlankLinesTabsAndWidth) {
    const auto lines = text->wrapped(QStringLiteral("첫 줄\n\n셋째 줄"), 13, 238);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].text(), QStringLiteral(" "));
    EXPECT_EQ(lines[1].width, 0);
    EXPECT_EQ(lines[1].height, text->line(QStringLiteral(" "), 13, false).height);

    const auto tabbed = text->wrapped(QStringLiteral("\tx"), 13, 238);
    ASSERT_EQ(tabbed.size(), 1u);
    EXPECT_EQ(tabbed[0].text(), QStringLiteral("    x"));
    EXPECT_DOUBLE_EQ(tabbed[0].width, text->line(QStringLiteral("    x"), 13, false).width);

    // Long text breaks into lines no wider than asked; a word longer than a line is broken inside.
    const QString paragraph =
        QStringLiteral("오늘 회의는 세 시에 시작합니다. ").repeated(8) + QString(80, QLatin1Char('W'));
    const auto wrapped = text->wrapped(paragraph, 13, 238);
    ASSERT_GT(wrapped.size(), 3u);
    QString joined;
    for (const TextLine& line : wrapped) {
        EXPECT_LE(line.width, 238);
        joined += line.text();
    }
    EXPECT_EQ(joined, paragraph);
}

// Writing samples of the scripts people chat in; each must come from a font, never from a missing-glyph box.
struct ScriptSample {
    const char* script;
    const char* text;
};

class ChatPDFScriptTest : public ChatPDFTextTest, public ::testing::WithParamInterface<ScriptSample> {};

TEST_P(ChatPDFScriptTest, EveryCharacterHasAGlyph) {
    const QString sample = QString::fromUtf8(GetParam().text);
    for (const bool strong : {false, true}) {
        const TextLine line = text->line(sample, 13, strong);
        EXPECT_EQ(line.missingGlyphCount(), 0) << strong;
        EXPECT_EQ(line.colorGlyphCount(), 0) << strong;
        EXPECT_GT(line.width, 13) << strong;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ChatPDFScriptTest,
    ::testing::Values(ScriptSample{"Hangul", "안녕하세요 반가워요"},
                      ScriptSample{"Latin", "Déjà vu, naïve façade"}, ScriptSample{"Han", "漢字 中文 你好"},
                      ScriptSample{"Kana", "ひらがな カタカナ"}, ScriptSample{"Thai", "ภาษาไทย สวัสดี"},
                      ScriptSample{"Arabic", "مرحبا بالعالم"}, ScriptSample{"Hebrew", "שלום עולם"},
                      ScriptSample{"Devanagari", "हिन्दी नमस्ते"}, ScriptSample{"Cyrillic", "Привет, мир"}),
    [](const auto& info) { return std::string(info.param.script); });

TEST_F(ChatPDFTextTest, CharactersNoFontHasBecomeBoxes) {
    // Private-use characters: no installed font draws them.
    const TextLine line = text->line(QStringLiteral("a\uE000b\U0010FFFDc"), 13, false);
    EXPECT_EQ(line.missingGlyphCount(), 2);
    EXPECT_EQ(line.text(), QStringLiteral("a\uE000b\U0010FFFDc"));
    EXPECT_GT(line.width, text->line(QStringLiteral("abc"), 13, false).width + 8);
}

TEST_F(ChatPDFTextTest, EachEmojiClusterIsOneColourGlyph) {
    // Sequences joined with zero-width joiners, skin-tone modifiers, flags and keycaps are one picture each.
    for (const QString& emoji :
         {QStringLiteral("😀"), QStringLiteral("👍"), QStringLiteral("👍🏽"), QStringLiteral("🇰🇷"),
          QStringLiteral("👨‍👩‍👧"), QStringLiteral("1️⃣"), QStringLiteral("#️⃣"),
          QStringLiteral("❤️"), QStringLiteral("🏳️‍🌈"), QStringLiteral("👩🏻‍💻")}) {
        const TextLine line = text->line(emoji, 13, false);
        EXPECT_EQ(line.colorGlyphCount(), 1) << emoji.toStdString();
        EXPECT_EQ(line.missingGlyphCount(), 0) << emoji.toStdString();
        // As wide as a colour emoji at that size, not a letter-sized outline.
        EXPECT_GT(line.width, 13) << emoji.toStdString();
    }
    const TextLine mixed = text->line(QStringLiteral("좋아요 👍 정말 👍🏽!"), 13, false);
    EXPECT_EQ(mixed.colorGlyphCount(), 2);
    // Digits and symbols written as text stay text, and so does a pictograph asked for in text style.
    EXPECT_EQ(text->line(QStringLiteral("오후 10:45 #1 * ☺ 🏖\uFE0E"), 13, false).colorGlyphCount(), 0);
}

TEST_F(ChatPDFTextTest, WordsCutAtTheEdgeGetNoHyphen) {
    const QString word = QStringLiteral("Supercalifragilisticexpialidocious").repeated(4);
    const auto lines = text->wrapped(word + QStringLiteral(" and more"), 13, 238);
    ASSERT_GT(lines.size(), 2u);
    QString joined;
    for (const TextLine& line : lines) {
        joined += line.text();
        // A hyphen drawn at the cut would make the line wider than its characters.
        EXPECT_NEAR(line.width, text->line(line.text(), 13, false).width, 0.01) << line.text().toStdString();
    }
    EXPECT_EQ(joined, word + QStringLiteral(" and more"));
}

// A paragraph of sentences in Korean and Latin, about `length` characters long.
QString longParagraph(qsizetype length) {
    QString paragraph;
    for (int i = 0; paragraph.size() < length; ++i)
        paragraph += QStringLiteral("%1번째 문장은 여기에서 끝나요. Sentence number %1 ends here! ").arg(i);
    return paragraph;
}

TEST_F(ChatPDFTextTest, LongParagraphsAreLaidOutInPiecesWithTheSameBreaks) {
    // Laid out in pieces, a paragraph breaks exactly where it breaks laid out whole.
    const QString paragraph = longParagraph(3 * 1000 + 517);
    const auto collect = [&](WrappedLines source) {
        std::vector<QString> out;
        while (source.peek(*text))
            out.push_back(source.take().text());
        return out;
    };
    const std::vector<QString> whole = collect(WrappedLines(paragraph, 13, 238, 1 << 20));
    const std::vector<QString> pieces = collect(WrappedLines(paragraph, 13, 238, 1000));
    ASSERT_GT(whole.size(), 20u);
    EXPECT_EQ(pieces, whole);

    // A copy taken midway goes on with exactly the lines the original gives.
    WrappedLines original(paragraph, 13, 238, 1000);
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(original.peek(*text));
        original.take();
    }
    EXPECT_EQ(collect(original), collect(WrappedLines(original)));
    EXPECT_EQ(collect(original), std::vector<QString>(whole.begin() + 30, whole.end()));
}

// `count` letters and digits in a row, with no break opportunity among them.
QString unbrokenRun(qsizetype count, int seed = 1) {
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString run;
    run.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        run += alphabet[(i * 7 + seed * 13 + i / 5) % alphabet.size()];
    return run;
}

std::vector<TextLine> allLines(WrappedLines source, const Typesetter& text) {
    std::vector<TextLine> lines;
    while (source.peek(text))
        lines.push_back(source.take());
    return lines;
}

TEST_F(ChatPDFTextTest, RunsWithNoBreakOpportunityAreCutAsPangoCutsThem) {
    // Cut here rather than by pango, and laid out in pieces, such runs still give pango's own lines: the
    // last cluster boundary at which the line fits. Only where letters join (Arabic) does a line cut here
    // end in the letter's final form, as laid out alone, where pango keeps the joining form it had.
    const QString words = QStringLiteral("오늘 회의는 세 시에 시작합니다. ");
    const struct {
        const char* what;
        QString paragraph;
        bool joined = false;
    } samples[] = {
        {"letters and digits", unbrokenRun(3000)},
        {"runs among words", words.repeated(3) + unbrokenRun(70) + QLatin1Char(' ') + words +
                                 unbrokenRun(300, 2) + QLatin1Char(' ') + words.repeated(2) +
                                 unbrokenRun(1500, 3) + QStringLiteral(", ") + words},
        {"a run that ends the paragraph", words + unbrokenRun(1200)},
        {"runs between punctuation",
         (QStringLiteral("(") + unbrokenRun(150) + QStringLiteral(")! ")).repeated(8)},
        {"accents on every letter", QStringLiteral("e\u0301a\u0308o\u0303").repeated(500)},
        {"letters beyond the basic plane", QStringLiteral("𝐀𝐛𝟏𝐳").repeated(400)},
        {"no-break spaces", QStringLiteral("word\u00A0").repeated(400)},
        {"joined letters", QStringLiteral("مرحبابالعالم").repeated(150), true},
    };
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.what);
        const std::vector<TextLine> pango =
            allLines(WrappedLines(sample.paragraph, 13, 238, 1 << 20, 1 << 30), *text);
        const std::vector<TextLine> cut = allLines(WrappedLines(sample.paragraph, 13, 238, 1000), *text);
        ASSERT_GT(pango.size(), 5u);
        QString joined;
        for (std::size_t i = 0; i < cut.size(); ++i) {
            EXPECT_LE(cut[i].width, 238) << i;
            joined += cut[i].text();
        }
        EXPECT_TRUE(joined == sample.paragraph);
        if (sample.joined) {
            EXPECT_NEAR(double(cut.size()), double(pango.size()), 0.05 * double(pango.size()));
            continue;
        }
        ASSERT_EQ(cut.size(), pango.size());
        for (std::size_t i = 0; i < cut.size(); ++i) {
            EXPECT_EQ(cut[i].text(), pango[i].text()) << i;
            EXPECT_DOUBLE_EQ(cut[i].width, pango[i].width) << i;
        }
    }
}

TEST_F(ChatPDFTextTest, TextWithoutBreakOpportunitiesCostsAboutWhatWordsCost) {
    // The same letters with and without blanks between them. Pango alone looks for a break through the
    // whole rest of a piece for every line of a run: five to twelve times the cost of the words.
    const QString unbroken = unbrokenRun(40000);
    QString words = unbroken;
    for (qsizetype i = 8; i < words.size(); i += 9)
        words[i] = QLatin1Char(' ');
    const auto seconds = [&](const QString& paragraph) {
        double fastest = 1e9;
        for (int round = 0; round < 2; ++round) {
            QElapsedTimer clock;
            clock.start();
            const std::size_t lines = allLines(WrappedLines(paragraph, 13, 238), *text).size();
            fastest = std::min(fastest, double(clock.nsecsElapsed()) / 1e9);
            EXPECT_GT(lines, 800u);
        }
        return fastest;
    };
    const double wordsTime = seconds(words);
    const double unbrokenTime = seconds(unbroken);
    EXPECT_LT(unbrokenTime, 2.5 * wordsTime) << unbrokenTime << " s against " << wordsTime << " s";
}

TEST_F(ChatPDFTextTest, AParagraphOfAnyLengthKeepsEveryCharacter) {
    // Far past where pango's widths overflow when laid out in one piece.
    const QString paragraph = longParagraph(300000);
    WrappedLines source(paragraph, 13, 238);
    QString joined;
    joined.reserve(paragraph.size());
    std::size_t count = 0;
    while (source.peek(*text)) {
        const TextLine line = source.take();
        ASSERT_GT(line.width, 0) << count;
        ASSERT_LE(line.width, 238) << count;
        joined += line.text();
        ++count;
    }
    EXPECT_EQ(joined, paragraph);
    EXPECT_GT(count, 300000u / 60);
}

} // namespace
