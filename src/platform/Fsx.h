#pragma once

#include "platform/DirHandle.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// The file rules the application relies on: link-aware existence, link checks below a root, free names and
// moves that never replace an existing entry. Paths are absolute; results are cleaned paths.
namespace fsx {

// `path` with links resolved in its longest existing prefix and the rest appended (also for paths that do
// not exist yet).
QString resolveExisting(const QString& path);

// True when some component of `path` below `root` (root itself excluded) is a symbolic link, a dangling
// one included, or when `path` does not lie below `root`. Components that do not exist end the walk.
bool hasSymlinkBelow(const QString& root, const QString& path);

// True when any directory entry stands at `path`: a file, a folder, or a link even when dangling. Only
// "no such entry" means free: any other failure (no permission, a name too long) throws FileSystemError.
bool isOccupied(const QString& path);

// True for a regular file that is not a symbolic link.
bool isRegularFile(const QString& path);

// True for a folder that is not a symbolic link.
bool isRealDirectory(const QString& path);

// A small file read whole (`readSmallFile`).
struct SmallFile {
    enum class State {
        read,      // `bytes` hold the file
        missing,   // nothing stands at the path (or a part of it is no folder)
        notAFile,  // a folder, pipe, device or socket stands there (links followed)
        tooLarge,  // the file holds more than the bound, or grew past it while read
        unreadable // it could not be opened or read (no permission, an input/output error)
    };
    State state = State::missing;
    QByteArray bytes;
};
// Reads the regular file at `path` (a link counts as what it names) when it holds at most `maxBytes` bytes.
// Nothing else is opened in a way that can wait, and nothing past the bound is read.
SmallFile readSmallFile(const QString& path, qint64 maxBytes);

// The longest file name most file systems take, in bytes.
inline constexpr qsizetype defaultNameMax = 255;

// The copy name with number `n` (n >= 2): "stem n.ext" ("archive.tar.gz", 2 gives "archive.tar 2.gz"). A
// name that would pass `maxBytes` (UTF-8) has its stem shortened on a character boundary.
QString numberedCopyName(const QString& fileName, qint64 n, qsizetype maxBytes = defaultNameMax);
// `fileName` itself, shortened the same way when it passes `maxBytes`.
QString fittedName(const QString& fileName, qsizetype maxBytes = defaultNameMax);

struct FreeName {
    QString name;
    bool reused = false; // `identical` accepted the regular file already there
};
// The free-name rule inside an opened folder: `fileName`, then "stem 2.ext", "stem 3.ext" …, stopping at the
// first name nothing stands at, or at a regular file that `identical` (when given) accepts. Names are fitted
// to the folder's file system; a probe that fails for any reason other than "no such entry" throws.
FreeName freeCopyName(const DirHandle& folder, const QString& fileName,
                      const std::function<bool(const QString& name)>& identical = {});

// Opens the folder at `path` (relative paths from the working folder): the part above its last `levels`
// components with links resolved, then each of those levels without following a link (ELOOP), creating
// missing ones when `create` is set. Throws FileSystemError.
DirHandle openBelowResolved(const QString& path, qsizetype levels, bool create);

// The first free path in `folder` for `fileName`: the name itself, then "stem 2.ext", "stem 3.ext" …
QString freeCopyPath(const QString& folder, const QString& fileName);

// Moves `from` to `to` without ever replacing an entry at `to` (atomic rename on one file system, copy
// then remove across file systems). Throws FileSystemError; EEXIST when `to` is taken.
void moveNoReplace(const QString& from, const QString& to);

// A file name's extension: the text after its last ".", none for a leading or final dot ("a.b.txt": "txt").
QString pathExtension(const QString& fileName);
// A file name without its extension ("a.b.txt": "a.b"; ".profile" stays as it is).
QString deletingPathExtension(const QString& fileName);

// The names of the entries directly in `folder` that are not hidden (no leading "."), in the order the
// system lists them. Throws FileSystemError when the folder cannot be listed.
QStringList visibleNames(const QString& folder);
// True when the file type that the name's extension gives is a raster image (image/*, not SVG).
bool isPhotoFileName(const QString& fileName);

} // namespace fsx
