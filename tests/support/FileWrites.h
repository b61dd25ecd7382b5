#pragma once

// The writes of one file as the file system sees them, for the tests and the benchmark of the settings file.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/inotify.h>
#include <unistd.h>

namespace fixtures {

// Counts the writes of the file at `path` from now on. The settings file is written as a whole new file
// renamed into place: a write is a rename onto the name. The renames from the new files' names are watched
// too, though not counted: the kernel merges an event into the one before it while both are unread and alike.
class FileWrites {
public:
    explicit FileWrites(const QString& path) : name(QFileInfo(path).fileName().toUtf8()) {
        fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(fd, QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                            IN_MOVED_FROM | IN_MOVED_TO);
    }
    ~FileWrites() { ::close(fd); }
    FileWrites(const FileWrites&) = delete;
    FileWrites& operator=(const FileWrites&) = delete;

    // The writes since the last call.
    int take() {
        alignas(inotify_event) char buffer[64 * 1024];
        int writes = 0;
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0)
                return writes;
            for (const char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if ((event->mask & IN_MOVED_TO) && event->len && name == event->name)
                    ++writes;
                at += sizeof(inotify_event) + event->len;
            }
        }
    }

private:
    QByteArray name;
    int fd = -1;
};

} // namespace fixtures
