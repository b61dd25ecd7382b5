#pragma once

#include "core/ChatTranscript.h"
#include "platform/Cancel.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Draws one conversation as a chat-style PDF: a header with the room title on every page, day pills,
// notices, the others' messages in white bubbles on the left with name and avatar, the user's own in
// yellow bubbles on the right, photos framed at their messages, attachment tiles with an optional file
// link, a closing section for photos of no message, and a footer with the page number.
namespace ChatPDF {

// The application's name: the document's creator and the footer text.
inline const QString applicationName = QStringLiteral("Quillary");
// The heading of the closing section that holds the photos of no message.
inline const QString additionalPhotosHeading = QStringLiteral("첨부 사진");
// Appended to the label of an attachment whose bubble links to its file.
inline const QString openSuffix = QStringLiteral(" 열기");

// Page size in points.
inline constexpr double pageWidth = 420;
inline constexpr double pageHeight = 720;

// Writes the PDF of `transcript` to `path`. A message is the user's own when `myName` is given and equal
// to its sender. `photos` maps the index of a message entry to the photo files drawn in place of its
// bubble (in order); `additionalPhotos` go to the closing section; `fileLinks` maps the index of a message
// entry to the link its bubble carries. The file appears only when complete: it is streamed to a temporary
// file beside `path` and renamed into place, replacing any file there.
// Throws TranscriptError::writeFailed (fonts missing, drawing failed, nothing written) or the FileSystemError
// of the write; Cancelled once `cancel` fires, checked between entries, on every page of a long one and while
// the file is written out, with nothing placed at `path`.
void write(const ChatTranscript& transcript, const std::optional<QString>& myName, const QString& path,
           const QHash<int, QStringList>& photos, const QStringList& additionalPhotos,
           const QHash<int, QUrl>& fileLinks, const CancelToken& cancel = {});

// Loads fontconfig's configuration and the document faces ahead of the first document, so that it starts at
// once; false when the faces are missing. Any thread.
bool prepareFonts();

} // namespace ChatPDF
