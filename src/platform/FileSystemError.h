#pragma once

#include "platform/QuillaryError.h"

#include <QString>

// A failed file-system operation. It passes through every layer unchanged; its message gives the system's
// own reason for the error code (ENOSPC: "No space left on device"), the path and the operation.
class FileSystemError : public QuillaryError {
public:
    // `reason` empty: the system's text for `errorCode`.
    FileSystemError(QString operation, QString path, int errorCode, QString reason = {});
    static FileSystemError fromErrno(const QString& operation, const QString& path, int errorCode);
    // The system's own text for an error code, in the language the C library has for the user's locale.
    static QString systemReason(int errorCode);

    const QString& operation() const { return op; }
    const QString& path() const { return filePath; }
    int errorCode() const { return code; }
    const QString& reason() const { return why; }

    void raise() const override { throw *this; }
    FileSystemError* clone() const override { return new FileSystemError(*this); }

private:
    QString op;
    QString filePath;
    int code;
    QString why;
};
