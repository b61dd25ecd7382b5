#include "appmodel/pdf/PdfRenderer.h"
#include "PdfFixtures.h"
#include "platform/WorkerPools.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

// Everything the program says while it lives: Qt's messages from any thread (poppler's go through qDebug)
// and whatever is written to the standard error stream directly.
class Said {
public:
    Said() {
        std::fflush(stderr);
        saved = ::dup(STDERR_FILENO);
        file = std::tmpfile();
        ::dup2(::fileno(file), STDERR_FILENO);
        active = this;
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            std::lock_guard lock(active->mutex);
            active->messages << message;
        });
    }
    ~Said() {
        qInstallMessageHandler(previous);
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        std::fclose(file);
        active = nullptr;
    }
    Said(const Said&) = delete;
    Said& operator=(const Said&) = delete;

    // What was said, the first lines of it.
    std::string text() {
        std::fflush(stderr);
        QFile written;
        written.open(::fileno(file), QIODevice::ReadOnly);
        written.seek(0);
        std::lock_guard lock(mutex);
        QStringList lines = messages + QString::fromUtf8(written.readAll()).split(QLatin1Char('\n'));
        lines.removeAll(QString());
        const qsizetype count = lines.size();
        if (count > 10)
            lines = lines.mid(0, 10) << QStringLiteral("… %1 lines in all").arg(count);
        return lines.join(QLatin1Char('\n')).toStdString();
    }

private:
    static inline Said* active = nullptr;
    std::mutex mutex;
    QStringList messages;
    QtMessageHandler previous = nullptr;
    int saved = -1;
    std::FILE* file = nullptr;
};

bool documentJobsEnd() {
    return workerPools::documents()->waitForDone(60000);
}

} // namespace

// A window closed, or the application quitting, while its document loads or its pages render: the document
// stops giving bytes and the work ends. That is no broken file, and nothing is reported about it, wherever
// the reading was cut off; a load that is not cut off reports nothing either.
TEST(PdfRendererTest, AReadingCutOffAnywhereSaysNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    ASSERT_TRUE(fixtures::writeNumberedPdf(path, 2863));

    Said said;
    QElapsedTimer clock;
    clock.start();
    {
        PdfRenderer whole;
        QSignalSpy loaded(&whole, &PdfRenderer::loaded);
        whole.load(path);
        ASSERT_TRUE(loaded.wait(60000));
        ASSERT_TRUE(loaded.at(0).at(0).toBool());
        ASSERT_EQ(whole.pageCount(), 2863);
    }
    const auto fullLoad = std::chrono::microseconds(clock.nsecsElapsed() / 1000);
    EXPECT_EQ(said.text(), "") << "a whole load reported something";

    // Cut off from the first read on, across the whole length of a load.
    int cuts = 0;
    for (auto after = std::chrono::microseconds(0); after < fullLoad;
         after = after * 5 / 4 + std::chrono::microseconds(50)) {
        auto renderer = std::make_unique<PdfRenderer>();
        renderer->load(path);
        std::this_thread::sleep_for(after);
        renderer.reset();
        ASSERT_TRUE(documentJobsEnd());
        ++cuts;
    }
    EXPECT_GT(cuts, 10);

    // And renders cut off: pages asked for, then the renderer goes while they are drawn.
    for (int round = 0; round < 8; ++round) {
        auto renderer = std::make_unique<PdfRenderer>();
        QSignalSpy loaded(renderer.get(), &PdfRenderer::loaded);
        renderer->load(path);
        ASSERT_TRUE(loaded.wait(60000));
        for (int page = round * 300; page < round * 300 + 12; ++page)
            renderer->request(page, 1200);
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
        renderer.reset();
        ASSERT_TRUE(documentJobsEnd());
    }
    EXPECT_EQ(said.text(), "") << "a cut-off reading reported something";
}

// What poppler finds wrong in a file it reads to the end is still reported as it always was.
TEST(PdfRendererTest, AFileThatIsReallyBrokenIsStillReported) {
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.pdf"));
    ASSERT_TRUE(fixtures::writeNumberedPdf(whole, 40));
    QFile file(whole);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString cut = dir.filePath(QStringLiteral("cut.pdf"));
    QFile half(cut);
    ASSERT_TRUE(half.open(QIODevice::WriteOnly));
    half.write(file.read(file.size() / 2));
    half.close();

    Said said;
    PdfRenderer renderer;
    QSignalSpy loaded(&renderer, &PdfRenderer::loaded);
    renderer.load(cut);
    ASSERT_TRUE(loaded.wait(60000));
    EXPECT_NE(said.text(), "");
}
