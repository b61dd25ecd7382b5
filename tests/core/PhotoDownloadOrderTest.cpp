/*
 * Exercises how PhotoDownloadOrder stores runs of file names in a folder, loads them back, and
 * sorts a batch of paths by the numbers in their names. The storage tests go through real files in
 * a temporary folder: `write` is judged by the bytes, entries and permissions it leaves or by the
 * FileSystemError it throws, `read` by whether it gives a value for content the fixture planted.
 * Links and folders placed under the order file's name, or higher up its path, check that neither
 * call follows or replaces the wrong thing. The sorting test works on path strings alone.
 */
#include "core/PhotoDownloadOrder.h"

#include "platform/FileSystemError.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <ios>
#include <utility>

namespace {

// GoogleTest builds a new fixture object for each test, so every test starts with its own empty
// folder and nothing carries over between them.
class PhotoDownloadOrderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString folder() const { return dir.path(); }
    QString orderFile() const { return dir.filePath(PhotoDownloadOrder::fileName); }

    void put(const QByteArray& content) const { putAt(orderFile(), content); }
    // A failed ASSERT returns from this helper only, not from the calling test, so callers that
    // depend on the file wrap the call in ASSERT_NO_FATAL_FAILURE. The content is flushed when `f`
    // is destroyed, before the caller goes on to read it.
    static void putAt(const QString& path, const QByteArray& content) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    // A missing file and an empty one both give an empty array.
    QByteArray contents() const {
        QFile f(orderFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Hidden and system entries are included so that a leftover dot file or a dangling link would
    // show up too.
    QStringList entries() const {
        return QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot);
    }
};

} // namespace

TEST_F(PhotoDownloadOrderTest, WritesCompactJsonWithTheOneKeyAndReadsItBack) {
    // The 002 name stands before 001 on purpose: the runs must come back in the order given, not
    // sorted.
    const PhotoDownloadOrder order{{{QStringLiteral("KakaoTalk_Photo_2024-05-01-12-00-00-002.jpeg"),
                                     QStringLiteral("KakaoTalk_Photo_2024-05-01-12-00-00-001.jpeg")},
                                    {QStringLiteral("사진 2.jpg")}}};
    order.write(folder());
    // Compared byte for byte, so added whitespace, another key, or escaping of the Korean name
    // would fail here.
    EXPECT_EQ(contents(), QByteArray(R"({"newestFirstRuns":[["KakaoTalk_Photo_2024-05-01-12-00-00-002.jpeg",)"
                                     R"("KakaoTalk_Photo_2024-05-01-12-00-00-001.jpeg"],["사진 2.jpg"]]})"));
    EXPECT_EQ(PhotoDownloadOrder::read(folder()), order);
    // Nothing but the order file is left behind (no temporary file).
    EXPECT_EQ(entries(), QStringList{PhotoDownloadOrder::fileName});
}

TEST_F(PhotoDownloadOrderTest, EachWriteReplacesTheWholeFile) {
    PhotoDownloadOrder{{{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}}}.write(folder());
    // The empty second run must survive the round trip: as long as one run holds a name, the
    // others are stored as they are.
    const PhotoDownloadOrder second{{{QStringLiteral("c.jpg")}, {}}};
    second.write(folder());
    EXPECT_EQ(PhotoDownloadOrder::read(folder()), second);
}

TEST_F(PhotoDownloadOrderTest, NothingToStoreRemovesOnlyOurRegularFile) {
    // Both forms of nothing count: no runs at all, and two runs without names.
    for (const PhotoDownloadOrder& empty : {PhotoDownloadOrder{}, PhotoDownloadOrder{{{}, {}}}}) {
        PhotoDownloadOrder{{{QStringLiteral("a.jpg")}}}.write(folder());
        empty.write(folder());
        EXPECT_FALSE(QFile::exists(orderFile()));
        empty.write(folder()); // nothing there: still fine
        EXPECT_TRUE(entries().isEmpty());
    }
    // A link of that name and its target are not ours to remove, nor is a folder of that name.
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("target.json"));
    QFile(target).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(target, orderFile()));
    PhotoDownloadOrder{}.write(folder());
    EXPECT_TRUE(QFileInfo(orderFile()).isSymLink());
    EXPECT_TRUE(QFile::exists(target));
    ASSERT_TRUE(QFile::remove(orderFile()));

    ASSERT_TRUE(QDir(folder()).mkdir(PhotoDownloadOrder::fileName));
    // The file inside makes the folder non-empty and shows that its contents are left alone as
    // well.
    QFile(QDir(orderFile()).filePath(QStringLiteral("keep"))).open(QIODevice::WriteOnly);
    PhotoDownloadOrder{}.write(folder());
    EXPECT_TRUE(QFile::exists(QDir(orderFile()).filePath(QStringLiteral("keep"))));
}

TEST_F(PhotoDownloadOrderTest, WritingReplacesALinkInsteadOfWritingThroughIt) {
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("elsewhere.txt"));
    ASSERT_NO_FATAL_FAILURE(putAt(target, "keep"));
    ASSERT_TRUE(QFile::link(target, orderFile()));
    // Writing through the link would change "keep" in the target, so the checks below look at both
    // ends: the target's bytes and what now stands under the order file's name.
    PhotoDownloadOrder{{{QStringLiteral("a.jpg")}}}.write(folder());
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo(orderFile()).isSymLink());
    EXPECT_TRUE(PhotoDownloadOrder::read(folder()).has_value());
}

TEST_F(PhotoDownloadOrderTest, WritingOverAFolderFails) {
    ASSERT_TRUE(QDir(folder()).mkdir(PhotoDownloadOrder::fileName));
    EXPECT_THROW(PhotoDownloadOrder{{{QStringLiteral("a.jpg")}}}.write(folder()), FileSystemError);
    // The folder is still the sole entry, so the failed write leaves no temporary file beside it.
    EXPECT_EQ(entries(), QStringList{PhotoDownloadOrder::fileName});
}

TEST_F(PhotoDownloadOrderTest, ReadGivesNothingForMissingUnreadableOrMalformedFiles) {
    EXPECT_FALSE(PhotoDownloadOrder::read(folder()).has_value());
    // The flag tells whether `read` should give a value. Empty runs and unknown extra keys are
    // accepted; a repeated name, a key in other capitals, a wrong type or broken JSON rejects the
    // whole file. The two names given as escaped bytes differ in length, 3 bytes against 9 before
    // ".jpg", and are refused all the same.
    const std::pair<const char*, bool> cases[] = {
        {R"({"newestFirstRuns":[]})", true},
        {R"({"newestFirstRuns":[[],["a.jpg"]],"other":1})", true},
        {R"({"newestFirstRuns":[["a.jpg"],["a.jpg"]]})", false}, // a name twice across runs
        {R"({"newestFirstRuns":[["a.jpg","a.jpg"]]})", false},   // a name twice in one run
        {R"({"newestFirstRuns":[["A.jpg"],["a.jpg"]]})", false}, // the same matching key twice
        {"{\"newestFirstRuns\":[[\"\xED\x99\x8D.jpg\",\"\xE1\x84\x92\xE1\x85\xA9\xE1\x86\xBC.jpg\"]]}",
         false},
        {R"({})", false},
        {R"({"NewestFirstRuns":[]})", false},
        {R"({"newestFirstRuns":null})", false},
        {R"({"newestFirstRuns":["a.jpg"]})", false},
        {R"({"newestFirstRuns":[[1]]})", false},
        {R"({"newestFirstRuns":[[null]]})", false},
        {R"([["a.jpg"]])", false},
        {R"({"newestFirstRuns":[["a.jpg"]])", false},
        {"", false},
        {"\xFF\xFE", false},
    };
    for (const auto& [content, readable] : cases) {
        SCOPED_TRACE(content);
        put(content);
        EXPECT_EQ(PhotoDownloadOrder::read(folder()).has_value(), readable);
    }
    // An order without runs is a value of its own, distinct from the empty optional that stands
    // for no usable file.
    put(R"({"newestFirstRuns":[]})");
    EXPECT_EQ(PhotoDownloadOrder::read(folder()), PhotoDownloadOrder{});
}

TEST_F(PhotoDownloadOrderTest, ReadIgnoresLinksAndFolders) {
    QTemporaryDir outside;
    const QString real = outside.filePath(QStringLiteral("order.json"));
    // The target holds valid content, so only its being reached through a link can make `read`
    // give nothing.
    ASSERT_NO_FATAL_FAILURE(putAt(real, R"({"newestFirstRuns":[["a.jpg"]]})"));
    ASSERT_TRUE(QFile::link(real, orderFile()));
    EXPECT_FALSE(PhotoDownloadOrder::read(folder()).has_value());
    ASSERT_TRUE(QFile::remove(orderFile()));
    ASSERT_TRUE(QDir(folder()).mkdir(PhotoDownloadOrder::fileName));
    EXPECT_FALSE(PhotoDownloadOrder::read(folder()).has_value());
}

TEST(PhotoDownloadOrderSelectionTest, OrdersABatchByTheMessengersNumbering) {
    const QString d = QStringLiteral("/dl/");
    struct Case {
        QStringList files;
        // Empty when the paths do not form one complete numbering. Numbers must run from 1 without
        // gap or repeat under one timestamp, photos and videos counted together: 2, 1, 3 becomes
        // 1, 2, 3, while 1, 2, 4 gives nothing. A single file without a number is accepted.
        std::optional<QStringList> expected;
    };
    const QString p1 = d + "KakaoTalk_Photo_2024-05-01-12-00-00-1.jpg";
    const QString p2 = d + "KakaoTalk_Photo_2024-05-01-12-00-00-2.jpg";
    const QString v3 = d + "KakaoTalk_Video_2024-05-01-12-00-00-3.mp4";
    const QString p4 = d + "KakaoTalk_Photo_2024-05-01-12-00-00-4.jpg";
    // These two differ in capitals yet belong to one batch, and the result keeps each path's own
    // spelling.
    const QString lower1 = d + "kakaotalk_photo_2024-05-01-12-00-00-1.jpg";
    const QString lower2 = d + "KAKAOTALK_PHOTO_2024-05-01-12-00-00-2.JPG";
    const QString bare = d + "KakaoTalk_Photo_2024-05-01-12-00-00.jpg";
    const Case cases[] = {
        {{p2, p1, v3}, QStringList{p1, p2, v3}},
        {{lower2, lower1}, QStringList{lower1, lower2}},
        {{}, QStringList{}},
        {{bare}, QStringList{bare}},
        {{d + "KakaoTalk_Photo_2024-05-01-12-00-00-01.jpg"},
         QStringList{d + "KakaoTalk_Photo_2024-05-01-12-00-00-01.jpg"}},
        {{p1, p2, p4}, std::nullopt},                                          // a gap
        {{p2, v3}, std::nullopt},                                              // not from 1
        {{p1, d + "KakaoTalk_Video_2024-05-01-12-00-00-1.mp4"}, std::nullopt}, // a repeat
        {{p1, d + "KakaoTalk_Photo_2024-05-01-12-00-01-2.jpg"}, std::nullopt}, // two downloads
        {{p1, bare}, std::nullopt},                                            // one without a number
        {{d + "KakaoTalk_Photo_2024-05-01-12-00-00--2.jpg"}, std::nullopt},
        {{d + "KakaoTalk_Photo_2024-05-01-12-00-00-2.jpg"}, std::nullopt},
        {{p1, d + "KakaoTalk_Photo_2024-05-01-12-00-00-2 (1).jpg"}, std::nullopt},
        {{d + "IMG_0001.jpg"}, std::nullopt},
        {{d + "KakaoTalk_Photo_2024-05-01-12-00.jpg"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.join(QLatin1Char(',')).toStdString());
        EXPECT_EQ(PhotoDownloadOrder::selectionOrder(c.files), c.expected);
    }
}

TEST_F(PhotoDownloadOrderTest, TheFileTakesTheUsersUmask) {
    const PhotoDownloadOrder order{{{QStringLiteral("a.jpg")}}};
    // The expected mode is 0666 without the mask's bits, so 027 gives 0640. The same file is
    // rewritten each round, and going from 0600 to 0640 shows that the mode follows the current
    // umask, not the file being replaced.
    for (const auto& [mask, mode] :
         {std::pair{mode_t(022), 0644}, {mode_t(077), 0600}, {mode_t(027), 0640}}) {
        // The umask belongs to the whole process, so it is changed just around the write.
        const mode_t previous = ::umask(mask);
        order.write(folder());
        ::umask(previous);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(orderFile()).constData(), &st), 0);
        EXPECT_EQ(int(st.st_mode & 0777), mode) << std::oct << mask;
    }
}

// The order file lies in "<room>/첨부"; a room or attachment folder that is a link is not written through.
TEST_F(PhotoDownloadOrderTest, NothingIsWrittenThroughARoomFolderThatIsALink) {
    QTemporaryDir elsewhere;
    // With this subfolder in place the path through the link does exist, so the refusal comes from
    // the link and not from a missing folder.
    QDir().mkpath(elsewhere.filePath(QStringLiteral("첨부")));
    const QString exportFolder = dir.filePath(QStringLiteral("export"));
    QDir().mkpath(exportFolder + QStringLiteral("/Quillary"));
    const PhotoDownloadOrder order{{{QStringLiteral("a.jpg")}}};

    ASSERT_TRUE(QFile::link(elsewhere.path(), exportFolder + QStringLiteral("/Quillary/방")));
    EXPECT_THROW(order.write(exportFolder + QStringLiteral("/Quillary/방/첨부")), FileSystemError);
    // Removes the link, not its target, so that a real room folder can take the name and the link
    // can move one level down, to the attachment folder itself.
    QFile::remove(exportFolder + QStringLiteral("/Quillary/방"));
    QDir().mkpath(exportFolder + QStringLiteral("/Quillary/방"));
    ASSERT_TRUE(QFile::link(elsewhere.filePath(QStringLiteral("첨부")),
                            exportFolder + QStringLiteral("/Quillary/방/첨부")));
    EXPECT_THROW(order.write(exportFolder + QStringLiteral("/Quillary/방/첨부")), FileSystemError);
    EXPECT_TRUE(QDir(elsewhere.filePath(QStringLiteral("첨부"))).isEmpty());
}
