#pragma once

#include <QString>

#include <exception>

// The text a person reads for a failure: the message of our own errors, which share one base (the fixed
// message of a transcript or automation error; for a file-system error the person's file and the system's
// reason), the library's text of any other exception, else `fallback`.
QString errorMessage(const std::exception_ptr& error, const QString& fallback);

// The same for a failure of the messenger automation, whose fallback is the messenger's interaction failure.
QString automationErrorMessage(const std::exception_ptr& error);
