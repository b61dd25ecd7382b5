// The update feed parser: any document either reads as items that can be ordered, or is refused; never a
// crash, however deep or malformed.
#include "FuzzSupport.h"

#include "updater/Appcast.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::optional<QList<upd::FeedItem>> items = upd::Appcast::parse(fuzz::bytes(data, size));
    if (!items)
        return 0;
    for (const upd::FeedItem& item : *items) {
        // Only items with a plain dotted version are kept, and they always have something to show.
        fuzz::require(!item.versionString.isEmpty() && !item.displayVersionString.isEmpty());
        fuzz::require(upd::Appcast::compareVersions(item.versionString, item.versionString) == 0);
        for (const auto& url : {item.releaseNotesURL, item.fullReleaseNotesURL, item.infoURL})
            fuzz::require(!url || (url->isValid() && !url->host().isEmpty()));
    }
    const QString current = QStringLiteral("1.0");
    const std::optional<upd::FeedItem> newest = upd::Appcast::newestUpdate(*items, current);
    for (const upd::FeedItem& item : *items) {
        const bool newer = upd::Appcast::compareVersions(item.versionString, current) > 0;
        fuzz::require(!newer || (newest && upd::Appcast::compareVersions(newest->versionString,
                                                                         item.versionString) >= 0));
        if (newest)
            fuzz::require(upd::Appcast::compareVersions(item.versionString, newest->versionString) ==
                          -upd::Appcast::compareVersions(newest->versionString, item.versionString));
    }
    fuzz::require(!newest || upd::Appcast::compareVersions(newest->versionString, current) > 0);
    return 0;
}
