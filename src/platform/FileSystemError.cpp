#include "platform/FileSystemError.h"

#include <cerrno>
#include <cstring>

namespace {

QString describe(const QString& reason, const QString& path, const QString& operation) {
    return QStringLiteral("%1: %2 (%3)").arg(reason, path, operation);
}

} // namespace

FileSystemError::FileSystemError(QString operation, QString path, int errorCode, QString reason)
    : QuillaryError(
          describe(reason.isEmpty() ? systemReason(errorCode ? errorCode : EIO) : reason, path, operation)),
      op(std::move(operation)), filePath(std::move(path)), code(errorCode ? errorCode : EIO),
      why(reason.isEmpty() ? systemReason(code) : std::move(reason)) {}

QString FileSystemError::systemReason(int errorCode) {
    // strerror_r, as errors are described on worker threads too (the GNU form returns the text).
    char buffer[256];
    return QString::fromLocal8Bit(::strerror_r(errorCode, buffer, sizeof buffer));
}

FileSystemError FileSystemError::fromErrno(const QString& operation, const QString& path, int errorCode) {
    return FileSystemError(operation, path, errorCode);
}
