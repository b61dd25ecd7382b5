#pragma once

#include <QString>

struct stat;

// A transcript file open for reading. Only regular files are read (a link counts as what it names), and only
// as far as the size the file had when it was opened: a device or a pipe behind a link, or a file that
// another program keeps writing, cannot make a read endless.
class TranscriptFile {
public:
    // The bytes of one read: small enough that a piece's text is still cached when it is read.
    static constexpr qsizetype chunkBytes = 1 << 18;

    // Throws FileSystemError when the path is no regular file or cannot be opened.
    explicit TranscriptFile(const QString& path);
    ~TranscriptFile();
    TranscriptFile(const TranscriptFile&) = delete;
    TranscriptFile& operator=(const TranscriptFile&) = delete;

    qint64 size() const { return bytes; }

    // Up to `n` bytes from `offset` into `to`; fewer only where the file ends, which is sooner when it
    // shrank.
    qsizetype read(qint64 offset, char* to, qsizetype n) const;

    [[noreturn]] void fail(int code) const;

private:
    QString path;
    int fd = -1;
    qint64 bytes = 0;

    void refuseUnlessRegular(const struct stat& st) const;
};
