#pragma once

// An updater whose every step the test decides: starts that fail on request, checks that end when the test
// says, and a log of what its owners asked of it.

#include "platform/Preferences.h"
#include "updater/Updater.h"

#include <QStringList>

class FakeUpdater : public upd::Updater {
public:
    explicit FakeUpdater(Preferences& defaults) : prefs(defaults) {}

    Preferences& userDefaults() const override { return prefs; }
    bool automaticallyChecksForUpdates() const override {
        return prefs.value(automaticChecksKey, true).toBool() && !refusesAutomatic;
    }
    void setAutomaticallyChecksForUpdates(bool on) override {
        calls << QStringLiteral("setAutomatic %1").arg(on);
        prefs.setValue(automaticChecksKey, on);
    }
    bool automaticallyDownloadsUpdates() const override { return downloads; }
    void setAutomaticallyDownloadsUpdates(bool on) override {
        calls << QStringLiteral("setDownloads %1").arg(on);
        downloads = on;
    }
    std::chrono::seconds updateCheckInterval() const override { return interval; }
    void setUpdateCheckInterval(std::chrono::seconds value) override {
        calls << QStringLiteral("setInterval %1").arg(value.count());
        interval = value;
    }
    void start() override {
        calls << QStringLiteral("start");
        if (failStarts > 0) {
            --failStarts;
            throw upd::UpdaterError("refused");
        }
        running = true;
    }
    bool started() const override { return running; }
    bool sessionInProgress() const override { return inProgress; }
    bool canCheckForUpdates() const override { return running && !inProgress && !unable; }
    void checkForUpdateInformation() override {
        calls << QStringLiteral("checkInformation");
        setInProgress(true);
    }
    void checkForUpdates() override {
        calls << QStringLiteral("checkForUpdates");
        setInProgress(true);
    }

    // Ends the running check the way the updater does: the notification first, then the flag.
    void finishFound(const upd::FeedItem& item) {
        emit didFindValidUpdate(item);
        setInProgress(false);
    }
    void finishNone() {
        emit didNotFindUpdate();
        setInProgress(false);
    }
    void finishFailed() { setInProgress(false); }
    void setInProgress(bool value) {
        if (inProgress == value)
            return;
        inProgress = value;
        emit sessionInProgressChanged(value);
    }

    Preferences& prefs;
    QStringList calls;
    int failStarts = 0;
    bool running = false;
    bool inProgress = false;
    bool unable = false;
    // The updater keeps automatic checks off whatever is asked.
    bool refusesAutomatic = false;
    bool downloads = true;
    std::chrono::seconds interval{3600};
};
