#include "archive/TranscriptOpener.h"
#include "ErrorMessage.h"

#include "archive/QuillExportFolder.h"
#include "board/RoomBoardState.h"
#include "platform/FileSystemError.h"
#include "platform/WorkerPools.h"

#include <QFileDialog>
#include <QMimeDatabase>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

TranscriptOpener::TranscriptOpener(RoomBoardState& board, QWidget* window, QObject* parent)
    : QObject(parent), board(board), window(window), read(&ChatTranscript::read) {}

QStringList TranscriptOpener::filePatterns() {
    const QMimeDatabase types;
    QStringList patterns;
    for (const char* name : {"text/plain", "text/csv"})
        for (const QString& glob : types.mimeTypeForName(QLatin1String(name)).globPatterns())
            if (!patterns.contains(glob))
                patterns.append(glob);
    return patterns;
}

void TranscriptOpener::preparePDF(const QString& path, const std::optional<QString>& title) {
    if (!board.canStartFileWork())
        return;
    board.setReadingTranscript(true);
    readInBackground(this, read, path, title);
}

QCoro::Task<void> TranscriptOpener::readInBackground(QPointer<TranscriptOpener> self, Reader reader,
                                                     QString path, std::optional<QString> title) {
    using Outcome = std::variant<ChatTranscript, QString>;
    // Made outside the co_await: GCC 12 destroys temporaries of a co_await expression twice.
    auto job = [reader, path, title]() -> Outcome {
        try {
            return reader(path, title);
        } catch (...) {
            return errorMessage(std::current_exception(),
                                TranscriptError::message(TranscriptError::Kind::malformedExport));
        }
    };
    QFuture<Outcome> future = QtConcurrent::run(workerPools::userInitiated(), std::move(job));
    Outcome outcome = co_await future;
    if (!self)
        co_return;
    RoomBoardState& board = self->board;
    if (auto* transcript = std::get_if<ChatTranscript>(&outcome))
        board.setSheet(RoomBoardSheet{RoomBoardSheet::Pdf{std::move(*transcript), path}});
    else
        board.setTranscriptError(std::get<QString>(outcome));
    board.setReadingTranscript(false);
}

void TranscriptOpener::chooseTranscript() {
    if (!board.canStartFileWork() || !window)
        return;
    // The sheets of the whole window count, the export folder chooser's too, which hangs on the window
    // itself.
    QWidget* host = window->window();
    if (QuillExportFolder::hasSheet(host))
        return;
    auto* dialog = new QFileDialog(host, chooserTitle, board.exportFolder());
    dialog->setObjectName(QStringLiteral("transcript-chooser"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, chooserPrompt);
    dialog->setNameFilter(QStringLiteral("%1 (%2)").arg(filterName, filePatterns().join(QLatin1Char(' '))));
    dialog->setWindowModality(Qt::WindowModal);
    QPointer<TranscriptOpener> self(this);
    connect(dialog, &QFileDialog::fileSelected, this, [self](const QString& path) {
        if (self && !path.isEmpty())
            self->preparePDF(path, std::nullopt);
    });
    dialog->open();
}
