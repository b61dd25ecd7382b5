#pragma once

#include "core/TranscriptFile.h"

#include <QByteArrayView>
#include <QString>

// The bytes of a transcript file as text: its encoding, where its characters and lines end in raw bytes, and
// their decoding, strict as the reader wants it.
namespace transcriptDecoding {

enum class Encoding { utf8, utf16LE, utf16BE };

// The bytes decoded into `out`, which holds at least `bytes.size()` units; -1 when they do not decode.
qsizetype decodeInto(QByteArrayView bytes, Encoding encoding, char16_t* out);

// Decodes `bytes` onto the end of `to`. Throws TranscriptError (encoding).
void appendDecoded(QString& to, QByteArrayView bytes, Encoding encoding);

// The length of the longest start of `b` that ends on a character boundary (what a read cut off is left out).
qsizetype wholeCharacters(QByteArrayView b, Encoding encoding);

// Just after the last line end of `b` that surely ends its line, or 0. A CR at the very end may yet be
// followed by its LF, so it counts only at the end of the file.
qsizetype afterLastLineEnd(QByteArrayView b, Encoding encoding, bool atEnd);

// Just after the first line end of `b` (a CR LF counts as one), or -1 when none surely ends there.
qsizetype afterFirstLineEnd(QByteArrayView b, Encoding encoding, bool atEnd);

// Whether everything from `offset` to the end of the file decodes, after the undecoded `pending` bytes.
bool restDecodes(const TranscriptFile& file, QByteArrayView pending, qint64 offset, Encoding encoding);

// The text of `bytes` bytes of the file from `from`, which begin and end on a character boundary.
QString decodeRange(const TranscriptFile& file, qint64 from, qint64 bytes, Encoding encoding);

} // namespace transcriptDecoding
