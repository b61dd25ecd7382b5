// The application model's background jobs on their own pools, several at once, so that the thread check sees
// every hand-over between a job and the main thread: the archive listing restarted while it runs, PDF
// exports of one room run as the PDF sheet runs them (one cancelled, one whose sheet went), the PDF window's
// renderer going while it loads and draws, and room actions whose automation works on the pools.
#include "MessengerBoard.h"
#include "TemporaryBoard.h"

#include "appmodel/archive/ArchiveListing.h"
#include "appmodel/pdf/PdfRenderer.h"
#include "core/ChatExport.h"
#include "platform/BackgroundJob.h"
#include "platform/WorkerPools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>
#include <QUuid>

#include <memory>
#include <variant>
#include <vector>

namespace {

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

bool poolsIdle() {
    return workerPools::waitForDone(QDeadlineTimer(20000));
}

TEST(BackgroundJobsThreads, AListingRestartedWhileItRunsEndsWithTheLastOutcome) {
    fixtures::TemporaryBoard home;
    const QString folder = home.dir.filePath(QStringLiteral("export"));
    QList<SavedRoom> rooms;
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("방%1").arg(i);
        write(folder + QStringLiteral("/%1_2024-05-01_12%2.txt").arg(name).arg(i, 4, 10, QLatin1Char('0')),
              (name + QStringLiteral(" 카카오톡 대화\n[홍길동] [오후 3:04] 안녕\n")).toUtf8());
        if (i % 2 == 0)
            rooms.append({QUuid::createUuid(), name, std::nullopt});
    }
    SavedRoom::store(rooms, home.prefs);
    home.board.appear();
    home.board.archive.setStoredExportFolder(folder);
    ArchiveListing listing(home.board.archive);
    listing.activate();
    for (int i = 0; i < 30; ++i) {
        home.board.archive.bumpExportListRevision();
        QTest::qWait(i % 3);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !home.board.archive.exportListLoading(); }, 20000));
    const ExportListing* current = home.board.archive.currentListing();
    ASSERT_NE(current, nullptr);
    EXPECT_FALSE(current->failed);
    EXPECT_EQ(current->transcripts.size(), 40);
    EXPECT_EQ(home.board.archive.exportsByRoom().size(), 20);

    // A listing whose owner goes while it runs never applies.
    {
        ArchiveListing gone(home.board.archive);
        int applied = 0;
        QObject::connect(&gone, &ArchiveListing::applied, [&] { ++applied; });
        gone.activate();
        home.board.archive.bumpExportListRevision();
    }
    EXPECT_TRUE(poolsIdle());
    QTest::qWait(10);
}

// A photo that the export scales into the PDF.
void writePhoto(const QString& path, QColor colour) {
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(colour);
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(image.save(path, "JPEG"));
}

TEST(BackgroundJobsThreads, ExportsOfOneRoomRunAtOnceAsThePdfSheetRunsThem) {
    QTemporaryDir dir;
    const QString exportFolder = dir.filePath(QStringLiteral("export"));
    const QString source = exportFolder + QStringLiteral("/가족_2024-01-05_153000.txt");
    write(source, "가족 님과 카카오톡 대화\n");
    const QString room = exportFolder + QStringLiteral("/Quillary/가족");
    ChatTranscript transcript;
    transcript.title = QStringLiteral("가족");
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("p%1.jpg").arg(i);
        writePhoto(room + QStringLiteral("/첨부/") + name, colours[i]);
        transcript.entries.push_back(ChatTranscript::Message{QStringLiteral("홍길동"),
                                                             QStringLiteral("오후 3:04"),
                                                             QStringLiteral("사진: ") + name, std::nullopt});
        transcript.entries.push_back(
            ChatTranscript::Message{QStringLiteral("나"), QStringLiteral("오후 3:05"),
                                    QStringLiteral("잘 받았어요 %1").arg(i), std::nullopt});
    }
    write(room + QStringLiteral("/첨부/memo.txt"), "memo");
    transcript.entries.push_back(ChatTranscript::Message{QStringLiteral("홍길동"),
                                                         QStringLiteral("오후 3:06"),
                                                         QStringLiteral("파일: memo.txt"), std::nullopt});
    transcript.participants = {QStringLiteral("홍길동"), QStringLiteral("나")};
    transcript.messageCount = int(transcript.entries.size());
    // What an export cut off by a quit left: the next export removes it.
    const QString leftover =
        QStringLiteral(".quillary-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    write(room + QLatin1Char('/') + leftover + QStringLiteral("/a/b/c/photo.jpg"), "half a copy");

    // As the sheet runs its export: the job holds copies of what it needs and reports its outcome to the
    // sheet unless the sheet went.
    using Outcome = std::variant<ChatExport::Result, QString>;
    struct Sheet {
        QObject context;
        CancelSource cancel;
        std::optional<Outcome> outcome;
    };
    std::vector<std::unique_ptr<Sheet>> sheets;
    for (int i = 0; i < 4; ++i) {
        auto sheet = std::make_unique<Sheet>();
        auto job = [transcript, source, exportFolder, token = sheet->cancel.token()]() -> Outcome {
            try {
                return ChatExport::save(transcript, QStringLiteral("나"), source, exportFolder, {}, token);
            } catch (const std::exception& e) {
                return QString::fromUtf8(e.what());
            } catch (...) {
                return QStringLiteral("failed");
            }
        };
        Sheet* raw = sheet.get();
        runInBackground(&sheet->context, workerPools::userInitiated(), std::move(job),
                        [raw](Outcome outcome) { raw->outcome = std::move(outcome); });
        sheets.push_back(std::move(sheet));
    }
    sheets[2]->cancel.cancel();
    sheets[3].reset();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sheets[0]->outcome && sheets[1]->outcome && sheets[2]->outcome; }, 60000));
    EXPECT_TRUE(poolsIdle());
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto* result = std::get_if<ChatExport::Result>(&*sheets[std::size_t(i)]->outcome);
        ASSERT_TRUE(result) << std::get<QString>(*sheets[std::size_t(i)]->outcome).toStdString();
        EXPECT_TRUE(QFileInfo(result->pdf).isFile());
        EXPECT_EQ(result->photoCount, 4);
        EXPECT_TRUE(result->hasAttachmentLinks);
    }
    EXPECT_TRUE(
        QDir(room).entryList({QStringLiteral(".quillary-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

// A PDF of `pages` pages with a line of text each.
void writePdf(const QString& path, int pages) {
    QPdfWriter writer(path);
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.drawText(QPointF(40, 80), QStringLiteral("쪽 %1").arg(i + 1));
        painter.fillRect(QRectF(40, 120, 200, 40), QColor(60, 90, 140));
    }
}

TEST(BackgroundJobsThreads, RenderersGoWhileTheyLoadAndDraw) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chat.pdf"));
    writePdf(path, 30);
    // Gone at every step: right after the load began, once loaded with renders queued, and between renders.
    for (int round = 0; round < 12; ++round) {
        auto renderer = std::make_unique<PdfRenderer>();
        renderer->load(path);
        if (round % 3 == 0) {
            QTest::qWait(round % 2);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !renderer->isLoading(); }, 10000));
            ASSERT_EQ(renderer->pageCount(), 30);
            for (int page = 0; page < 6; ++page)
                renderer->request(page, 300 + 20 * round);
            if (round % 3 == 2) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return !renderer->image(0).isNull(); }, 10000));
            }
            renderer->keepOnly({1, 2});
        }
        renderer.reset();
    }
    // One that loads another document while the first is drawn, and stays to the end.
    PdfRenderer kept;
    kept.load(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept.isLoaded(); }, 10000));
    kept.request(0, 400);
    const QString other = dir.filePath(QStringLiteral("other.pdf"));
    writePdf(other, 3);
    kept.load(other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept.isLoaded(); }, 10000));
    EXPECT_EQ(kept.pageCount(), 3);
    kept.request(2, 400);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !kept.image(2).isNull(); }, 10000));
    EXPECT_TRUE(poolsIdle());
}

class RoomActionsThreads : public messengerboard::Board {};

TEST_F(RoomActionsThreads, SavingATranscriptAndDownloadingTheRoomsPhotos) {
    start({QStringLiteral("가족"), QStringLiteral("친구들")});
    run(QStringLiteral("친구들"), actions->exportAction());
    ASSERT_TRUE(board->action.activity());
    EXPECT_TRUE(std::holds_alternative<RoomActivity::Exported>(board->action.activity()->value))
        << failure().value_or(QString()).toStdString();
    run(QStringLiteral("친구들"), actions->downloadAction(KakaoTalk::DrawerTab::media));
    ASSERT_TRUE(board->action.activity());
    const auto* done = std::get_if<RoomActivity::Downloaded>(&board->action.activity()->value);
    ASSERT_TRUE(done) << failure().value_or(QString()).toStdString();
    EXPECT_EQ(done->saved, 2);
    EXPECT_TRUE(poolsIdle());
}

} // namespace
