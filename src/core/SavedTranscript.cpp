/*
 * Builds the sorted list of saved transcripts for one folder. Each visible name passes a chain of
 * tests, cheapest first: extension, regular file, readable prefix, decodable text, usable title. A
 * file that fails one is skipped without ending the listing. The file name, when it parses,
 * supplies the time and sequence; otherwise the file's own times do. Sorting comes last, over what
 * was kept.
 */
#include "core/SavedTranscript.h"

#include "core/ChatTranscript.h"
#include "core/TranscriptFilename.h"
#include "platform/FileSystemError.h"
#include "platform/Fsx.h"
#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Up to `limit` leading bytes of a regular file that is not a link; nothing when it cannot be read.
std::optional<QByteArray> readPrefix(const QString& path, qsizetype limit) {
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps a named pipe without a writer
    // from stalling it.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes(limit, Qt::Uninitialized);
    qsizetype got = 0;
    bool failed = false;
    struct stat st {};
    // Tests the opened descriptor, not the path, so the answer holds for the very file read below
    // even if the name was replaced since the caller looked.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        failed = true;
    while (!failed && got < limit) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(limit - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failed = true;
        } else if (n == 0) {
            break;
        } else {
            got += n;
        }
    }
    ::close(fd); // a failure to close changes nothing that was read
    if (failed)
        return std::nullopt;
    // A file shorter than the limit ends the loop early; the uninitialized rest of the buffer must
    // not reach the caller.
    bytes.truncate(got);
    return bytes;
}

// A strict ordering, as std::sort requires: time, then title, then sequence, then file name. With
// equal time and title, sequence 3 comes before 2, and 2 before an unnumbered file, which has 1.
bool newerFirst(const SavedTranscript& a, const SavedTranscript& b) {
    if (a.savedAt != b.savedAt) {
        // An absent date is the most distant past.
        if (!a.savedAt || !b.savedAt)
            return a.savedAt.has_value();
        return *a.savedAt > *b.savedAt;
    }
    if (const int c = text::codePointCompare(a.title, b.title); c != 0)
        return c < 0;
    if (a.sequence != b.sequence)
        return a.sequence > b.sequence;
    return text::codePointLess(a.path.section(QLatin1Char('/'), -1), b.path.section(QLatin1Char('/'), -1));
}

} // namespace

QList<SavedTranscript> SavedTranscript::list(const QString& folder, const CancelToken& token) {
    const QString dir = QDir::cleanPath(folder);
    QList<SavedTranscript> out;
    for (const QString& name : fsx::visibleNames(dir)) {
        if (fsx::pathExtension(name).toLower() != TranscriptFilename::extension)
            continue;
        token.check();
        const QString path = dir + QLatin1Char('/') + name;
        if (!fsx::isRegularFile(path))
            continue;
        const QFileInfo info(path);
        const auto bytes = readPrefix(path, prefixBytes);
        if (!bytes)
            continue;
        const auto text = ChatTranscript::decode(*bytes, true);
        if (!text)
            continue;
        const QString stem = fsx::deletingPathExtension(name);
        const auto parsed = TranscriptFilename::fromStem(stem);
        // The title part of a parsed name, or else the whole stem, is what the preview has to fall
        // back on.
        const auto title = ChatTranscript::previewTitle(*text, parsed ? parsed->title : stem);
        if (!title)
            continue;
        SavedTranscript t;
        t.path = path;
        t.title = *title;
        if (parsed) {
            t.exportStem = parsed->title;
            t.savedAt = parsed->date;
            t.sequence = parsed->sequence;
        } else if (const QDateTime born = info.birthTime(); born.isValid()) {
            t.savedAt = born;
        } else if (const QDateTime modified = info.lastModified(); modified.isValid()) {
            t.savedAt = modified;
        }
        out.append(std::move(t));
    }
    std::sort(out.begin(), out.end(), newerFirst);
    return out;
}
