#include "core/ChatExport.h"
#include "core/ChatPDF.h"
#include "core/PhotoDownloadOrder.h"
#include "core/TranscriptError.h"
#include "platform/FileSystemError.h"

#include "PhotoFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace {

// Lets files grow only to `bytes` while it lives, so a write fails with the system's EFBIG where a full
// disk would give ENOSPC (no test can fill a disk, and root ignores permissions).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    bool isActive() const { return active; }

private:
    rlimit saved{};
    void (*previous)(int) = nullptr;
    bool active = false;
};

// `count` messages of one sender in the room `title`, each `text` and its number.
ChatTranscript numberedMessages(const QString& title, const QString& text, int count) {
    ChatTranscript transcript;
    transcript.title = title;
    for (int i = 0; i < count; ++i)
        transcript.entries.push_back(
            ChatTranscript::Message{QStringLiteral("홍길동"), QStringLiteral("오후 3:04"),
                                    text + QLatin1Char(' ') + QString::number(i), std::nullopt});
    return transcript;
}

} // namespace

TEST(ErrorMessagesTest, TranscriptErrorsAreShownThroughTheCommonBase) {
    try {
        throw TranscriptError(TranscriptError::Kind::unsafeExportFolder);
    } catch (const QuillaryError& error) {
        EXPECT_EQ(error.localizedDescription(),
                  QStringLiteral("채팅방 저장 폴더가 다른 위치를 가리켜 저장할 수 없어요."));
    }
}

TEST(ErrorMessagesTest, AFailedWriteNamesTheSystemsReason) {
    QTemporaryDir dir;
    const QString room = dir.filePath(QStringLiteral("export/Quillary/방/첨부"));
    ASSERT_TRUE(QDir().mkpath(room));
    const ChatTranscript transcript =
        numberedMessages(QStringLiteral("방"), QStringLiteral("안녕하세요"), 200);
    const PhotoDownloadOrder order{{{QStringLiteral("KakaoTalk_Photo_2024-05-01-12-00-00-1.jpg")}}};

    const FileSizeLimit limit(16);
    ASSERT_TRUE(limit.isActive());
    const auto expectReason = [](const std::function<void()>& work, const QString& path,
                                 const QString& told) {
        try {
            work();
            ADD_FAILURE() << "no error";
        } catch (const FileSystemError& error) {
            EXPECT_EQ(error.errorCode(), EFBIG);
            EXPECT_EQ(error.path(), path);
            EXPECT_EQ(error.localizedDescription().toStdString(), told.toStdString());
        }
    };
    const QString pdf = dir.filePath(QStringLiteral("chat.pdf"));
    expectReason([&] { ChatPDF::write(transcript, std::nullopt, pdf, {}, {}, {}); }, pdf,
                 QStringLiteral("“%1” 폴더의 “chat.pdf” 파일을 저장할 수 없어요. (File too large)")
                     .arg(QFileInfo(dir.path()).fileName()));
    expectReason([&] { order.write(room); }, room + QLatin1Char('/') + PhotoDownloadOrder::fileName,
                 QStringLiteral("“첨부” 폴더의 “%1” 파일을 저장할 수 없어요. (File too large)")
                     .arg(PhotoDownloadOrder::fileName));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

namespace {

// The visible and hidden entries of a folder, sorted.
QStringList entries(const QString& folder) {
    QStringList list =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    list.sort();
    return list;
}

// What no message of a person's should hold: the export's own folders and the system's operation words.
void expectNothingInternal(const QString& told) {
    for (const char* internal : {"/proc/", ".quillary-", "(write)", "(copy)", "(move)", "(stat)", "(open)"})
        EXPECT_FALSE(told.contains(QLatin1String(internal))) << internal;
}

} // namespace

// An export the file system refuses (a quota, a full disk: here a file-size limit) names the file the
// person will look for, in the room folder by the name it would have had, and the system's reason; not the
// temporary folder the export writes in, nor the operation in the system's words. Nothing is left behind.
TEST(ErrorMessagesTest, ARefusedExportNamesThePdfOrTheTranscriptCopyInTheRoomFolder) {
    struct Case {
        const char* road;
        qsizetype sourceBytes; // over the limit: the transcript's copy fails, else the PDF
        const char* told;
    };
    const Case cases[] = {
        {"the PDF", 100,
         "“가족 단톡방” 폴더의 “가족 단톡방_2024-05-01_120000 2.pdf” 파일을 저장할 수 없어요. (File too "
         "large)"},
        {"the transcript's copy", 64 * 1024,
         "“가족 단톡방” 폴더의 “가족 단톡방_2024-05-01_120000 2.txt” 파일을 저장할 수 없어요. (File too "
         "large)"},
    };
    const ChatTranscript transcript =
        numberedMessages(QStringLiteral("가족 단톡방"), QStringLiteral("오늘 저녁은 다 같이 먹어요"), 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        QTemporaryDir dir;
        const QString exportFolder = dir.filePath(QStringLiteral("export"));
        const QString room = exportFolder + QStringLiteral("/Quillary/가족 단톡방");
        ASSERT_TRUE(QDir().mkpath(room));
        const QString source =
            fixtures::save(exportFolder + QStringLiteral("/가족 단톡방_2024-05-01_120000.txt"),
                           QByteArray(c.sourceBytes, 'a'));
        // Other files under the names the export would take first.
        fixtures::save(room + QStringLiteral("/가족 단톡방_2024-05-01_120000.txt"), "another transcript");
        fixtures::save(room + QStringLiteral("/가족 단톡방_2024-05-01_120000.pdf"), "another PDF");
        const QStringList before = entries(room);

        const FileSizeLimit limit(16 * 1024);
        ASSERT_TRUE(limit.isActive());
        try {
            ChatExport::save(transcript, QStringLiteral("나"), source, exportFolder, {});
            ADD_FAILURE() << "no error";
        } catch (const FileSystemError& error) {
            EXPECT_EQ(error.errorCode(), EFBIG);
            EXPECT_EQ(error.localizedDescription().toStdString(), c.told);
            expectNothingInternal(error.localizedDescription());
        }
        EXPECT_EQ(entries(room), before);
    }
}

// A room's file that goes between the listing of "첨부" and its copy is named as it was listed, not by the
// opened folder's handle.
TEST(ErrorMessagesTest, AnAttachmentThatCannotBeReadIsNamedInItsFolder) {
    QTemporaryDir dir;
    const QString exportFolder = dir.filePath(QStringLiteral("export"));
    const QString attachments = exportFolder + QStringLiteral("/Quillary/가족/첨부");
    ASSERT_TRUE(QDir().mkpath(attachments));
    const QString source =
        fixtures::save(exportFolder + QStringLiteral("/가족.txt"), "가족 님과 카카오톡 대화\n");
    const QString photo = fixtures::saveJpeg(attachments + QStringLiteral("/a.jpg"), 40, 30);
    ChatTranscript transcript;
    transcript.title = QStringLiteral("가족");
    transcript.entries.push_back(ChatTranscript::Message{
        QStringLiteral("홍길동"), QStringLiteral("오후 3:04"), QStringLiteral("사진"), std::nullopt});
    try {
        ChatExport::saveObserved(transcript, QStringLiteral("나"), source, exportFolder, {},
                                 [&](ChatExport::Step step) {
                                     if (step == ChatExport::Step::candidatesListed)
                                         QFile::remove(photo);
                                 });
        ADD_FAILURE() << "no error";
    } catch (const FileSystemError& error) {
        EXPECT_EQ(error.errorCode(), ENOENT);
        EXPECT_EQ(error.localizedDescription().toStdString(),
                  "“첨부” 폴더의 “a.jpg” 파일을 읽을 수 없어요. (No such file or directory)");
        expectNothingInternal(error.localizedDescription());
    }
}
