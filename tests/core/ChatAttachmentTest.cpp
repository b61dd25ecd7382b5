/*
 * These tests pin down which message texts count as attachments and what is read from them. A
 * table feeds texts to ChatAttachment::recognize and compares label, detail, symbol and image
 * count, or expects no result. Two further tests cover labels in decomposed Unicode and the number
 * taken from a label's last word. The last one builds ChatAttachment directly, so it also reaches
 * labels that recognize would not return.
 */
#include "core/ChatAttachment.h"

#include <gtest/gtest.h>

namespace {

using Symbol = ChatAttachment::Symbol;

// One text and its expected reading. When label is nullptr the loop stops after checking that
// nothing was recognised, so symbol and imageCount are mere fillers in those rows.
struct Case {
    const char16_t* text;
    const char16_t* label;  // nullptr: no attachment
    const char16_t* detail; // nullptr: no detail
    Symbol symbol;
    qint64 imageCount;
};

// Turns a zero-terminated UTF-16 literal into a QString. In the table nullptr means "absent", so
// callers test for it before calling.
QString s(const char16_t* p) {
    return QString::fromUtf16(p);
}

} // namespace

TEST(ChatAttachmentTest, RecognisesTheMessengersAttachmentTexts) {
    const Case cases[] = {
        // Labels alone and bracketed, with blanks and line ends around them.
        {u"사진", u"사진", nullptr, Symbol::image, 1},
        {u"[사진]", u"사진", nullptr, Symbol::image, 1},
        {u"  [동영상]  ", u"동영상", nullptr, Symbol::video, 1},
        {u"\n이모티콘\n", u"이모티콘", nullptr, Symbol::sticker, 1},
        {u"음성메시지", u"음성메시지", nullptr, Symbol::audio, 1},
        {u"음성 메시지", u"음성 메시지", nullptr, Symbol::audio, 1},
        // Details after a bracket or a colon (ASCII or full-width, with or without a blank).
        {u"[파일] 계약서.pdf", u"파일", u"계약서.pdf", Symbol::document, 1},
        {u"파일: 계약서.pdf", u"파일", u"계약서.pdf", Symbol::document, 1},
        {u"파일 : 계약서.pdf", u"파일", u"계약서.pdf", Symbol::document, 1},
        {u"파일：계약서.pdf", u"파일", u"계약서.pdf", Symbol::document, 1},
        {u"파일 ： 계약서.pdf", u"파일", u"계약서.pdf", Symbol::document, 1},
        {u"[파일]: 계약서.pdf", u"파일", u"계약서.pdf", Symbol::document, 1},
        {u"[파일]\n계약서.pdf", u"파일", u"계약서.pdf", Symbol::document, 1},
        {u"파일:\n계약서.pdf", u"파일", u"계약서.pdf", Symbol::document, 1},
        {u"파일: 계약서.pdf\n추가 설명", u"파일", u"계약서.pdf\n추가 설명", Symbol::document, 1},
        {u"사진: KakaoTalk_Photo_1.jpg", u"사진", u"KakaoTalk_Photo_1.jpg", Symbol::image, 1},
        {u"[동영상] clip.mp4", u"동영상", u"clip.mp4", Symbol::video, 1},
        // A colon alone is no detail.
        {u"파일:", u"파일", nullptr, Symbol::document, 1},
        {u"[파일] :", u"파일", nullptr, Symbol::document, 1},
        {u"[파일]：", u"파일", nullptr, Symbol::document, 1},
        // Photo counts.
        {u"사진 3장", u"사진 3장", nullptr, Symbol::image, 3},
        {u" 사진 12장\n", u"사진 12장", nullptr, Symbol::image, 12},
        {u"사진 0장", u"사진 0장", nullptr, Symbol::image, 0},
        // Texts that merely start like an attachment.
        {u"파일 계약서.pdf", nullptr, nullptr, Symbol::document, 0},
        {u"파일보고서", nullptr, nullptr, Symbol::document, 0},
        {u"사진이 예쁘네요", nullptr, nullptr, Symbol::document, 0},
        {u"[사진 3장]", nullptr, nullptr, Symbol::document, 0},
        {u"사진 3 장", nullptr, nullptr, Symbol::document, 0},
        {u"사진 3장 보냈어", nullptr, nullptr, Symbol::document, 0},
        // The table knows the Korean labels only: English texts are ordinary messages.
        {u"Photo", nullptr, nullptr, Symbol::document, 0},
        {u"[Photo]", nullptr, nullptr, Symbol::document, 0},
        {u"File: report.pdf", nullptr, nullptr, Symbol::document, 0},
        {u"Video", nullptr, nullptr, Symbol::document, 0},
        {u"3 photos", nullptr, nullptr, Symbol::document, 0},
        {u"", nullptr, nullptr, Symbol::document, 0},
        {u"[]", nullptr, nullptr, Symbol::document, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(s(c.text).toStdString());
        const std::optional<ChatAttachment> a = ChatAttachment::recognize(s(c.text));
        // A text that is no attachment has nothing more to compare, and reading through the empty
        // optional would be undefined.
        if (!c.label) {
            EXPECT_FALSE(a.has_value());
            continue;
        }
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->label, s(c.label));
        // Comparing optionals keeps a missing detail apart from an empty one: "파일:" must give
        // nullopt, not an empty string.
        EXPECT_EQ(a->detail, c.detail ? std::optional<QString>(s(c.detail)) : std::nullopt);
        EXPECT_EQ(a->symbol, c.symbol);
        EXPECT_EQ(a->imageCount(), c.imageCount);
    }
}

TEST(ChatAttachmentTest, ComparesLabelsUnderCanonicalEquivalence) {
    // "사진" and "파일" written with decomposed jamo, as some exports and file systems hand them over.
    const QString photo = QString::fromUtf16(u"\u1109\u1161\u110C\u1175\u11AB");
    // Five code points that compose to the two syllables of "파일": three for the first consonant,
    // vowel and so on would be wrong here, since 파 takes two and 일 takes three.
    const QString file = QString::fromUtf16(u"\u1111\u1161\u110B\u1175\u11AF");
    std::optional<ChatAttachment> a = ChatAttachment::recognize(QLatin1Char('[') + photo + QLatin1Char(']'));
    ASSERT_TRUE(a.has_value());
    // QString compares code units, so this passes only if the label comes back composed, not as
    // the decomposed text that was passed in.
    EXPECT_EQ(a->label, QStringLiteral("사진"));
    EXPECT_EQ(a->symbol, Symbol::image);

    a = ChatAttachment::recognize(file + QStringLiteral(": 회의록.pdf"));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->symbol, Symbol::document);
    // The detail after the colon must survive although the label before it was written in another
    // form.
    EXPECT_EQ(a->detail, QStringLiteral("회의록.pdf"));

    // A label followed by a combining mark is another character, not the label.
    EXPECT_FALSE(ChatAttachment::recognize(QStringLiteral("사진") + QChar(0x0301)).has_value());
}

TEST(ChatAttachmentTest, ImageCountReadsTheLabelsLastWord) {
    // A last word of digits and "장" gives the number, sign included: "사진 -2장" gives -2. Otherwise
    // the count is 1, as for "x장", a label without a number, blanks alone, or twenty nines, which
    // do not fit in qint64.
    const std::pair<const char16_t*, qint64> cases[] = {
        {u"사진 3장", 3},
        {u"사진 12장", 12},
        {u"사진", 1},
        {u"음성 메시지", 1},
        {u"사진 -2장", -2},
        {u"사진 x장", 1},
        {u"사진 99999999999999999999장", 1},
        {u"  ", 1},
    };
    for (const auto& [label, expected] : cases) {
        // Built directly because recognize rejects some of these labels, such as the blank one;
        // imageCount has to cope with them on its own.
        ChatAttachment a{s(label), std::nullopt, Symbol::image};
        EXPECT_EQ(a.imageCount(), expected) << s(label).toStdString();
    }
}
