// The first PDF sheet after the application starts, in a fresh process: the application starts as main()
// starts it, its main window shows, the user takes a moment (half a second) and then a real chat transcript
// (varied senders, lengths, emoji) is put up as the PDF sheet. Figures: the time from asking for the sheet
// until the main thread handles its next event, and the longest main-thread gap meanwhile (the sheet's fonts
// load then, unless they were loaded at start); and the longest gap in the half second after the window
// showed (when fonts load at start).
//
// Each run is a process of its own: run it several times for a spread.
#include "AppScene.h"
#include "BenchMain.h"
#include "ChatConversation.h"
#include "EventLoopProbe.h"
#include "appmodel/window/RoomBoardModel.h"
#include "core/ChatTranscript.h"
#include "window/QuillaryApp.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    benchMain::offscreenUnlessNamed();
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication application(argc, argv);
    QuillaryApp::setUpApplication();

    // The application over a simulated desktop with no rooms, its updater never starting.
    AppScene scene;
    const bench::Conversation chat = bench::writeConversation(scene.downloads(), 2000);
    scene.start(chat.me);
    QuillaryApp& app = *scene.app;
    benchdata::spinUntil([&] { return app.mainWindow()->isVisible(); });
    const qint64 shownMs = sinceStart.elapsed();
    qint64 settleGap = 0;
    {
        // The fonts that load on the main thread at start do so in short turns.
        benchdata::EventLoopProbe watchdog;
        benchdata::idle(500);
        settleGap = watchdog.longestGapMs();
    }

    const ChatTranscript transcript = ChatTranscript::read(chat.source, std::nullopt);
    // One sheet put up: the time until the main thread answers and the longest gap while it is drawn.
    const auto putUp = [&](qint64& answerMs, qint64& gapMs) {
        benchdata::EventLoopProbe watchdog;
        QElapsedTimer clockToAnswer;
        answerMs = -1;
        QTimer::singleShot(0, [&] { answerMs = clockToAnswer.elapsed(); });
        clockToAnswer.start();
        app.boardModel()->window.setSheet(RoomBoardSheet{RoomBoardSheet::Pdf{transcript, chat.source}});
        benchdata::spinUntil([&] { return answerMs >= 0; });
        benchdata::idle(200);
        gapMs = watchdog.longestGapMs();
        return app.mainWindow()->findChild<QDialog*>(QStringLiteral("chat-pdf-sheet")) != nullptr;
    };
    qint64 firstAnswer = 0, firstGap = 0, againAnswer = 0, againGap = 0;
    const bool shown = putUp(firstAnswer, firstGap);
    app.boardModel()->window.setSheet(std::nullopt);
    benchdata::idle(200);
    const bool shownAgain = putUp(againAnswer, againGap);
    std::printf("first_sheet: window_shown_after_start_ms=%lld after_shown_longest_gap_ms=%lld "
                "first_answer_ms=%lld first_longest_gap_ms=%lld "
                "again_answer_ms=%lld again_longest_gap_ms=%lld messages=%d\n",
                shownMs, settleGap, firstAnswer, firstGap, againAnswer, againGap, transcript.messageCount);
    const bool ok = shown && shownAgain;
    return ok ? 0 : 1;
}
