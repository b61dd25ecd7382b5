// Shows the archive offscreen: the main window with saved transcripts and with a search typed, the chat PDF
// sheet ready, writing and saved, and a PDF window showing a page; in light and dark, one PNG each.
#include "../AppScene.h"
#include "OffscreenScreen.h"

#include "appmodel/archive/TranscriptOpener.h"
#include "appmodel/window/RoomBoardModel.h"
#include "pdf/ChatPDFSheet.h"
#include "pdf/ChatPDFViewer.h"
#include "pdf/ChatPDFWindow.h"
#include "rooms/RoomBoard.h"
#include "window/ArchiveFeature.h"
#include "window/BoardSheetHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// QFile does not create folders, so the parents are made first; the attachment path below needs
// several levels. A file that cannot be opened is left out silently.
void save(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Only the first line varies with the title. The line about the grandmother has no sender in
// brackets, so it continues the message above it, and two messages name attachments, which gives
// the PDF more than plain one-line text to lay out.
QByteArray transcript(const QByteArray& title) {
    return title + " 카카오톡 대화\n저장한 날짜 : 2024-05-12 15:30:00\n\n"
                   "--------------- 2024년 5월 12일 일요일 ---------------\n"
                   "[엄마] [오후 3:04] 이번 주말에 다들 시간 돼?\n할머니 댁에 같이 가자\n"
                   "[김민수] [오후 3:05] 저는 토요일 오후부터 괜찮아요\n"
                   "[아빠] [오후 3:06] 사진: 가족사진.jpg\n"
                   "[김민수] [오후 3:07] 파일: 일정표.pdf\n"
                   "[엄마] [오후 3:08] 좋아, 그럼 토요일 두 시에 출발하자\n";
}

// Keeps the event loop turning until the condition holds or the time is up. It does not report
// which of the two happened, so callers that depend on the result check the state again
// afterwards. The condition is tested before any event is processed, so one that already holds
// costs nothing.
void waitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char** argv) {
    // Offscreen, on a screen where the windows open at their own sizes.
    QTemporaryDir screen;
    offscreenScreen::use(screen.path());
    // The time zone and locale are set before the application exists, so nothing it creates sees
    // the machine's own.
    qputenv("TZ", "Asia/Seoul");
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
    QApplication application(argc, argv);
    QuillaryApp::setUpApplication();
    // Read after QApplication is constructed, because that removes the options Qt recognises from
    // argv; what is left in argv[1] is the output folder.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(out);
    QTextStream console(stdout);
    const auto write = [&](const QImage& image, const QString& name) {
        const QString file = QDir(out).filePath(name + QStringLiteral(".png"));
        image.save(file);
        console << file << '\n';
    };

    for (ProductAppearance mode : {ProductAppearance::light, ProductAppearance::dark}) {
        // A new scene for each mode, since a round ends with its sheet and PDF window still open.
        AppScene scene;
        scene.seedRooms();
        const QString downloads = scene.downloads();
        // The files are in place before the scene starts, so the first listing finds them. The _2
        // name gives the same room and time a second file.
        save(downloads + QStringLiteral("/가족_2024-05-12_153000.txt"), transcript("가족"));
        save(downloads + QStringLiteral("/가족_2024-05-12_153000_2.txt"), transcript("가족"));
        save(downloads + QStringLiteral("/Book Club_2024-05-09_090500.txt"), transcript("Book Club"));
        save(downloads +
                 QStringLiteral("/2024 봄 제주 여행 준비방 (3박 4일 일정 공유)_2024-04-30_221000.txt"),
             transcript("2024 봄 제주 여행 준비방 (3박 4일 일정 공유)"));
        // The file name has no date and differs from the title inside, unlike the others.
        save(downloads + QStringLiteral("/받은 대화.txt"), transcript("동창회"));
        save(downloads + QStringLiteral("/Quillary/가족/첨부/일정표.pdf"), "%PDF-1.4\n");
        scene.start(QStringLiteral("김민수"));
        scene.setLook(mode, 100);
        RoomBoardModel& state = *scene.app->boardModel();
        // Both conditions are needed: a listing can be present while another is still loading.
        waitFor(
            [&] { return state.archive.exportListing().has_value() && !state.archive.exportListLoading(); });
        const QString look = mode.rawValue();
        write(scene.grab(), QStringLiteral("archive-%1").arg(look));

        // The search field with a search typed into it.
        if (auto* search = scene.app->mainWindow()->findChild<QLineEdit*>(QStringLiteral("archive-search"))) {
            search->setFocus();
            typeText(search, QStringLiteral("가족"));
            scene.settle();
            write(scene.grab(), QStringLiteral("archive-search-%1").arg(look));
            // Clears the search so that the later picture with the sheet shows the full list
            // behind it.
            state.archive.setFileQuery(QString());
            scene.settle();
        }

        // The PDF sheet over the window: ready, writing, saved.
        ArchiveFeature* feature = scene.app->board()->findChild<ArchiveFeature*>();
        feature->opener().preparePDF(downloads + QStringLiteral("/가족_2024-05-12_153000.txt"), std::nullopt);
        waitFor([&] { return scene.app->sheets()->shownSheet() != nullptr; });
        // The cast gives null both when the wait ran out and when another kind of sheet is
        // showing; either ends the run with exit code 1.
        auto* sheet = qobject_cast<ChatPDFSheet*>(scene.app->sheets()->shownSheet());
        if (!sheet)
            return 1;
        // The semaphore starts at zero, so the exporter stops in acquire and the sheet stays in
        // its writing state for as long as the picture takes. This relies on the exporter running
        // on another thread: on this one, release would never be reached. The lambda shares
        // ownership, so the semaphore lives as long as the exporter does.
        auto gate = std::make_shared<QSemaphore>();
        sheet->setExporter([gate](const ChatTranscript& t, const std::optional<QString>& name,
                                  const QString& source, const QString& folder,
                                  const ChatExport::Options& options, const CancelToken& cancel) {
            gate->acquire();
            return ChatExport::save(t, name, source, folder, options, cancel);
        });
        scene.settle();
        write(sheet->grab().toImage(), QStringLiteral("pdf-sheet-ready-%1").arg(look));
        sheet->save();
        scene.settle();
        write(sheet->grab().toImage(), QStringLiteral("pdf-sheet-writing-%1").arg(look));
        // Has to come before the wait, as the sheet cannot reach Saved while the exporter is held.
        gate->release();
        waitFor([&] { return std::holds_alternative<ChatPDFSheet::Saved>(sheet->phase()); }, 30000);
        scene.settle();
        write(sheet->grab().toImage(), QStringLiteral("pdf-sheet-saved-%1").arg(look));
        if (look == QStringLiteral("light"))
            write(scene.grab(), QStringLiteral("archive-with-sheet-%1").arg(look));

        // The PDF window.
        const auto* saved = std::get_if<ChatPDFSheet::Saved>(&sheet->phase());
        if (!saved)
            return 1;
        ChatPDFWindow* window = scene.app->pdfWindows().open(saved->result.pdf);
        // Page images arrive after the window opens; until the first one is there, the picture
        // would show an empty page.
        waitFor([&] { return !window->viewer()->pages().image(0).isNull(); });
        scene.settle();
        write(window->grab().toImage(), QStringLiteral("pdf-viewer-%1").arg(look));
    }
    return 0;
}
