#include "update/UpdateController.h"

#include "updater/AppcastUpdater.h"
#include "updater/ProductUpdateStatus.h"
#include "updater/StandardUpdaterController.h"
#include "updater/UpdatePolicy.h"

#include <QTimer>

UpdateController::UpdateController(QObject* parent)
    : UpdateController([] { return std::unique_ptr<upd::Updater>(upd::AppcastUpdater::standard()); },
                       parent) {}

UpdateController::UpdateController(UpdaterFactory makeUpdater, QObject* parent)
    : QObject(parent), makeUpdater(std::move(makeUpdater)) {}

UpdateController::~UpdateController() = default;

upd::StandardUpdaterController& UpdateController::controller() {
    if (!standard)
        standard = std::make_unique<upd::StandardUpdaterController>(makeUpdater(), false,
                                                                    static_cast<upd::UpdaterDelegate*>(this));
    return *standard;
}

void UpdateController::storeAutomaticChecks(bool value) {
    if (value == automatic)
        return;
    automatic = value;
    emit automaticChecksChanged(automatic);
}

void UpdateController::start() {
    if (started)
        return;
    // Set first, so a call made while the start is under way does nothing.
    started = true;
    upd::Updater& updater = controller().updater();
    try {
        UpdatePolicy::start(updater, ProductUpdateStatus::shared());
    } catch (const upd::UpdaterError&) {
        started = false;
        return;
    }
    storeAutomaticChecks(updater.automaticallyChecksForUpdates());
}

void UpdateController::setAutomaticChecks(bool on) {
    start();
    upd::Updater& updater = controller().updater();
    updater.setAutomaticallyChecksForUpdates(on);
    storeAutomaticChecks(updater.automaticallyChecksForUpdates());
}

void UpdateController::checkNow() {
    start();
    controller().checkForUpdates();
}

void UpdateController::setWorking(bool working) {
    isWorking = working;
    if (working || !readyToInstall)
        return;
    // Emptied before the handler runs, so it runs once; it runs on the next turn of the event loop, never
    // inside the caller's own change.
    auto resume = std::move(readyToInstall);
    readyToInstall = nullptr;
    QTimer::singleShot(0, this, [this, resume = std::move(resume), question = relaunchQuestions]() mutable {
        // A newer relaunch question came first: this one is replaced.
        if (question != relaunchQuestions)
            return;
        // Busy again before this turn came: held once more.
        if (isWorking) {
            readyToInstall = std::move(resume);
            return;
        }
        resume();
    });
}

bool UpdateController::shouldPostponeRelaunch(upd::Updater&, const upd::FeedItem&,
                                              std::function<void()> resume) {
    ++relaunchQuestions;
    if (!isWorking)
        return false;
    // A newer question replaces the held handler, which is dropped uncalled.
    readyToInstall = std::move(resume);
    return true;
}
