#pragma once

#include <QByteArray>
#include <QString>

// A file's new content put in its place whole or not at all. The content goes into a new file in the file's
// folder (the folders down to it made first, as QSettings makes them), every byte of it checked, synced to
// disk and closed; only then is it renamed over the file, and the folder synced. Until the rename the file
// stays byte for byte as it was, and a replacement that fails or is dropped leaves nothing behind. A file
// that is a link is replaced where the link leads, as QSaveFile replaces it; an existing file keeps its
// permissions, and one the user cannot write is not replaced.
class FileReplacement {
public:
    explicit FileReplacement(const QString& path);
    // Removes the new file unless it was put in place.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Writes `bytes` into the new file; false when a step fails (`error()`).
    bool write(const QByteArray& bytes);
    // Puts what `write` wrote in the file's place; false when a step fails (`error()`). A folder that
    // cannot be synced after the rename fails too, though the file then holds the new content.
    bool commit();

    // The file replaced: the path given, or where the link at it leads.
    QString target() const { return targetPath; }
    // The system's error code of the step that failed.
    int error() const { return code; }

private:
    bool fail(int errorCode);
    void dropNewFile();

    QString targetPath;
    QString folder;
    // The new file while it is open, and its name once it has one.
    int fd = -1;
    QByteArray newName;
    int code = 0;
};
