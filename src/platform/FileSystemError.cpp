#include "platform/FileSystemError.h"

#include <cstring>

FileSystemError::FileSystemError(QString operation, QString path, int errorCode, QString reason)
    : op(std::move(operation)), filePath(std::move(path)), code(errorCode), why(std::move(reason)) {
    utf8 = localizedDescription().toUtf8();
}

FileSystemError FileSystemError::fromErrno(const QString& operation, const QString& path, int errorCode) {
    return FileSystemError(operation, path, errorCode, QString::fromLocal8Bit(std::strerror(errorCode)));
}

QString FileSystemError::localizedDescription() const {
    return QStringLiteral("%1: %2 (%3)").arg(why, filePath, op);
}
