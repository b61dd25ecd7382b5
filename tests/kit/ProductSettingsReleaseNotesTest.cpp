/*
 * Checks how release notes in a small Markdown dialect become labels. The code under test first
 * splits the text into typed lines, then turns each line's inline marks into escaped HTML, and the
 * view shows the result in rich-text labels. The first two tests call those static steps directly.
 * The last one builds a view with a recording callback in place of a browser, so nothing is really
 * opened.
 */
#include "kit/settings/ProductSettingsReleaseNotes.h"

#include <QLabel>

#include <gtest/gtest.h>

using Kind = ProductSettingsReleaseNotes::LineKind;
using Line = ProductSettingsReleaseNotes::Line;

TEST(ReleaseNotesLines, HeadingsBulletsAndPlainLines) {
    // The separators are mixed on purpose: CRLF, LF and U+2028 each end a line. "# 1.3.0" is a
    // title and is dropped, yet "#Faster" without the space is kept as a heading.
    const QString notes = QStringLiteral("# 1.3.0\r\n"
                                         "## Fixes\n"
                                         "#Faster\n"
                                         "   - indented item  \n"
                                         "* star item\n"
                                         "-no space\n"
                                         "\n"
                                         "\t\n"
                                         "plain line\u2028"
                                         "### \tDeep  ");
    // Text arrives trimmed and without its marker. The empty line and the tab-only line give no
    // entry, and "-no space" keeps its hyphen because a bullet needs a space after it.
    const QList<Line> expected{
        {Kind::heading, QStringLiteral("Fixes")},        {Kind::heading, QStringLiteral("Faster")},
        {Kind::bullet, QStringLiteral("indented item")}, {Kind::bullet, QStringLiteral("star item")},
        {Kind::plain, QStringLiteral("-no space")},      {Kind::plain, QStringLiteral("plain line")},
        {Kind::heading, QStringLiteral("Deep")}};
    EXPECT_EQ(ProductSettingsReleaseNotes::lines(notes), expected);
    EXPECT_TRUE(ProductSettingsReleaseNotes::lines(QStringLiteral("\n\n# only a title\n")).isEmpty());
}

TEST(ReleaseNotesInline, StylesAndEscapes) {
    struct Case {
        const char* markdown;
        const char* html;
    };
    // Escaping applies inside code spans and link targets too: "&b=2" in an address becomes
    // "&amp;b=2". Marks that don't form a pair, such as the spaced stars in "2 * 3 * 4", stay as
    // typed.
    const Case cases[] = {
        {"plain", "plain"},
        {"**bold** and *it* and _it_", "<b>bold</b> and <i>it</i> and <i>it</i>"},
        {"~~gone~~", "<s>gone</s>"},
        {"`<i>code</i>`", "<code>&lt;i&gt;code&lt;/i&gt;</code>"},
        {"<b>not markup</b> & \"quotes\"", "&lt;b&gt;not markup&lt;/b&gt; &amp; &quot;quotes&quot;"},
        {"[site](https://a.example/?a=1&b=2)", "<a href=\"https://a.example/?a=1&amp;b=2\">site</a>"},
        {"[**bold** link](http://a.example)", "<a href=\"http://a.example\"><b>bold</b> link</a>"},
        {"<https://a.example/x>", "<a href=\"https://a.example/x\">https://a.example/x</a>"},
        {"[x](\"onclick=y)", "<a href=\"&quot;onclick=y\">x</a>"},
        {"**unclosed and [broken](", "**unclosed and [broken]("},
        {"snake_case_name", "snake_case_name"},
        {"\\*literal\\*", "*literal*"},
        {"2 * 3 * 4", "2 * 3 * 4"},
        {"a <b", "a &lt;b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProductSettingsReleaseNotes::inlineHtml(QString::fromUtf8(c.markdown)),
                  QString::fromUtf8(c.html))
            << c.markdown;
}

TEST(ReleaseNotesView, OpensOnlyWebLinks) {
    QList<QUrl> opened;
    ProductSettingsReleaseNotes view(QStringLiteral("- see [notes](https://a.example/n)\n"
                                                    "## <script>x</script>"),
                                     [&](const QUrl& url) {
                                         opened << url;
                                         return true;
                                     });
    ASSERT_EQ(view.lineLabels().size(), 2);
    for (QLabel* label : view.lineLabels()) {
        EXPECT_EQ(label->textFormat(), Qt::RichText);
        EXPECT_FALSE(label->openExternalLinks());
        EXPECT_FALSE(label->text().contains(QStringLiteral("<script>")));
    }
    // Two of these eight pass, http and https, with the scheme's letter case ignored.
    for (const char* href :
         {"https://a.example/n", "HTTP://a.example/", "ftp://a.example/f", "mailto:a@example.com",
          "file:///etc/passwd", "javascript:alert(1)", "/relative", "notes.html"})
        view.activateLink(QString::fromUtf8(href));
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://a.example/n")),
                                   QUrl(QStringLiteral("HTTP://a.example/"))}));
    // The link label opens through the same rule.
    emit view.lineLabels()[0]->linkActivated(QStringLiteral("https://a.example/n"));
    EXPECT_EQ(opened.size(), 3);
}
