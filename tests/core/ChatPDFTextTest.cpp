#include "core/ChatPDFText.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

namespace {

using ChatPDF::TextLine;
using ChatPDF::Typesetter;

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

} // namespace
