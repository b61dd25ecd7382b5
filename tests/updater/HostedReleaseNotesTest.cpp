/*
 * Checks how ProductUpdateStatus turns release notes in HTML into short plain text, from single
 * strings up to pages fetched from a scripted server. notesText strips tags and trims, firstBlocks
 * picks out headings, paragraphs, list items and quotes, notesPageAllowed judges an address, and
 * hostedNotes behaves like that chain run over the network, with nullopt for a refusal at any
 * step. blocksByPattern is a plain model that firstBlocks is compared with, so the two have to
 * change together. The HostedNotes fixture brings its own server: a test scripts pages with on(),
 * fetches them, then reads the request log to see what was asked.
 */
#include "updater/ProductUpdateStatus.h"

#include "ScriptedServer.h"
#include "ThreadCpuTimer.h"
#include "platform/Text.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using testserver::Response;
using testserver::ScriptedServer;

namespace {

std::optional<QString> notes(const QString& html) {
    return ProductUpdateStatus::notesText(html);
}

// The block pattern as a regular expression: what the scanner must agree with.
QString blocksByPattern(const QString& html) {
    // The backreference makes a block end at the first closing tag of its own name, in either
    // case. The word boundary keeps "<p" from matching "<pre>", and the lazy group with (?s) lets
    // the content span lines. Being static, the expression is built once for the thousands of
    // generated pages.
    static const QRegularExpression block =
        text::icuRegex(QStringLiteral("(?is)<(h[1-6]|p|li|blockquote)\\b[^>]*>(.*?)</\\1>"));
    QStringList pieces;
    auto it = block.globalMatch(html);
    // The cap belongs to the model too: without it a page with more blocks than maxNotesBlocks
    // would count as a mismatch.
    while (it.hasNext() && pieces.size() < ProductUpdateStatus::maxNotesBlocks)
        pieces.append(it.next().captured(2));
    return pieces.join(QStringLiteral("\n\n"));
}

// Numbers the paragraphs from 1, so a test can tell from the text alone where the list was cut.
QByteArray paragraphs(int count) {
    QByteArray out = "<html><body>";
    for (int i = 1; i <= count; ++i)
        out += "<p>Item " + QByteArray::number(i) + "</p>\n";
    return out + "</body></html>";
}

} // namespace

TEST(NotesText, TagsBreaksAndEntities) {
    struct Case {
        const char* input;
        std::optional<QString> expected;
    };
    // A closing block tag becomes a line end, just as a break does, and the last one is trimmed
    // away: "<p>First</p><p>Second</p>" gives two lines with nothing after them. Input that leaves
    // no text yields nullopt, not an empty string.
    const Case cases[] = {
        {"one<BR/>two", QStringLiteral("one\ntwo")},
        {"one< br >two", QStringLiteral("one\ntwo")},
        {"<p>First</p><p>Second</p>", QStringLiteral("First\nSecond")},
        {"<h2>Title</h2><ul><li>a</li><li>b</li></ul>", QStringLiteral("Title\na\nb")},
        {"<b>bold</b> &amp; <i>it</i>", QStringLiteral("bold & it")},
        {"a&nbsp;b", QStringLiteral("a b")},
        // Only the two entities are decoded.
        {"&lt;tag&gt; &quot;q&quot;", QStringLiteral("&lt;tag&gt; &quot;q&quot;")},
        // "&amp;nbsp;" becomes "&nbsp;", then a space, which trimming removes.
        {"&amp;nbsp;", std::nullopt},
        {"  \n\t<p> </p> ", std::nullopt},
        {"", std::nullopt},
        {"plain text only", QStringLiteral("plain text only")},
        // Case matters for the entities.
        {"&AMP;", QStringLiteral("&AMP;")},
        {"a <unclosed", QStringLiteral("a <unclosed")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(notes(QString::fromUtf8(c.input)), c.expected) << c.input;
}

TEST(NotesText, CutsAtWholeCharacters) {
    // One character over the limit and exactly at it must give the same 1800 characters, with no
    // ellipsis or other mark added for the cut.
    EXPECT_EQ(notes(QString(1801, QLatin1Char('x'))), QString(1800, QLatin1Char('x')));
    EXPECT_EQ(notes(QString(1800, QLatin1Char('x'))), QString(1800, QLatin1Char('x')));
    // A cluster of two code points (and three UTF-16 units) counts once.
    QString thumbs;
    // Each cluster is two surrogate pairs, four UTF-16 units, so the limit has to be counted in
    // clusters: a cut at 1800 units would keep just 450 of them.
    for (int i = 0; i < 1801; ++i)
        thumbs += QStringLiteral("👍🏽");
    const auto cut = notes(thumbs);
    ASSERT_TRUE(cut);
    EXPECT_EQ(text::graphemeCount(*cut), 1800);
    // The last cluster must keep its skin tone modifier; a cut between the two code points would
    // leave a bare thumb at the end.
    EXPECT_TRUE(cut->endsWith(QStringLiteral("👍🏽")));
}

TEST(NotesText, HostileInputFinishesQuickly) {
    const ThreadCpuTimer timer;
    // None of these first three inputs holds a ">", so no tag ever closes. A scanner that searched
    // to the end from each "<" would take about 8 billion steps for the 128000 characters here.
    notes(QString(128000, QLatin1Char('<')));
    notes(QStringLiteral("<a").repeated(64000));
    notes(QStringLiteral("< ").repeated(64000));
    // Long runs of blanks, or of breaks that become line ends, to trim.
    EXPECT_EQ(notes(QString(128000, QLatin1Char(' ')) + QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_EQ(notes(QStringLiteral("<br>").repeated(32000) + QStringLiteral("x")), QStringLiteral("x"));
    // The limit covers the five calls together, as the timer starts before the first.
    EXPECT_LT(timer.elapsedMs(), 2000);
}

TEST(FirstBlocks, TakesTheBlocksThePatternWould) {
    const char* pages[] = {
        "<h1>Quillary 1.2</h1><p>Fixes</p><ul><li>One</li><li>Two</li></ul>",
        "<P class=\"x\">Upper</P><BlockQuote>q</blockquote>",
        // Nested elements of one name end at the first closing tag; other kinds stay inside.
        "<li>outer <li>inner</li> tail</li><p>a <b>b</b></p>",
        // A name that continues is another element; an unclosed block gives way to the next one.
        "<pre>x</pre><param>y</param><link>z</link><p>open <p>closed</p>",
        "<h7>no</h7><h6>six</h6><h1 >spaced</h1><p\n>line</p>",
        "<p>no close<li>yes</li>",
        "<p>one</p ><p>two</p>",
        "<p>a</P><li>b</LI>",
        "text only",
        "<p>ends with >",
        "<p>ẞ</p><p_>under</p><p-x>dash</p><p2>digit</p>",
        "<bloc\xe2\x84\xaaquote>kelvin</blockquote>",
    };
    for (const char* page : pages) {
        const QString html = QString::fromUtf8(page);
        // The expected text comes from the model, not from literals, so a page can be added to the
        // list without working out its result by hand.
        EXPECT_EQ(ProductUpdateStatus::firstBlocks(html), blocksByPattern(html)) << page;
    }
}

TEST(FirstBlocks, CombiningMarkContinuesTheName) {
    // Marks are word characters for the platform's expressions (not for PCRE2 here), so "<p" and a
    // combining accent name no paragraph.
    EXPECT_EQ(ProductUpdateStatus::firstBlocks(QStringLiteral("<p\u0301>mark</p><p>plain</p>")),
              QStringLiteral("plain"));
}

TEST(FirstBlocks, AgreesWithThePatternOnGeneratedPages) {
    const QStringList parts{
        "<p>", "</p>",  "<li>",  "</li>",  "<h2 id=a>", "</h2>", "<blockquote>", "</blockquote>",
        "<P>", "</LI>", "<pre>", "</pre>", "<",         ">",     "</",           "x",
        " ",   "\n",    "é",     "<br>"};
    // The fixed seed gives the same pages on every run, so a failure can be repeated.
    QRandomGenerator random(12);
    for (int round = 0; round < 3000; ++round) {
        QString html;
        // The upper bound is exclusive: a page has 1 to 29 parts. Short pages of mostly tags make
        // unclosed, crossed and nested blocks frequent.
        const int length = random.bounded(1, 30);
        for (int i = 0; i < length; ++i)
            html += parts[random.bounded(parts.size())];
        // ASSERT ends the test at the first mismatch and prints the page, instead of reporting
        // thousands of follow-up failures.
        ASSERT_EQ(ProductUpdateStatus::firstBlocks(html), blocksByPattern(html)) << html.toStdString();
    }
}

TEST(FirstBlocks, AtMostTwentyFourBlocks) {
    const QString text = *notes(ProductUpdateStatus::firstBlocks(QString::fromUtf8(paragraphs(30))));
    // The line end after "Item 1" matters: without it "Item 10" would also pass as the first
    // block.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Item 1\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("Item 24")));
    EXPECT_FALSE(text.contains(QStringLiteral("Item 25")));
}

TEST(FirstBlocks, HostilePageFinishesInMilliseconds) {
    // These pages stay within 128000 characters and leave blocks open or close them with the wrong
    // name. Searching afresh for a missing "</p>" from each of the 42666 openers in the first page
    // would read some 2.7 billion characters. The mixed headings do the same for several names at
    // once.
    const QStringList hostile{
        QStringLiteral("<p>").repeated(128000 / 3),
        QStringLiteral("<p ").repeated(128000 / 3),
        QStringLiteral("<li>x</p>").repeated(128000 / 9),
        QStringLiteral("<blockquote>").repeated(128000 / 12),
        QStringLiteral("<h1><h2><h3><h4><h5><h6><p><li>").repeated(128000 / 32),
        QStringLiteral("<p>") + QString(127990, QLatin1Char('a')),
    };
    for (const QString& page : hostile) {
        // A new timer for each page gives every shape its own limit, so a slow one can't hide
        // behind the fast ones.
        const ThreadCpuTimer timer;
        ProductUpdateStatus::firstBlocks(page);
        EXPECT_LT(timer.elapsedMs(), 500) << page.left(20).toStdString();
    }
}

TEST(NotesPageAllowed, OnlyHttpsPagesOfTheAllowedHostUnderUpdates) {
    const QStringList hosts{QStringLiteral("example.com")};
    struct Case {
        const char* url;
        bool allowed;
    };
    // An entry without a port admits the default port, written out or not, but no other. User
    // details in the address are refused even on the right host, and subdomains or longer names
    // that merely begin with the host don't count. "/updates/" may stand deeper in the path, but
    // it and ".html" must match in case.
    const Case cases[] = {
        {"https://example.com/updates/1.2.html", true},
        {"https://example.com/app/updates/notes.html", true},
        {"https://example.com:443/updates/1.2.html", true},
        {"https://EXAMPLE.com/updates/1.2.html", true}, // host names are lower-cased by the URL
        {"http://example.com/updates/1.2.html", false},
        {"https://example.com:8443/updates/1.2.html", false},
        {"https://user@example.com/updates/1.2.html", false},
        {"https://user:pw@example.com/updates/1.2.html", false},
        {"https://other.com/updates/1.2.html", false},
        {"https://www.example.com/updates/1.2.html", false},
        {"https://example.com.evil/updates/1.2.html", false},
        {"https://example.com/Updates/1.2.html", false},
        {"https://example.com/updates-1.2.html", false},
        {"https://example.com/updates/1.2.HTML", false},
        {"https://example.com/updates/1.2.htm", false},
        {"https://example.com/updates/1.2", false},
        {"ftp://example.com/updates/1.2.html", false},
        {"file:///updates/1.2.html", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProductUpdateStatus::notesPageAllowed(QUrl(QString::fromUtf8(c.url)), hosts), c.allowed)
            << c.url;
}

struct HostedNotes : ::testing::Test {
    ScriptedServer server;

    ProductUpdateStatus::NotesSource source(std::chrono::milliseconds timeout = testserver::ampleLimit) {
        // The allow-list entry is the authority with its port, since the test server doesn't
        // listen on the default one.
        return {{server.authority()}, timeout};
    }
    std::optional<QString> fetch(const QString& path, ProductUpdateStatus::NotesSource from) {
        // waitFor runs an event loop until the task ends, so a test can treat the fetch as an
        // ordinary blocking call.
        return QCoro::waitFor(ProductUpdateStatus::hostedNotes(server.url(path), from));
    }
    std::optional<QString> fetch(const QString& path) { return fetch(path, source()); }
};

TEST_F(HostedNotes, ExtractsThePageBlocks) {
    server.on("/updates/1.2.html",
              {200, "<html><head><title>t</title></head><body><h1>Quillary 1.2</h1><p>Faster &amp; safer.</p>"
                    "<ul><li>One<br>more</li></ul><div>skipped</div></body></html>"});
    // Blocks are parted by a blank line, while a break inside a block gives a single line end. The
    // title and the div lie outside the recognised blocks and leave no trace.
    EXPECT_EQ(fetch(QStringLiteral("/updates/1.2.html")),
              QStringLiteral("Quillary 1.2\n\nFaster & safer.\n\nOne\nmore"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].method, "GET");
}

TEST_F(HostedNotes, RefusedWithoutAsking) {
    ScriptedServer plain(false);
    // Every address refused below has a good page behind it, so nullopt can't come from a missing
    // page, and the empty request logs show that the refusal came before any traffic.
    plain.on("/updates/1.2.html", {200, "<p>x</p>"});
    server.on("/updates/1.2.html", {200, "<p>x</p>"});
    server.on("/notes/1.2.html", {200, "<p>x</p>"});
    server.on("/updates/1.2.htm", {200, "<p>x</p>"});

    // Plain http, even on an allowed authority.
    EXPECT_EQ(QCoro::waitFor(
                  ProductUpdateStatus::hostedNotes(plain.url(QStringLiteral("/updates/1.2.html")),
                                                   {{plain.authority()}, std::chrono::milliseconds(2000)})),
              std::nullopt);
    EXPECT_TRUE(plain.requests().isEmpty());
    // A host (here: a port) not on the allow-list, a path without "/updates/", another extension.
    EXPECT_EQ(fetch(QStringLiteral("/updates/1.2.html"),
                    {{QStringLiteral("127.0.0.1")}, std::chrono::milliseconds(2000)}),
              std::nullopt);
    EXPECT_EQ(fetch(QStringLiteral("/notes/1.2.html")), std::nullopt);
    EXPECT_EQ(fetch(QStringLiteral("/updates/1.2.htm")), std::nullopt);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(HostedNotes, RefusedResponses) {
    server.on("/updates/304.html", {304, ""});
    // The error page has a readable paragraph, so the status code alone must rule it out.
    server.on("/updates/404.html", {404, "<p>missing</p>"});
    server.on("/updates/blank.html", {200, "<html><body><div>no blocks</div></body></html>"});
    // A lone 0xE9 byte before "<" is not valid UTF-8. The page is refused as a whole rather than
    // shown with a replacement character.
    server.on("/updates/latin1.html", {200, "<p>caf\xe9</p>"});
    server.on("/updates/empty-blocks.html", {200, "<p> </p><li><img src=x></li>"});
    for (const char* path : {"/updates/304.html", "/updates/404.html", "/updates/blank.html",
                             "/updates/latin1.html", "/updates/empty-blocks.html"})
        EXPECT_EQ(fetch(QString::fromUtf8(path)), std::nullopt) << path;
}

TEST_F(HostedNotes, RedirectIsNotFollowed) {
    server.on("/updates/old.html",
              {302, "", {{"Location", server.url(QStringLiteral("/updates/new.html")).toEncoded()}}});
    // The target is a good page on the allowed authority: if the redirect were followed, the fetch
    // would return "moved".
    server.on("/updates/new.html", {200, "<p>moved</p>"});
    EXPECT_EQ(fetch(QStringLiteral("/updates/old.html")), std::nullopt);
    EXPECT_TRUE(server.requested("/updates/old.html"));
    EXPECT_FALSE(server.requested("/updates/new.html"));
}

TEST_F(HostedNotes, SizeCap) {
    const auto page = [](qsizetype size) {
        QByteArray body = "<p>fits</p>";
        // The paragraph takes 11 bytes and blanks fill the rest, so the page of 128000 bytes has
        // 127989 of them. The text is complete early on, which means one byte too many must
        // discard the page, not shorten it.
        return body + QByteArray(size - body.size(), ' ');
    };
    server.on("/updates/exact.html", {200, page(128000)});
    server.on("/updates/over.html", {200, page(128001)});
    EXPECT_EQ(fetch(QStringLiteral("/updates/exact.html")), QStringLiteral("fits"));
    EXPECT_EQ(fetch(QStringLiteral("/updates/over.html")), std::nullopt);
}

TEST_F(HostedNotes, StopsReadingPastTheCap) {
    // No length announced and a page that never ends, or ends only well past the cap: with a time limit far
    // away, only the cap can stop the read.
    Response over{200, "<p>x</p>" + QByteArray(200000, ' ')};
    over.endless = true;
    Response endless{200, "<p>x</p>"};
    endless.stream = QByteArray(4096, ' ');
    server.on("/updates/over.html", over);
    server.on("/updates/endless.html", endless);
    for (const char* path : {"/updates/over.html", "/updates/endless.html"})
        EXPECT_EQ(fetch(QString::fromUtf8(path)), std::nullopt) << path;
}

TEST_F(HostedNotes, SilentServerTimesOut) {
    server.on("/updates/silent.html", {200, "", {}, 0, true});
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(fetch(QStringLiteral("/updates/silent.html"), source(std::chrono::milliseconds(300))),
              std::nullopt);
    // The lower bound shows that the fetch really waited and didn't fail at once; it sits 50 ms
    // under the limit to allow for a timer that fires a little early.
    EXPECT_GE(timer.elapsed(), 250);
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(HostedNotes, NoCookieIsSentOrKept) {
    server.on("/updates/a.html", {200, "<p>a</p>", {{"Set-Cookie", "session=secret; Path=/"}}});
    server.on("/updates/b.html", {200, "<p>b</p>"});
    EXPECT_EQ(fetch(QStringLiteral("/updates/a.html")), QStringLiteral("a"));
    EXPECT_EQ(fetch(QStringLiteral("/updates/b.html")), QStringLiteral("b"));
    // The cookie's path covers both pages, so it would show up on the second page or on this
    // repeat of the first.
    EXPECT_EQ(fetch(QStringLiteral("/updates/a.html")), QStringLiteral("a"));
    // The count also shows that the repeat reached the server, and it keeps the loop below from
    // passing on an empty list.
    ASSERT_EQ(server.requests().size(), 3);
    for (const auto& request : server.requests())
        EXPECT_FALSE(request.headers.contains("cookie")) << request.path.toStdString();
}
