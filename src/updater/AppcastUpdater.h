#pragma once

#include "updater/UpdateWindow.h"
#include "updater/Updater.h"

#include <QPointer>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class Preferences;
class QDateTime;

namespace upd {

// The updater of this build: an appcast fetched over HTTPS, checks on a daily schedule, and a small window
// for the user's checks and found updates. The system's package manager installs updates, so "install"
// opens the release page.
class AppcastUpdater : public Updater {
    Q_OBJECT
public:
    struct Environment {
        Preferences* defaults = nullptr; // not owned
        Clock* clock = nullptr;          // not owned
        QUrl feedURL;
        QString currentVersion;
        // Opened when the user installs an update that names no page of its own.
        QUrl releasesPage;
        // Opens a web page in the default handler.
        std::function<bool(const QUrl&)> open;
        std::chrono::milliseconds timeout{8000};
        qint64 maxFeedBytes = 4 * 1024 * 1024;
    };

    explicit AppcastUpdater(Environment environment, QObject* parent = nullptr);
    ~AppcastUpdater() override;

    // The application's updater: the build's feed, the user defaults, the real clock and the desktop.
    static std::unique_ptr<AppcastUpdater> standard();

    // When the next scheduled check is due, counted from `now`: none while automatic checks are off, zero
    // when never checked or overdue.
    static std::optional<std::chrono::milliseconds> nextCheckDelay(const QDateTime& now,
                                                                   const std::optional<QDateTime>& lastCheck,
                                                                   std::chrono::seconds interval,
                                                                   bool automatic);

    Preferences& userDefaults() const override { return *env.defaults; }
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool on) override;
    bool automaticallyDownloadsUpdates() const override { return downloads; }
    void setAutomaticallyDownloadsUpdates(bool on) override { downloads = on; }
    std::chrono::seconds updateCheckInterval() const override { return interval; }
    void setUpdateCheckInterval(std::chrono::seconds value) override;

    void start() override;
    bool started() const override { return running; }
    bool sessionInProgress() const override { return inProgress; }
    bool canCheckForUpdates() const override { return running && !inProgress; }
    void checkForUpdateInformation() override;
    void checkForUpdates() override;

    // The window of the running user-initiated or scheduled check, while it is open.
    UpdateWindow* window() const { return shown.data(); }
    std::optional<QDateTime> lastCheckTime() const;

private:
    enum class Mode { quiet, scheduled, user };
    QCoro::Task<void> runCheck(Mode mode);
    void setInProgress(bool value);
    void refreshSession();
    void schedule();
    void openWindow();
    void install(const FeedItem& item);

    Environment env;
    std::vector<std::shared_ptr<void>> owned;
    bool running = false;
    bool inProgress = false;
    bool fetching = false;
    bool downloads = false;
    std::chrono::seconds interval{86400};
    quint64 timerGeneration = 0;
    QPointer<UpdateWindow> shown;
};

} // namespace upd
