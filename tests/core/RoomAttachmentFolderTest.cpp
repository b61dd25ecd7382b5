/*
 * Checks how freshly downloaded files move from the Downloads folder into a room's attachment
 * folder, and when nothing may move. Tests take a snapshot of Downloads, add files, then call
 * organize, which looks for the batch among the files that are new since the snapshot; the
 * snapshot therefore has to come first. The fixture points os::Services at a temporary folder, and
 * listings of the folders show afterwards what was moved.
 */
#include "core/RoomAttachmentFolder.h"

#include "PageCache.h"
#include "Tmpfs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// Ends in a dash, so that tests append the number within the batch. The 255-byte test counts on
// its 36 characters.
const QString photo = QStringLiteral("KakaoTalk_Photo_2024-05-01-12-00-00-");

class RoomAttachmentFolderTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    os::Services services;
    QString exportFolder;
    QString attachments;

    // Creates Downloads and the export folder but not the attachment folder: organize has to make
    // that itself, and tests that need something in it beforehand create it.
    void SetUp() override {
        services.home = temp.path();
        services.downloads = temp.filePath(QStringLiteral("Downloads"));
        ASSERT_TRUE(QDir().mkpath(services.downloads));
        exportFolder = temp.filePath(QStringLiteral("export"));
        ASSERT_TRUE(QDir().mkpath(exportFolder));
        attachments = exportFolder + QStringLiteral("/Quillary/방/첨부");
    }

    // Gives back the cleaned path, the form in which the snapshot holds its files. A file of the
    // same name is overwritten.
    QString download(const QString& name, const QByteArray& content = "new") const {
        const QString path = QDir::cleanPath(services.downloads + QLatin1Char('/') + name);
        write(path, content);
        return path;
    }
    // ASSERT_TRUE needs a function returning void, and on failure leaves just this one; download
    // then still returns the path.
    static void write(const QString& path, const QByteArray& content) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QSet<QString> snapshot() const { return *RoomAttachmentFolder::downloads(services); }
    // Hidden and System bring in dot files and broken links, so leftovers such as temporary copies
    // would show. Names are sorted by code unit, which puts "1 2.jpg" before "1.jpg" because a
    // space is less than a dot.
    QStringList listing(const QString& folder) const {
        QStringList names =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }
    RoomAttachmentFolder::Placement organize(const QSet<QString>& before, int count, bool media,
                                             const QSet<QString>& names = {}) const {
        return RoomAttachmentFolder::organize(before, count, media, names, attachments, services);
    }
};

} // namespace

TEST_F(RoomAttachmentFolderTest, SnapshotHoldsOnlyVisibleRegularFiles) {
    const QString a = download(QStringLiteral("a.jpg"));
    download(QStringLiteral(".hidden.jpg"));
    ASSERT_TRUE(QDir(services.downloads).mkdir(QStringLiteral("folder.jpg")));
    ASSERT_TRUE(QFile::link(a, services.downloads + QStringLiteral("/link.jpg")));
    ASSERT_TRUE(QFile::link(services.downloads + QStringLiteral("/gone"),
                            services.downloads + QStringLiteral("/dangling.jpg")));
    EXPECT_EQ(snapshot(), QSet<QString>{a});

    // A missing folder gives no snapshot at all, which differs from the empty set of an empty
    // folder.
    services.downloads = temp.filePath(QStringLiteral("missing"));
    EXPECT_FALSE(RoomAttachmentFolder::downloads(services).has_value());
    EXPECT_EQ(organize({}, 1, true).moved, 0);
}

TEST_F(RoomAttachmentFolderTest, MovesAPhotoBatchUnderFreeNamesInBatchOrder) {
    const QString old = download(photo + "9.jpg", "from before");
    const QSet<QString> before = snapshot();
    download(photo + "3.jpg");
    download(photo + "1.jpg");
    download(QStringLiteral("KakaoTalk_Video_2024-05-01-12-00-00-2.mp4"));
    download(QStringLiteral("unrelated.pdf")); // no media name: not part of the batch
    ASSERT_TRUE(QDir().mkpath(attachments));
    write(attachments + QLatin1Char('/') + photo + "1.jpg", "earlier download");

    // Three media files are new: photos 3 and 1 and the video. The count matches because
    // unrelated.pdf and the photo from before the snapshot are left out.
    const RoomAttachmentFolder::Placement placed = organize(before, 3, true);
    EXPECT_EQ(placed.moved, 3);
    // The order follows the number in the name, not the time of download, and gives the names
    // after the move: 1.jpg was taken, so it became 1 2.jpg. The video moves but isn't a photo and
    // isn't listed.
    EXPECT_EQ(placed.photoOrder, (QStringList{photo + "1 2.jpg", photo + "3.jpg"}));
    EXPECT_EQ(listing(attachments),
              (QStringList{photo + "1 2.jpg", photo + "1.jpg", photo + "3.jpg",
                           QStringLiteral("KakaoTalk_Video_2024-05-01-12-00-00-2.mp4")}));
    // The earlier file kept its contents; the file from before the snapshot and the stray file stayed.
    QFile kept(attachments + QLatin1Char('/') + photo + "1.jpg");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("earlier download"));
    EXPECT_EQ(listing(services.downloads), (QStringList{photo + "9.jpg", QStringLiteral("unrelated.pdf")}));
    EXPECT_TRUE(QFile::exists(old));
}

TEST_F(RoomAttachmentFolderTest, MediaNamesInAnotherLetterCaseStillCount) {
    const QSet<QString> before = snapshot();
    download(QStringLiteral("kakaotalk_photo_2024-05-01-12-00-00-1.JPG"));
    download(QStringLiteral("KAKAOTALK_PHOTO_2024-05-01-12-00-00-2.jpg"));
    const RoomAttachmentFolder::Placement placed = organize(before, 2, true);
    EXPECT_EQ(placed.moved, 2);
    // Sorted by plain characters the upper-case name would come first; the batch number decides
    // instead.
    EXPECT_EQ(placed.photoOrder, (QStringList{QStringLiteral("kakaotalk_photo_2024-05-01-12-00-00-1.JPG"),
                                              QStringLiteral("KAKAOTALK_PHOTO_2024-05-01-12-00-00-2.jpg")}));
}

TEST_F(RoomAttachmentFolderTest, AMediaBatchWithoutAUsableOrderMovesButGivesNoPhotoList) {
    const QSet<QString> before = snapshot();
    download(photo + "1.jpg");
    download(photo + "2 (1).jpg"); // renamed by the messenger on a clash
    const RoomAttachmentFolder::Placement placed = organize(before, 2, true);
    EXPECT_EQ(placed.moved, 2);
    // One name without a clear place in the batch voids the whole order, not just its own entry,
    // while the move only needs the count of 2.
    EXPECT_FALSE(placed.photoOrder.has_value());
}

TEST_F(RoomAttachmentFolderTest, FilesTabMovesTheSelectedNamesWhateverTheirForm) {
    const QSet<QString> before = snapshot();
    // The tile shows "회의록.PDF" composed; the messenger saved it decomposed and in lower case.
    download(QString::fromUtf8("\u1112\u116C\u110B\u1174\u1105\u1169\u11A8.pdf"));
    download(QStringLiteral("Report.docx"));
    download(QStringLiteral("other.zip")); // downloaded from elsewhere meanwhile
    // Three files are new, but the selected names pick two of them, and that is the number that
    // has to equal the count.
    const RoomAttachmentFolder::Placement placed =
        organize(before, 2, false, {QStringLiteral("회의록.PDF"), QStringLiteral("report.docx")});
    EXPECT_EQ(placed.moved, 2);
    EXPECT_FALSE(placed.photoOrder.has_value());
    EXPECT_EQ(listing(services.downloads), QStringList{QStringLiteral("other.zip")});
}

TEST_F(RoomAttachmentFolderTest, MovesNothingWhenTheBatchCannotBeToldApart) {
    struct Case {
        const char* what;
        int count;
        bool withSnapshot;
        bool media;
    };
    // Three new photos appear in each case, so 2, 4 and 0 miss the count. The last two cases use
    // the fitting count 3 and fail for the other reason alone.
    const Case cases[] = {
        {"more new media files than the messenger saved", 2, true, true},
        {"fewer", 4, true, true},
        {"count 0", 0, true, true},
        {"no snapshot from before", 3, false, true},
        {"files tab with no selected name among them", 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder each time, because files left from the case before would otherwise be in
        // the snapshot.
        QTemporaryDir downloads;
        services.downloads = downloads.path();
        const QSet<QString> before = snapshot();
        download(photo + "1.jpg");
        download(photo + "2.jpg");
        download(QStringLiteral("KakaoTalk_Photo_2024-06-01-09-00-00.jpg")); // another download meanwhile
        const RoomAttachmentFolder::Placement placed =
            RoomAttachmentFolder::organize(c.withSnapshot ? std::optional(before) : std::nullopt, c.count,
                                           c.media, {QStringLiteral("nothing.pdf")}, attachments, services);
        EXPECT_EQ(placed.moved, 0);
        EXPECT_FALSE(placed.photoOrder.has_value());
        EXPECT_EQ(listing(services.downloads).size(), 3);
        EXPECT_FALSE(QFileInfo::exists(attachments));
    }
}

TEST_F(RoomAttachmentFolderTest, NeverMovesHiddenFilesFoldersOrLinks) {
    const QSet<QString> before = snapshot();
    const QString real = download(photo + "1.jpg");
    download(QStringLiteral(".") + photo + "2.jpg");
    ASSERT_TRUE(QDir(services.downloads).mkdir(photo + "3.jpg"));
    ASSERT_TRUE(QFile::link(real, services.downloads + QLatin1Char('/') + photo + "4.jpg"));
    // The count of 1 holds only if the hidden file, the folder and the link aren't counted as new.
    const RoomAttachmentFolder::Placement placed = organize(before, 1, true);
    EXPECT_EQ(placed.moved, 1);
    EXPECT_EQ(placed.photoOrder, QStringList{photo + "1.jpg"});
    EXPECT_EQ(listing(attachments), QStringList{photo + "1.jpg"});
    // Once its target is moved the link is broken, but it is still listed, along with the hidden
    // file and the folder.
    EXPECT_EQ(listing(services.downloads).size(), 3);
}

TEST_F(RoomAttachmentFolderTest, RefusesALinkBelowTheExportFolderWithoutCreatingAnythingThroughIt) {
    QTemporaryDir elsewhere;
    for (const QString& linked :
         {QStringLiteral("/Quillary"), QStringLiteral("/Quillary/방"), QStringLiteral("/Quillary/방/첨부")}) {
        SCOPED_TRACE(linked.toStdString());
        QDir(exportFolder + QStringLiteral("/Quillary")).removeRecursively();
        // After the first round Quillary is itself a link. removeRecursively can't remove that,
        // and QFile::remove takes away the link, not its target.
        QFile::remove(exportFolder + QStringLiteral("/Quillary"));
        const QString parent = QFileInfo(exportFolder + linked).path();
        ASSERT_TRUE(QDir().mkpath(parent));
        ASSERT_TRUE(QFile::link(elsewhere.path(), exportFolder + linked));
        const QSet<QString> before = snapshot();
        const QString file = download(photo + "1.jpg");
        EXPECT_EQ(organize(before, 1, true).moved, 0);
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_TRUE(listing(elsewhere.path()).isEmpty());
        // Left in place, it would be in the next round's snapshot, and nothing would move for the
        // wrong reason.
        QFile::remove(file);
    }
}

TEST_F(RoomAttachmentFolderTest, AcceptsAnExportFolderReachedThroughALink) {
    const QString linkedExport = temp.filePath(QStringLiteral("linked-export"));
    ASSERT_TRUE(QFile::link(exportFolder, linkedExport));
    const QSet<QString> before = snapshot();
    download(photo + "1.jpg");
    // Links are refused below the export folder; here the link is the export folder itself.
    const RoomAttachmentFolder::Placement placed = RoomAttachmentFolder::organize(
        before, 1, true, {}, linkedExport + QStringLiteral("/Quillary/방/첨부"), services);
    EXPECT_EQ(placed.moved, 1);
    EXPECT_EQ(listing(attachments), QStringList{photo + "1.jpg"});
}

TEST_F(RoomAttachmentFolderTest, AName255BytesLongThatIsTakenMovesUnderAShortenedName) {
    // 36 for the prefix, 213 times x and 6 for -1.jpg make 255, the usual limit for one file name.
    // All characters are ASCII, so each is one byte.
    const QString name = photo + QString(255 - 36 - 6, QLatin1Char('x')) + QStringLiteral("-1.jpg");
    ASSERT_EQ(QFile::encodeName(name).size(), 255);
    ASSERT_TRUE(QDir().mkpath(attachments));
    write(attachments + QLatin1Char('/') + name, "earlier");
    const QSet<QString> before = snapshot();
    download(name);
    const RoomAttachmentFolder::Placement placed = organize(before, 1, true);
    EXPECT_EQ(placed.moved, 1);
    // Adding " 2" would make 257 bytes, so the stem gives up its last two characters, -1: 249 kept
    // and 6 new ones are 255 again.
    const QString shortened = name.left(249) + QStringLiteral(" 2.jpg");
    EXPECT_EQ(listing(attachments), (QStringList{shortened, name}));
}

// Another program swaps the room or its attachment folder for a link after the check: the files still go
// into the folder that was checked, and nothing lands elsewhere.
TEST_F(RoomAttachmentFolderTest, AFolderSwappedForALinkAfterTheCheckSendsNothingElsewhere) {
    for (const QString& swapped : {QStringLiteral("/Quillary/방"), QStringLiteral("/Quillary/방/첨부")}) {
        SCOPED_TRACE(swapped.toStdString());
        QDir(exportFolder + QStringLiteral("/Quillary")).removeRecursively();
        QTemporaryDir elsewhere;
        const QSet<QString> before = snapshot();
        download(photo + "1.jpg");
        download(photo + "2.jpg");
        const QString moved = exportFolder + swapped + QStringLiteral("-moved");
        const RoomAttachmentFolder::Placement placed =
            RoomAttachmentFolder::organize(before, 2, true, {}, attachments, services, [&] {
                // The callback runs between the check and the move. Renaming keeps the checked
                // folder alive under a new name while a link takes its old path.
                ASSERT_TRUE(QDir().rename(exportFolder + swapped, moved));
                ASSERT_TRUE(QFile::link(elsewhere.path(), exportFolder + swapped));
            });
        EXPECT_EQ(placed.moved, 2);
        EXPECT_TRUE(listing(elsewhere.path()).isEmpty());
        // If the room was swapped, the attachment folder is inside the renamed room; otherwise it
        // is the renamed folder itself.
        const QString landed =
            swapped.endsWith(QStringLiteral("첨부")) ? moved : moved + QStringLiteral("/첨부");
        EXPECT_EQ(listing(landed), (QStringList{photo + "1.jpg", photo + "2.jpg"}));
        QFile::remove(exportFolder + swapped);
    }
}

TEST_F(RoomAttachmentFolderTest, ARelativeFolderIsTakenFromTheWorkingFolder) {
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(temp.path()));
    const QSet<QString> before = snapshot();
    download(photo + "1.jpg");
    const RoomAttachmentFolder::Placement placed = RoomAttachmentFolder::organize(
        before, 1, true, {}, QStringLiteral("export/Quillary/방/첨부"), services);
    // The working folder belongs to the whole process, so it goes back before the checks and later
    // tests see the old one.
    QDir::setCurrent(previous);
    EXPECT_EQ(placed.moved, 1);
    EXPECT_EQ(listing(attachments), QStringList{photo + "1.jpg"});
}

// A Downloads folder on another file system than the export folder: each file is copied, and its original
// goes only once the copy is on disk; an original that cannot be removed stays where it was, with no copy
// made.
TEST_F(RoomAttachmentFolderTest, FromAnotherFileSystemAFileLeavesTheDownloadsOnlyOnceItsCopyIsOnDisk) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a file system takes root (CI runs as root)";
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "Downloads cannot be changed" : "Downloads can be changed");
        QTemporaryDir place;
        // Mounted next to the export folder, so a plain rename from one to the other can't work.
        const fixtures::Tmpfs downloads(place.filePath(QStringLiteral("Downloads")));
        ASSERT_TRUE(downloads.mounted()) << "a tmpfs cannot be mounted here";
        services.downloads = downloads.path();
        ASSERT_TRUE(QDir().mkpath(place.filePath(QStringLiteral("export"))));
        attachments = place.filePath(QStringLiteral("export/Quillary/방/첨부"));
        const QSet<QString> before = snapshot();
        const QByteArray content(300 * 1024, 'p');
        download(photo + "1.jpg", content);
        download(photo + "2.jpg", content);
        if (readOnly) {
            // Only now, since the photos have to be written first.
            ASSERT_TRUE(downloads.makeReadOnly());
        }
        const RoomAttachmentFolder::Placement placed = organize(before, 2, true);
        if (readOnly) {
            EXPECT_EQ(placed.moved, 0);
            EXPECT_EQ(listing(services.downloads), (QStringList{photo + "1.jpg", photo + "2.jpg"}));
            // A copy whose original can't be removed must not remain, or the photo would exist
            // twice.
            EXPECT_EQ(listing(attachments), QStringList());
            continue;
        }
        EXPECT_EQ(placed.moved, 2);
        EXPECT_EQ(listing(services.downloads), QStringList());
        ASSERT_EQ(listing(attachments), (QStringList{photo + "1.jpg", photo + "2.jpg"}));
        for (const QString& name : listing(attachments)) {
            QFile copy(attachments + QLatin1Char('/') + name);
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), content);
            // No page of the copy may still wait to be written to disk once its original is gone.
            EXPECT_EQ(fixtures::hasUnwrittenPages(copy.fileName()), false) << name.toStdString();
        }
    }
}
