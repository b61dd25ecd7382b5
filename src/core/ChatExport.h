#pragma once

#include "core/ChatTranscript.h"
#include "platform/Cancel.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// Turns one transcript into a chat PDF in its room's folder below the export folder, with a copy of the
// transcript and copies of the room's downloaded photos and files, and never overwrites anything:
//
//   <export folder>/"Quillary"/<safe title>/
//       "첨부"/            drawer downloads and the photo order file (only read here)
//       <transcript>.txt   copy of the source (or an identical file already there)
//       <stem>.pdf         the chat PDF ("<stem> 2.pdf" … when taken)
//       "사진"/ "파일"/      copies of the photos shown and of the room's files
//
// Synchronous file work on the caller's thread; no state between calls.
namespace ChatExport {

inline const QString rootFolderName = QStringLiteral("Quillary");
inline const QString attachmentsFolderName = QStringLiteral("첨부");
inline const QString photosFolderName = QStringLiteral("사진");
inline const QString filesFolderName = QStringLiteral("파일");
// The hidden folder one export writes its PDF in, followed by an upper-case UUID.
inline const QString temporaryFolderPrefix = QStringLiteral(".quillary-");
inline const QString pdfExtension = QStringLiteral("pdf");

struct Options {
    bool includePhotos = true;    // photo messages and photo files take part
    bool includeFiles = true;     // file, video and voice messages and all other files take part
    bool matchPhotoTimes = false; // photos may also be matched by the time in their file names
};

struct Result {
    QString pdf;                     // the final PDF
    QString folder;                  // the room folder
    int photoCount = 0;              // distinct photos placed in "사진" (copied or found identical there)
    int fileCount = 0;               // the same for "파일"
    int unmatchedCount = 0;          // attachment messages that took part and got no file
    bool hasAttachmentLinks = false; // at least one file link went into the PDF
};

struct Destination {
    QString path;
    bool reused = false; // an identical copy of the source is already there
};

// The points of `save` between a check and the work that relies on it. Another program may change the room
// folder at any of them; tests do so through the observer.
enum class Step {
    roomOpened,       // the room folder is open, "첨부" not yet looked at
    candidatesListed, // "첨부" is listed, nothing copied yet
    transcriptCopied, // the transcript copy is placed
    photosCopied,     // the photo copies are placed
    filesCopied,      // the file copies are placed
    pdfWritten,       // the PDF is written in the temporary folder, not yet moved
};
using StepObserver = std::function<void(Step)>;

// Makes the PDF of `transcript` (read from `source`) in its room folder below `exportFolder`. `myName` goes
// to the renderer unchanged. On failure every copy this export made is removed again and no PDF is placed.
// Every write and delete goes through the folders opened on the way, so a folder swapped for a link later
// changes nothing outside the room. Temporary folders of earlier exports that no running export holds are
// removed. Throws TranscriptError::unsafeExportFolder, TranscriptError::writeFailed or FileSystemError; once
// `cancel` fires (checked between files, between entries of the PDF and before the PDF takes its name),
// Cancelled, with everything undone as for a failure.
Result save(const ChatTranscript& transcript, const std::optional<QString>& myName, const QString& source,
            const QString& exportFolder, const Options& options, const CancelToken& cancel = {});
// `save`, telling `observe` each step as it is reached.
Result saveObserved(const ChatTranscript& transcript, const std::optional<QString>& myName,
                    const QString& source, const QString& exportFolder, const Options& options,
                    const StepObserver& observe, const CancelToken& cancel = {});

// The file a relative link of the PDF ("파일/<name>", percent-encoded as poppler hands it back) points to,
// beside the PDF at `pdf`; nothing for any other link, a link that leaves "파일", or a file that is not a
// regular file or is reached through a symbolic link.
std::optional<QString> resolveAttachmentLink(const QUrl& link, const QString& pdf);

// The free-name rule: `name` in `folder`, else "stem 2.ext", "stem 3.ext" …, stopping at the first free
// name or at a regular file whose contents equal `reusing`. Only looks; creates nothing. Names are shortened
// to fit the file system; a name that cannot be probed (no permission) throws FileSystemError.
Destination archiveDestination(const QString& folder, const QString& name,
                               const std::optional<QString>& reusing);

// Copies `files` into `folder` (created when needed) in code-point order of their names, each under its
// free name or onto an identical file already there. Every copy made is appended to `added` at once.
// Returns source file to placed file. Throws TranscriptError::unsafeExportFolder or FileSystemError.
QHash<QString, QString> archive(const QStringList& files, const QString& folder, QStringList& added);

// Creates `folder` with its parents; refuses (unsafeExportFolder) a folder whose path goes through a
// symbolic link, before and after creating it. Throws FileSystemError.
void prepareDirectory(const QString& folder);

// Removes the temporary folders that exports cut off by the end of the process (a quit while exporting, a
// crash) left in the room folders below `exportFolder`, and the copies those exports had made (the
// transcript, photos and files) that are still exactly as they made them. Only real folders named by the
// temporary prefix and a UUID that no running export holds go; nothing reached through a symbolic link is
// touched. Returns how many folders were removed.
int removeAbandonedTemporaries(const QString& exportFolder);

// A regular file that is not a symbolic link.
bool readableFile(const QString& path);

} // namespace ChatExport
