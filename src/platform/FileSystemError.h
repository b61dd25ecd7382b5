#pragma once

#include <QException>
#include <QString>

// A failed file-system operation. It passes through every layer unchanged, so callers can show the OS's
// own reason next to the path.
class FileSystemError : public QException {
public:
    FileSystemError(QString operation, QString path, int errorCode, QString reason);
    // Builds the error from errno (or from a Qt file error text when errno says nothing).
    static FileSystemError fromErrno(const QString& operation, const QString& path, int errorCode);

    const QString& operation() const { return op; }
    const QString& path() const { return filePath; }
    int errorCode() const { return code; }
    const QString& reason() const { return why; }

    QString localizedDescription() const;
    const char* what() const noexcept override { return utf8.constData(); }
    void raise() const override { throw *this; }
    FileSystemError* clone() const override { return new FileSystemError(*this); }

private:
    QString op;
    QString filePath;
    int code;
    QString why;
    QByteArray utf8;
};
