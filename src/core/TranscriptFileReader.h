#pragma once

#include "core/IncrementalTranscriptReader.h"
#include "core/TranscriptDecoding.h"
#include "core/TranscriptFile.h"

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

// Reads a transcript file a piece at a time, so that the whole text is never in memory at once. Pieces end
// after a line end, so no character spans two of them and each decodes strictly on its own. A line longer
// than a read is gathered as text (not as bytes) and read as a piece of its own, which the reader may keep.
// Such a line that can only be a notice before the first message is decoded (which checks it) but not kept:
// the file keeps it, and it is read again only if a message comes. A large file of anything but messages (a
// sparse file of zeros, say) thus ends in "no messages" without being held.
class TranscriptFileReader {
public:
    // Opens the file; `title` as `ChatTranscript::read` takes it. Throws FileSystemError.
    TranscriptFileReader(const QString& path, const std::optional<QString>& title);
    TranscriptFileReader(const TranscriptFileReader&) = delete;
    TranscriptFileReader& operator=(const TranscriptFileReader&) = delete;

    // Reads the file once. Throws FileSystemError, TranscriptError.
    ChatTranscript read();

private:
    using Encoding = transcriptDecoding::Encoding;
    enum class LongLine { continues, ended, endedFile };

    const TranscriptFile file;
    IncrementalTranscriptReader reader;
    Encoding encoding = Encoding::utf8;
    // Read, not yet decoded: the start of an unfinished line, then what was just read.
    std::vector<char> rawBytes;
    qsizetype rawSize = 0;
    QString buffer; // one buffer for every piece, so no piece costs a fresh allocation
    QString longLine;
    bool inLongLine = false;
    bool first = true;
    qint64 offset = 0;
    bool skimming = false;  // the long line is being decoded, not kept
    bool skimFirst = false; // it is the file's first line
    qint64 skimStart = 0;   // where it starts in the file
    char16_t skimMark = 0;  // its last character that is neither blank nor a byte-order mark

    QByteArrayView raw() const { return QByteArrayView(rawBytes.data(), rawSize); }
    void consume(qsizetype n);
    // `after` are the bytes read past the piece.
    void feed(QStringView piece, bool last, QString* owner, QByteArrayView after);
    // A long line read on: whether it goes on, ended, or ended with the file.
    LongLine continueLongLine(bool atEnd);
    // No line end in a whole read: a long line, gathered as text.
    void startLongLine();
    // A line left in the file, read again: its text, trimmed as a notice.
    QString reread(qint64 from, qint64 bytes) const;
};
