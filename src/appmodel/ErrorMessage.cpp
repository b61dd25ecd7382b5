/*
 * Turns a captured exception into display text by rethrowing it and letting the first matching
 * catch choose the source.
 */
#include "appmodel/ErrorMessage.h"

#include "automation/KakaoError.h"
#include "platform/QuillaryError.h"

QString errorMessage(const std::exception_ptr& error, const QString& fallback) {
    try {
        // The pointer must hold an exception: rethrowing null is undefined.
        std::rethrow_exception(error);
    } catch (const QuillaryError& e) {
        return e.localizedDescription();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return fallback;
    }
}

QString automationErrorMessage(const std::exception_ptr& error) {
    return errorMessage(error, KakaoError::message(KakaoError::Kind::interactionFailed));
}
