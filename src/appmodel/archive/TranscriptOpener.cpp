/*
 * Turns a transcript path into either a PDF sheet on the window or an error text in the archive
 * state. The read runs as a background job that returns one of the two in a variant, and the
 * callback passes it on. The reading flag is raised before the job starts and lowered after its
 * outcome has been applied.
 */
#include "appmodel/archive/TranscriptOpener.h"

#include "appmodel/ErrorMessage.h"
#include "appmodel/archive/ArchiveState.h"
#include "appmodel/window/WindowState.h"
#include "core/TranscriptError.h"
#include "platform/BackgroundJob.h"
#include "platform/WorkerPools.h"

#include <variant>

TranscriptOpener::TranscriptOpener(ArchiveState& archive, WindowState& window, QObject* parent)
    : QObject(parent), archive(archive), window(window), read(&ChatTranscript::read) {}

void TranscriptOpener::preparePDF(const QString& path, const std::optional<QString>& title) {
    if (!window.canStartFileWork())
        return;
    archive.setReadingTranscript(true);
    using Outcome = std::variant<ChatTranscript, QString>;
    // The job works on copies of the reader, path and title, so a later setReader does not affect
    // a read under way.
    auto job = [reader = read, path, title]() -> Outcome {
        try {
            return reader(path, title);
        } catch (...) {
            return errorMessage(std::current_exception(),
                                TranscriptError::message(TranscriptError::Kind::malformedExport));
        }
    };
    runInBackground(this, workerPools::userInitiated(), std::move(job), [this, path](Outcome outcome) {
        if (auto* transcript = std::get_if<ChatTranscript>(&outcome))
            window.setSheet(RoomBoardSheet{RoomBoardSheet::Pdf{std::move(*transcript), path}});
        else
            archive.setTranscriptError(std::get<QString>(outcome));
        archive.setReadingTranscript(false);
    });
}
