// The PDF sheet put up for a conversation whose first message is very long (one line of 10^4, 10^6 and
// 10^8 characters: words, Korean and English, emoji), through the main window as the application shows it.
// The transcript is made in memory: reading the file is a background job of its own. Figures per length:
//   - answer_ms: from asking for the sheet until the main thread handles its next event;
//   - open_longest_gap_ms: the longest main-thread gap until the sheet is shown and drawn;
//   - repaint_longest_gap_ms: the longest gap over repaints of the whole sheet;
//   - name_change_longest_gap_ms: over changes of the own name (new bubbles, laid out anew);
//   - colours_longest_gap_ms: over a change of the application's colours (the sheet re-colours, draws again);
//   - sheet_rss_mb: the resident memory that the sheet added while it was shown.
//
// Lengths may be given as arguments (`pdf_sheet_preview_bench 1000000`); each is measured once.
#include "AppScene.h"
#include "BenchMain.h"
#include "EventLoopProbe.h"
#include "appmodel/window/RoomBoardModel.h"
#include "core/ChatTranscript.h"
#include "window/QuillaryApp.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

namespace {

// One line of `length` UTF-16 units, made of words with spaces between them.
QString longLine(qsizetype length) {
    const QStringList words = {QStringLiteral("이번"),    QStringLiteral("주말에"),
                               QStringLiteral("할머니"),  QStringLiteral("댁에"),
                               QStringLiteral("같이"),    QStringLiteral("가자"),
                               QStringLiteral("weekend"), QStringLiteral("trip"),
                               QStringLiteral("😊"),       QStringLiteral("👨‍👩‍👧‍👦"),
                               QStringLiteral("ㅋㅋㅋ"),  QStringLiteral("사진")};
    QString line;
    line.reserve(length + 16);
    for (qsizetype i = 0; line.size() < length; ++i) {
        line += words[i % words.size()];
        line += QLatin1Char(' ');
    }
    line.truncate(length);
    return line;
}

ChatTranscript conversation(qsizetype length) {
    ChatTranscript t;
    t.title = QStringLiteral("가족 단톡방");
    const QString time = QStringLiteral("오후 3:04");
    t.entries.push_back(
        ChatTranscript::Message{QStringLiteral("엄마"), time, longLine(length), std::nullopt});
    t.entries.push_back(
        ChatTranscript::Message{QStringLiteral("나"), time, QStringLiteral("응"), std::nullopt});
    t.participants = {QStringLiteral("나"), QStringLiteral("엄마")};
    t.messageCount = 2;
    return t;
}

} // namespace

int main(int argc, char** argv) {
    benchMain::offscreenUnlessNamed();
    QApplication application(argc, argv);
    QuillaryApp::setUpApplication();
    QList<qsizetype> lengths;
    for (int i = 1; i < argc; ++i)
        lengths << QByteArray(argv[i]).toLongLong();
    if (lengths.isEmpty())
        lengths = {10'000, 1'000'000, 100'000'000};

    AppScene scene;
    const QString source =
        QDir(scene.downloads()).filePath(QStringLiteral("가족 단톡방_2024-05-02_211000.txt"));
    scene.start(QStringLiteral("나"));
    QuillaryApp& app = *scene.app;
    benchdata::spinUntil([&] { return app.mainWindow()->isVisible(); });
    benchdata::idle(500);

    // A short message first, so that what the first sheet of a run loads (fonts, styles) is not counted.
    constexpr qsizetype warmUp = 100;
    lengths.prepend(warmUp);
    bool ok = true;
    for (const qsizetype length : lengths) {
        std::optional<ChatTranscript> transcript = conversation(length);
        const qint64 before = benchdata::residentKB();

        benchdata::EventLoopProbe watchdog;
        QElapsedTimer sinceAsked;
        qint64 answerMs = -1;
        QTimer::singleShot(0, [&] { answerMs = sinceAsked.elapsed(); });
        sinceAsked.start();
        app.boardModel()->window.setSheet(RoomBoardSheet{RoomBoardSheet::Pdf{*transcript, source}});
        benchdata::spinUntil([&] { return answerMs >= 0; });
        QDialog* sheet = nullptr;
        benchdata::spinUntil(
            [&] {
                sheet = app.mainWindow()->findChild<QDialog*>(QStringLiteral("chat-pdf-sheet"));
                return sheet && sheet->isVisible();
            },
            10000);
        benchdata::idle(300);
        const qint64 openGap = watchdog.longestGapMs();
        const qint64 shownKB = benchdata::residentKB();

        watchdog.reset();
        for (int i = 0; i < 5 && sheet; ++i) {
            sheet->update();
            benchdata::idle(40);
        }
        const qint64 repaintGap = watchdog.longestGapMs();
        watchdog.reset();
        if (auto* picker =
                sheet ? sheet->findChild<QComboBox*>(QStringLiteral("own-name-picker")) : nullptr) {
            for (int index : {0, 2, 1}) {
                picker->setCurrentIndex(index);
                benchdata::idle(60);
            }
        }
        const qint64 nameGap = watchdog.longestGapMs();
        // The colours change (the appearance follows the system): the sheet re-colours and draws again.
        watchdog.reset();
        QEvent paletteChange(QEvent::ApplicationPaletteChange);
        if (sheet)
            QCoreApplication::sendEvent(sheet, &paletteChange);
        benchdata::idle(60);
        const qint64 colourGap = watchdog.longestGapMs();

        app.boardModel()->window.setSheet(std::nullopt);
        benchdata::idle(200);
        // The closed sheet goes now: outside a running event loop nothing else deletes it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        transcript.reset();
        if (length == warmUp)
            continue;
        std::printf("pdf_sheet_preview: length=%lld answer_ms=%lld open_longest_gap_ms=%lld "
                    "repaint_longest_gap_ms=%lld name_change_longest_gap_ms=%lld colours_longest_gap_ms=%lld "
                    "sheet_rss_mb=%.1f shown=%d\n",
                    static_cast<long long>(length), answerMs, openGap, repaintGap, nameGap, colourGap,
                    double(shownKB - before) / 1024.0, sheet != nullptr);
        std::fflush(stdout);
        ok = ok && sheet != nullptr;
    }
    return ok ? 0 : 1;
}
