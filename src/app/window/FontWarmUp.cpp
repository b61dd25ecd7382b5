#include "window/FontWarmUp.h"

#include "core/ChatPDF.h"
#include "platform/WorkerPools.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QFuture>
#include <QMutex>
#include <QtConcurrent>

namespace fontWarmUp {

namespace {

QMutex guard;
QFuture<void> running;
bool started = false;

void load(const QFont& interface) {
    ChatPDF::prepareFonts();
    const QString sample = QStringLiteral(
        "채팅 PDF 만들기 · 메시지 1,234개 ‘본인’… Ab 좋아요 👍😊❤️");
    for (const int px : {10, 11, 12, 13, 14, 28})
        for (const QFont::Weight weight : {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold}) {
            QFont font = interface;
            font.setPixelSize(px);
            font.setWeight(weight);
            QFontMetricsF(font).boundingRect(sample);
        }
}

} // namespace

void start() {
    const QMutexLocker lock(&guard);
    if (started)
        return;
    started = true;
    running = QtConcurrent::run(workerPools::utility(), load, QApplication::font());
}

void wait() {
    QFuture<void> pending;
    {
        const QMutexLocker lock(&guard);
        pending = running;
    }
    pending.waitForFinished();
}

} // namespace fontWarmUp
