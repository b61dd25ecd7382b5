#pragma once

#include <QString>

#include <exception>

// The text a person reads for a failure: the fixed message of our own errors (transcript, automation and
// file-system errors share one base), the library's text of any other exception, else `fallback`.
QString errorMessage(const std::exception_ptr& error, const QString& fallback);

// The same for a failure of the messenger automation, whose fallback is the messenger's interaction failure.
QString automationErrorMessage(const std::exception_ptr& error);
