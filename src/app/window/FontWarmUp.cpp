#include "window/FontWarmUp.h"

#include "core/ChatPDF.h"
#include "platform/PoolTask.h"
#include "platform/WorkerPools.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QMetaObject>
#include <QTimer>

#include <array>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace fontWarmUp {

namespace {

std::mutex guard;
std::condition_variable finished;
bool started = false;
bool running = false;

// The sizes (pixels) and weights of the sheet's texts and of its preview's bubbles.
constexpr std::array<std::pair<int, QFont::Weight>, 7> sheetFonts = {{
    {28, QFont::Bold},
    {14, QFont::Medium},
    {13, QFont::DemiBold},
    {12, QFont::Normal},
    {11, QFont::DemiBold},
    {11, QFont::Normal},
    {10, QFont::Medium},
}};

// Hangul, Latin, the sheet's punctuation and emoji: a font looks through its fallback fonts for the
// characters it lacks and keeps each match.
void measure(const QFont& interface, std::size_t index) {
    static const QString sample = QStringLiteral(
        "채팅 PDF 만들기 · 메시지 1,234개 ‘본인’… Ab 좋아요 👍😊❤️");
    QFont font = interface;
    font.setPixelSize(sheetFonts[index].first);
    font.setWeight(sheetFonts[index].second);
    QFontMetricsF(font).boundingRect(sample);
}

void load(const QFont& interface) {
    ChatPDF::prepareFonts();
    for (std::size_t i = 0; i < sheetFonts.size(); ++i)
        measure(interface, i);
}

// Qt keeps its font engines, with the fallbacks each has matched, per thread: the worker can only fill what
// threads share (fontconfig's configuration and caches, the font database and its fallback lists). The main
// thread's own engines are then made one font per event-loop turn (a few milliseconds each), so that no turn
// is long.
void warmOnMainThread(std::size_t index) {
    if (index >= sheetFonts.size() || !qApp)
        return;
    QTimer::singleShot(1, qApp, [index] {
        measure(QApplication::font(), index);
        warmOnMainThread(index + 1);
    });
}

} // namespace

void start() {
    {
        const std::lock_guard lock(guard);
        if (started)
            return;
        started = running = true;
    }
    startOnPool(workerPools::utility(), [interface = QApplication::font()] {
        load(interface);
        // Posted before the warm-up counts as done: the application outlives a warm-up it waits for.
        if (qApp)
            QMetaObject::invokeMethod(
                qApp, [] { warmOnMainThread(0); }, Qt::QueuedConnection);
        {
            const std::lock_guard lock(guard);
            running = false;
        }
        finished.notify_all();
    });
}

void wait() {
    std::unique_lock lock(guard);
    finished.wait(lock, [] { return !running; });
}

} // namespace fontWarmUp
