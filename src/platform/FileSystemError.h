#pragma once

#include "platform/QuillaryError.h"

#include <QString>

// A failed file-system operation. It passes through every layer unchanged. A person reads which of their
// files could not be read or saved, in Korean, and the system's own reason for the error code (ENOSPC: "No
// space left on device", in the language the C library has for the user's locale); `what()` keeps the
// operation and the whole path in the system's words, for whoever debugs it.
class FileSystemError : public QuillaryError {
public:
    // What the person was doing with the file, as their message tells it.
    enum class Attempt { read, save, openFolder, createFolder, move, remove, reach };

    // The sentences, "%1" the file as the person knows it.
    static inline const QString readText = QStringLiteral("%1 파일을 읽을 수 없어요.");
    static inline const QString saveText = QStringLiteral("%1 파일을 저장할 수 없어요.");
    static inline const QString openFolderText = QStringLiteral("%1 폴더를 열 수 없어요.");
    static inline const QString createFolderText = QStringLiteral("%1 폴더를 만들 수 없어요.");
    static inline const QString moveText = QStringLiteral("%1 항목을 옮길 수 없어요.");
    static inline const QString removeText = QStringLiteral("%1 항목을 지울 수 없어요.");
    static inline const QString reachText = QStringLiteral("%1에 접근할 수 없어요.");
    // The file by its name and its folder's, and the system's reason after the sentence.
    static inline const QString fileInFolder = QStringLiteral("“%1” 폴더의 “%2”");
    static inline const QString fileAlone = QStringLiteral("“%1”");
    static inline const QString sentenceWithReason = QStringLiteral("%1 (%2)");

    // `reason` empty: the system's text for `errorCode`.
    FileSystemError(QString operation, QString path, int errorCode, QString reason = {});
    static FileSystemError fromErrno(const QString& operation, const QString& path, int errorCode);
    // The system's own text for an error code, in the language the C library has for the user's locale.
    static QString systemReason(int errorCode);
    // What an operation ("write", "open folder", …) was doing, as a person's message tells it.
    static Attempt attemptOf(const QString& operation);

    // The same failure told to the person as `attempt` on `file`, the file they will look for: a PDF by the
    // name it would have had in its room folder rather than the temporary file it was written as. The
    // operation, the path and the code stay as they were.
    FileSystemError about(const QString& file, Attempt attempt) const;

    const QString& operation() const { return op; }
    const QString& path() const { return filePath; }
    int errorCode() const { return code; }
    const QString& reason() const { return why; }
    // The file the person's message names, and what it says was done with it.
    const QString& shownFile() const { return shown; }
    Attempt attempt() const { return act; }

    void raise() const override { throw *this; }
    FileSystemError* clone() const override { return new FileSystemError(*this); }

private:
    FileSystemError(QString operation, QString path, int errorCode, QString reason, QString shownFile,
                    Attempt attempt);

    QString op;
    QString filePath;
    int code;
    QString why;
    QString shown;
    Attempt act;
};
