#pragma once

#include <QMetaType>
#include <QString>
#include <QUrl>

#include <optional>

namespace upd {

// One release of the update feed: an <item> of the appcast.
struct FeedItem {
    // The dotted version that orders releases ("1.4.2").
    QString versionString;
    // The version meant for users; the feed's short version, else the version.
    QString displayVersionString;
    // The release notes written into the feed (HTML or plain text).
    std::optional<QString> itemDescription;
    std::optional<QUrl> releaseNotesURL;
    std::optional<QUrl> fullReleaseNotesURL;
    // The release page (<link>).
    std::optional<QUrl> infoURL;

    bool operator==(const FeedItem&) const = default;
};

} // namespace upd

Q_DECLARE_METATYPE(upd::FeedItem)
