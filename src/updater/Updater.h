#pragma once

#include "updater/FeedItem.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <stdexcept>

class Preferences;

namespace upd {

class Updater;

// Why an updater could not start.
class UpdaterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The owner of an updater answers whether the relaunch that installs an update may happen now.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // True keeps the relaunch waiting until `resume` is called; false lets it go ahead at once.
    virtual bool shouldPostponeRelaunch(Updater& updater, const FeedItem& item,
                                        std::function<void()> resume) = 0;
};

// The update machinery as its owner and the shared update status see it: settings, start, checks, the
// in-progress flag and the two outcome notifications.
class Updater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool sessionInProgress READ sessionInProgress NOTIFY sessionInProgressChanged)
public:
    // The updater's own preferences in the user defaults.
    static inline const QString automaticChecksKey = QStringLiteral("updater/automaticChecks");
    static inline const QString automaticallyUpdateKey = QStringLiteral("updater/automaticallyUpdate");
    static inline const QString lastCheckTimeKey = QStringLiteral("updater/lastCheckTime");

    explicit Updater(QObject* parent = nullptr) : QObject(parent) {}

    // The user defaults holding the updater's preferences.
    virtual Preferences& userDefaults() const = 0;

    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool on) = 0;
    virtual std::chrono::seconds updateCheckInterval() const = 0;
    virtual void setUpdateCheckInterval(std::chrono::seconds interval) = 0;

    // Starts the schedule; throws UpdaterError when the updater cannot run.
    virtual void start() = 0;
    virtual bool started() const = 0;

    // True while a check runs or the update window is open.
    virtual bool sessionInProgress() const = 0;
    // Started and not in progress.
    virtual bool canCheckForUpdates() const = 0;
    // A check without any window; its outcome comes only as one of the two notifications, and a failure
    // sends neither. Does nothing while the updater cannot check.
    virtual void checkForUpdateInformation() = 0;
    // The user's own check, shown in the updater's window.
    virtual void checkForUpdates() = 0;

    void setDelegate(UpdaterDelegate* delegate) { owner = delegate; }
    UpdaterDelegate* delegate() const { return owner; }

    // The last step of installing `item`: asks the delegate whether the relaunch may happen now and runs
    // `relaunch` at once unless the delegate holds it.
    void relaunchToInstall(const FeedItem& item, std::function<void()> relaunch);

signals:
    // Both come before the in-progress flag falls.
    void didFindValidUpdate(const upd::FeedItem& item);
    void didNotFindUpdate();
    void sessionInProgressChanged(bool inProgress);

private:
    UpdaterDelegate* owner = nullptr;
};

} // namespace upd
