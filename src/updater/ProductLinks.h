#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The maker's addresses: its web site, its contact mail and the source-code host. All are settings of the
// build; only the paths appended here are fixed.
namespace ProductLinks {
// The maker's other applications: the web site with "/app/".
QUrl otherApps();
// The application's page: the web site, "/app/", the slug and "/"; none when it does not parse.
std::optional<QUrl> appPage(const QString& slug);
// "mailto:" and the maker's contact address; none when it does not parse.
std::optional<QUrl> contact();
// The application's repository: the source-code host's organisation address and the slug.
QUrl repository(const QString& slug);
// The repository's pull requests.
QUrl pullRequests(const QString& slug);
// The list of the application's releases on the source-code host.
QUrl releaseHistory(const QString& slug);
// The source-code host's service name.
QString sourceHostName();
// The host that serves release-notes pages: the web site's.
QString releaseNotesHost();
// The update feed.
QUrl updateFeed();
} // namespace ProductLinks
