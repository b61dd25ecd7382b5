#pragma once

#include "updater/Updater.h"

#include <QObject>

#include <functional>
#include <memory>

namespace upd {
class StandardUpdaterController;
}

// The application's one owner of the updater. It starts the updater under the update policy the first time
// anything needs it, keeps the automatic-check setting in step with the settings window, runs the user's
// check, and holds back the relaunch that installs an update while the main window is busy.
class UpdateController : public QObject, private upd::UpdaterDelegate {
    Q_OBJECT
    Q_PROPERTY(bool automaticChecks READ automaticChecks NOTIFY automaticChecksChanged)
public:
    // Makes the updater, not yet started, on first use.
    using UpdaterFactory = std::function<std::unique_ptr<upd::Updater>()>;

    // The application's controller: the build's update feed, the user defaults and the real clock.
    explicit UpdateController(QObject* parent = nullptr);
    explicit UpdateController(UpdaterFactory makeUpdater, QObject* parent = nullptr);
    ~UpdateController() override;

    // The updater's automatic-check setting as last read back; the settings toggle shows it.
    bool automaticChecks() const { return automatic; }

    // Starts the updater once; a failed start is silent and tried again at the next call.
    void start();
    // The settings toggle's setter: starts the updater, stores the value and reads back what it kept.
    void setAutomaticChecks(bool on);
    // The user's check from the menu and the settings window, in the updater's own window.
    void checkNow();
    // The main window's busy flag. A relaunch held while busy goes ahead, on the next turn of the event
    // loop, once the flag is cleared.
    void setWorking(bool working);

signals:
    void automaticChecksChanged(bool automaticChecks);

private:
    bool shouldPostponeRelaunch(upd::Updater& updater, const upd::FeedItem& item,
                                std::function<void()> resume) override;
    upd::StandardUpdaterController& controller();
    void storeAutomaticChecks(bool value);

    UpdaterFactory makeUpdater;
    bool automatic = true;
    bool started = false;
    bool isWorking = false;
    std::function<void()> readyToInstall;
    // Counts the relaunch questions, so a release waiting for its turn knows when a newer one replaced it.
    quint64 relaunchQuestions = 0;
    std::unique_ptr<upd::StandardUpdaterController> standard;
};
