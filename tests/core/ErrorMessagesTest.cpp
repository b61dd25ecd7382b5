#include "core/ChatPDF.h"
#include "core/PhotoDownloadOrder.h"
#include "core/TranscriptError.h"
#include "platform/FileSystemError.h"

#include <QDir>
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
    ChatTranscript transcript;
    transcript.title = QStringLiteral("방");
    for (int i = 0; i < 200; ++i)
        transcript.entries.push_back(
            ChatTranscript::Message{QStringLiteral("홍길동"), QStringLiteral("오후 3:04"),
                                    QStringLiteral("안녕하세요 %1").arg(i), std::nullopt});
    const PhotoDownloadOrder order{{{QStringLiteral("KakaoTalk_Photo_2024-05-01-12-00-00-1.jpg")}}};

    const FileSizeLimit limit(16);
    ASSERT_TRUE(limit.isActive());
    const auto expectReason = [](const std::function<void()>& work, const QString& path) {
        try {
            work();
            ADD_FAILURE() << "no error";
        } catch (const FileSystemError& error) {
            EXPECT_EQ(error.errorCode(), EFBIG);
            EXPECT_EQ(error.localizedDescription(), QStringLiteral("File too large: %1 (write)").arg(path));
        }
    };
    const QString pdf = dir.filePath(QStringLiteral("chat.pdf"));
    expectReason([&] { ChatPDF::write(transcript, std::nullopt, pdf, {}, {}, {}); }, pdf);
    expectReason([&] { order.write(room); }, room + QLatin1Char('/') + PhotoDownloadOrder::fileName);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}
