/*
 * Opens a regular file once and serves reads at given offsets, bounded by the size taken at
 * opening. The constructor checks the path before opening and the descriptor after it, and each
 * failure leaves as a FileSystemError through fail().
 */
#include "core/TranscriptFile.h"

#include "platform/FileSystemError.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TranscriptFile::TranscriptFile(const QString& path) : path(path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // Looked at before it is opened, since opening a device can already do something.
    if (::stat(name.constData(), &st) != 0)
        fail(errno);
    refuseUnlessRegular(st);
    // Non-blocking, so that a pipe swapped in after the look cannot stall the open.
    fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        fail(errno);
    if (::fstat(fd, &st) != 0) {
        // Saved first, since close may overwrite errno.
        const int code = errno;
        ::close(fd);
        fail(code);
    }
    // The destructor does not run when a constructor throws, so the descriptor is closed by hand
    // before the refusal.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        refuseUnlessRegular(st);
    }
    bytes = st.st_size;
}

TranscriptFile::~TranscriptFile() {
    ::close(fd);
}

qsizetype TranscriptFile::read(qint64 offset, char* to, qsizetype n) const {
    // Clamps to the recorded size: with 100 bytes, a request for 20 at offset 90 becomes 10, and
    // one past the end becomes 0.
    n = qsizetype(std::max<qint64>(0, std::min<qint64>(n, bytes - offset)));
    qsizetype done = 0;
    while (done < n) {
        // pread takes its own offset and leaves the descriptor's position alone, so reads may come
        // in any order.
        const ssize_t got = ::pread(fd, to + done, size_t(n - done), off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

void TranscriptFile::fail(int code) const {
    throw FileSystemError::fromErrno(QStringLiteral("read"), path, code);
}

void TranscriptFile::refuseUnlessRegular(const struct stat& st) const {
    if (S_ISDIR(st.st_mode))
        fail(EISDIR);
    if (!S_ISREG(st.st_mode))
        fail(EINVAL);
}
