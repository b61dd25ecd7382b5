/*
 * Feeds documents built in memory to the appcast parser and checks what it reads, what it refuses
 * and how versions are ordered. A refused document gives nullopt, which differs from the empty
 * list of a valid feed without items. The parsed version strings are what the comparison and the
 * choice of the newest update work on, so these tests also fix the numeric order that decides
 * whether an item counts as an update.
 */
#include "updater/Appcast.h"

#include <gtest/gtest.h>

using namespace upd;

TEST(Appcast, ReadsItemsWithTheirLinks) {
    const QByteArray feed = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:q="https://quillary.invalid/xml-namespaces/appcast">
  <channel>
    <title>Quillary</title>
    <item>
      <title>Quillary 1.2</title>
      <q:version>1.2.0</q:version>
      <q:shortVersionString>1.2</q:shortVersionString>
      <description><![CDATA[<p>Faster <b>export</b></p>]]></description>
      <q:releaseNotesLink>https://example.com/updates/1.2.html</q:releaseNotesLink>
      <q:fullReleaseNotesLink>https://example.com/updates/all.html</q:fullReleaseNotesLink>
      <link>https://example.com/quillary/1.2</link>
      <enclosure url="https://example.com/q.deb" length="1" type="application/octet-stream"/>
    </item>
    <item>
      <q:version>1.1</q:version>
      <q:releaseNotesLink>not a url</q:releaseNotesLink>
    </item>
    <item><title>no version</title></item>
  </channel>
</rss>)";
    const auto items = Appcast::parse(feed);
    ASSERT_TRUE(items);
    // The feed holds three items; the last has only a title, and an item without a version is left
    // out rather than failing the whole feed.
    ASSERT_EQ(items->size(), 2);
    const FeedItem& first = items->at(0);
    EXPECT_EQ(first.versionString, QStringLiteral("1.2.0"));
    EXPECT_EQ(first.displayVersionString, QStringLiteral("1.2"));
    // CDATA hands the markup over as text, so the tags are still in the description here.
    EXPECT_EQ(first.itemDescription, QStringLiteral("<p>Faster <b>export</b></p>"));
    EXPECT_EQ(first.releaseNotesURL, QUrl(QStringLiteral("https://example.com/updates/1.2.html")));
    EXPECT_EQ(first.fullReleaseNotesURL, QUrl(QStringLiteral("https://example.com/updates/all.html")));
    EXPECT_EQ(first.infoURL, QUrl(QStringLiteral("https://example.com/quillary/1.2")));
    const FeedItem& second = items->at(1);
    // Without a short version string the display version falls back to the version itself.
    EXPECT_EQ(second.displayVersionString, QStringLiteral("1.1"));
    EXPECT_EQ(second.itemDescription, std::nullopt);
    // An unusable link is dropped on its own: the item stays, with no release notes URL.
    EXPECT_EQ(second.releaseNotesURL, std::nullopt);
    EXPECT_EQ(second.infoURL, std::nullopt);
}

TEST(Appcast, MalformedDocuments) {
    // The last two documents are well-formed XML and are refused for their structure: a root other
    // than rss, and an item inside an item.
    for (const char* doc : {"", "not xml", "<rss><channel><item></channel></rss>", "<html><body/></html>",
                            "<rss><channel><item><item></item></item></channel></rss>"})
        EXPECT_EQ(Appcast::parse(doc), std::nullopt) << doc;
    // An empty channel is a valid feed with nothing in it.
    EXPECT_EQ(Appcast::parse("<rss><channel></channel></rss>"), QList<FeedItem>{});
}

TEST(Appcast, DeepNestingIsRefused) {
    // The depth of the deepest element, counting <rss> as 1: within the bound a feed reads, past it (however
    // deep, wherever it nests) it is refused.
    const auto feed = [](int depth, bool inDescription) {
        // Subtracts the ancestors from the wanted depth. For depth 10 inside a description, rss,
        // channel, item and description take levels 1 to 4 and six x elements reach level 10.
        const int padding = depth - (inDescription ? 4 : 3); // <rss><channel><item>[<description>]
        // The version uses a default namespace here instead of the q prefix, so the item is
        // recognised by namespace and not by how the prefix is spelled.
        QByteArray doc =
            "<rss><channel><item><version xmlns=\"https://quillary.invalid/xml-namespaces/appcast\">"
            "1.2</version>";
        if (inDescription)
            doc += "<description>notes ";
        doc += QByteArray("<x>").repeated(padding) + "deep" + QByteArray("</x>").repeated(padding);
        if (inDescription)
            doc += "</description>";
        return doc + "</item></channel></rss>";
    };
    for (const bool inDescription : {false, true}) {
        const auto within = Appcast::parse(feed(Appcast::maxDepth, inDescription));
        ASSERT_TRUE(within) << inDescription;
        ASSERT_EQ(within->size(), 1);
        // Text inside nested elements is joined to the description's own, giving "notes " plus
        // "deep"; the same text directly under the item belongs to no field.
        EXPECT_EQ(within->at(0).itemDescription,
                  inDescription ? std::optional(QStringLiteral("notes deep")) : std::nullopt);
        // One level past the bound pins the limit exactly, and 60000 levels must end in the same
        // plain refusal.
        for (const int depth : {Appcast::maxDepth + 1, 60000})
            EXPECT_EQ(Appcast::parse(feed(depth, inDescription)), std::nullopt)
                << depth << " " << inDescription;
    }
}

TEST(Appcast, VersionsCompareAsNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Parts compare as numbers, so 1.10 beats 1.9 because 10 is more than 9. Missing parts count
    // as zero, which makes 1.2 equal 1.2.0, and a letter suffix puts 1.0a before 1.0.
    const Case cases[] = {{"1.10", "1.9", 1},    {"1.2", "1.2.0", 0}, {"2", "10", -1},    {"1.2.1", "1.2", 1},
                          {"0.1.0", "0.1.0", 0}, {"1.0", "", 1},      {"1.0a", "1.0", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(Appcast::compareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.order)
            << c.a << " " << c.b;
}

TEST(Appcast, NewestUpdateIsTheHighestNewerItem) {
    const auto item = [](const char* version) {
        FeedItem out;
        out.versionString = QString::fromUtf8(version);
        out.displayVersionString = out.versionString;
        return out;
    };
    // The highest version stands neither first nor last, so picking by position would fail, and
    // comparing as text would choose 1.9.
    const QList<FeedItem> items{item("1.1"), item("1.10"), item("0.9"), item("1.9")};
    EXPECT_EQ(Appcast::newestUpdate(items, QStringLiteral("1.2"))->versionString, QStringLiteral("1.10"));
    // The installed version itself is no update; an item has to be strictly newer.
    EXPECT_EQ(Appcast::newestUpdate(items, QStringLiteral("1.10")), std::nullopt);
    EXPECT_EQ(Appcast::newestUpdate({}, QStringLiteral("1.0")), std::nullopt);
}
