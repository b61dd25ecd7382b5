#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace fsx {

// An opened folder. Everything done through it (probes, creating, copying into, renaming, removing) is
// relative to the folder that was opened, so another program that swaps a folder on the way for a link after
// it was opened cannot send a write or a delete anywhere else. Children are opened without following links.
// Failures throw FileSystemError with the system's error code.
class DirHandle {
public:
    enum class Kind { none, file, directory, link, other };

    DirHandle() = default;
    ~DirHandle();
    DirHandle(DirHandle&& other) noexcept;
    DirHandle& operator=(DirHandle&& other) noexcept;
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;

    // Opens an existing folder by path; links in `path` are followed (the callers pass resolved roots).
    static DirHandle open(const QString& path);

    bool isOpen() const { return descriptor >= 0; }
    int fd() const { return descriptor; }
    // The path the folder was opened under, for messages.
    const QString& path() const { return folderPath; }
    // A path that reaches this very folder whatever happens to its name ("/proc/self/fd/N"), for code that
    // can only take a path.
    QString pinnedPath() const;
    QString pathOf(const QString& name) const;

    // What stands at `name` (links not followed); only "no such entry" is none, any other failure throws.
    Kind kind(const QString& name) const;
    // The child folder `name`; a link there fails with ELOOP, a file with ENOTDIR.
    DirHandle child(const QString& name) const;
    // The child folder `name`, created first when missing.
    DirHandle makeChild(const QString& name) const;
    // Creates the folder `name` (fails when anything stands there).
    void makeFolder(const QString& name, unsigned mode = 0777) const;

    // The names of the entries that do not begin with "." (listing order).
    QStringList visibleNames() const;
    // All entry names but "." and "..".
    QStringList allNames() const;

    // Opens the regular file `name` for reading; a link, a folder or a device fails (ELOOP, EISDIR, EINVAL).
    int openFile(const QString& name) const;
    // Whether `copyFrom` returns only once the copy and its name are on disk. A copy whose original goes next
    // (a move to another file system) must be: after a power cut the original is gone, and an unsynced copy
    // may be empty or missing.
    enum class Sync { no, yes };
    // Creates `name` (never replacing anything) and copies the open file `from` into it; a partial copy, or
    // one that could not be synced, is removed again.
    void copyFrom(int from, const QString& name, Sync sync = Sync::no) const;
    // Writes `data` to a new file `name` (never replacing anything) with `mode` less the umask.
    void writeNew(const QString& name, const QByteArray& data, unsigned mode = 0666) const;
    // Renames `name` to `toName` in `to` without ever replacing an entry there (EEXIST).
    void moveTo(const QString& name, const DirHandle& to, const QString& toName) const;
    // Renames `name` over `toName` in this folder, replacing it (an atomic replace of our own file).
    void replace(const QString& name, const QString& toName) const;
    // Removes the file or link `name`.
    void remove(const QString& name) const;
    // Removes the folder `name` and everything in it, without following any link inside; what goes meanwhile
    // by other hands is skipped. `listed` (a test seam) gets the path of each folder once its names are read.
    void removeTree(const QString& name, const std::function<void(const QString&)>& listed = {}) const;
    // The longest file name the folder's file system takes, in bytes.
    qsizetype nameMax() const;

    // Takes an exclusive advisory lock on the folder (flock), without waiting; false when another open
    // description holds it. Released when this handle is closed or the process ends.
    bool tryLock() const;
    // Takes a shared or exclusive lock, waiting for it.
    void lock(bool exclusive) const;
    void unlock() const;

private:
    DirHandle(int fd, QString path) : descriptor(fd), folderPath(std::move(path)) {}
    int descriptor = -1;
    QString folderPath;
};

} // namespace fsx
