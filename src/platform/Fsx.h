#pragma once

#include <QString>
#include <QStringList>

// The file rules the application relies on: link-aware existence, link checks below a root, free names and
// moves that never replace an existing entry. Paths are absolute; results are cleaned paths.
namespace fsx {

// `path` with links resolved in its longest existing prefix and the rest appended (also for paths that do
// not exist yet).
QString resolveExisting(const QString& path);

// True when some component of `path` below `root` (root itself excluded) is a symbolic link, a dangling
// one included, or when `path` does not lie below `root`. Components that do not exist end the walk.
bool hasSymlinkBelow(const QString& root, const QString& path);

// True when any directory entry stands at `path`: a file, a folder, or a link even when dangling.
bool isOccupied(const QString& path);

// True for a regular file that is not a symbolic link.
bool isRegularFile(const QString& path);

// True for a folder that is not a symbolic link.
bool isRealDirectory(const QString& path);

// The copy name with number `n` (n >= 2): "stem n.ext" ("archive.tar.gz", 2 gives "archive.tar 2.gz").
QString numberedCopyName(const QString& fileName, int n);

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
