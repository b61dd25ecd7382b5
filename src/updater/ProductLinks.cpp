/*
 * Joins addresses set by the build with fixed paths and the caller's slug. Parsing is strict, so
 * malformed text is refused instead of repaired: the optional results are then empty, and the
 * plain ones are an invalid QUrl that the caller has to test.
 */
#include "updater/ProductLinks.h"

namespace ProductLinks {

namespace {
const QString appPath = QStringLiteral("/app/");
const QString mailScheme = QStringLiteral("mailto:");
const QString pullsPath = QStringLiteral("/pulls");
const QString releasesPath = QStringLiteral("/releases");

std::optional<QUrl> parsed(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    // Text without a scheme can still be a valid relative URL, so the scheme is tested separately.
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}
} // namespace

QUrl otherApps() {
    return QUrl(QStringLiteral(QUILLARY_WEBSITE_URL) + appPath, QUrl::StrictMode);
}

std::optional<QUrl> appPage(const QString& slug) {
    return parsed(QStringLiteral(QUILLARY_WEBSITE_URL) + appPath + slug + QLatin1Char('/'));
}

std::optional<QUrl> contact() {
    return parsed(mailScheme + QStringLiteral(QUILLARY_CONTACT_MAIL));
}

QUrl repository(const QString& slug) {
    // No separator is inserted, so the host setting must end with a slash.
    return QUrl(QStringLiteral(QUILLARY_SOURCE_HOST_URL) + slug, QUrl::StrictMode);
}

QUrl pullRequests(const QString& slug) {
    return QUrl(QStringLiteral(QUILLARY_SOURCE_HOST_URL) + slug + pullsPath, QUrl::StrictMode);
}

QUrl releaseHistory(const QString& slug) {
    return QUrl(QStringLiteral(QUILLARY_SOURCE_HOST_URL) + slug + releasesPath, QUrl::StrictMode);
}

QString sourceHostName() {
    return QStringLiteral(QUILLARY_SOURCE_HOST_NAME);
}

// Gives the host without scheme, port or path.
QString releaseNotesHost() {
    return QUrl(QStringLiteral(QUILLARY_WEBSITE_URL)).host();
}

QUrl updateFeed() {
    return QUrl(QStringLiteral(QUILLARY_FEED_URL), QUrl::StrictMode);
}

} // namespace ProductLinks
