/*
 * Runs update checks: it fetches the feed, picks the newest release above the current version, and
 * reports the outcome through signals and a window. Quiet, scheduled and user checks share one
 * coroutine, runCheck(), and differ in when the window opens. A session spans the fetch and the
 * time the window is open; its end arms the next timer. start() must succeed before a check can
 * run.
 */
#include "updater/AppcastUpdater.h"

#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "updater/Appcast.h"
#include "updater/ProductLinks.h"
#include "updater/ProductUpdateStatus.h"
#include "updater/UpdateFetch.h"
#include "updater/UpdateWindow.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>

namespace upd {

namespace {
const QString httpsScheme = QStringLiteral("https");
const QString applicationSlug = QStringLiteral("quillary");
const QString reservedDomain = QStringLiteral("invalid");
} // namespace

AppcastUpdater::AppcastUpdater(Environment environment, QObject* parent)
    : Updater(parent), env(std::move(environment)) {}

// A closed window has already been let go by the handler in openWindow(), so only one still held
// is deleted here.
AppcastUpdater::~AppcastUpdater() {
    if (shown)
        delete shown.data();
}

std::unique_ptr<AppcastUpdater> AppcastUpdater::standard() {
    auto defaults = std::make_shared<Preferences>();
    auto clock = std::make_shared<RealClock>();
    Environment env;
    env.defaults = defaults.get();
    env.clock = clock.get();
    env.feedURL = ProductLinks::updateFeed();
    env.currentVersion = QCoreApplication::applicationVersion();
    env.releasesPage = ProductLinks::releaseHistory(applicationSlug);
    env.open = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    auto updater = std::make_unique<AppcastUpdater>(std::move(env));
    // The environment holds plain pointers, so the updater keeps the preferences and the clock
    // alive; otherwise both would be destroyed when this function returns.
    updater->owned = {defaults, clock};
    return updater;
}

std::optional<std::chrono::milliseconds>
AppcastUpdater::nextCheckDelay(const QDateTime& now, const std::optional<QDateTime>& lastCheck,
                               std::chrono::seconds interval, bool automatic) {
    if (!automatic)
        return std::nullopt;
    if (!lastCheck || !lastCheck->isValid())
        return std::chrono::milliseconds(0);
    // With a daily interval of 86,400,000 ms and a last check one hour ago, 3,600,000 ms have
    // passed and 82,800,000 remain. With a last check one hour ahead the difference is negative,
    // and the minimum below gives 86,400,000 instead of 90,000,000.
    const qint64 since = lastCheck->msecsTo(now);
    const qint64 whole = std::chrono::duration_cast<std::chrono::milliseconds>(interval).count();
    if (since >= whole)
        return std::chrono::milliseconds(0);
    // A last check in the future (the clock went back) waits one interval at most.
    return std::chrono::milliseconds(std::min(whole, whole - since));
}

bool AppcastUpdater::automaticallyChecksForUpdates() const {
    return env.defaults->value(automaticChecksKey, true).toBool();
}

// Scheduling again applies the choice at once: turning checks off makes the pending timer stale
// without arming another.
void AppcastUpdater::setAutomaticallyChecksForUpdates(bool on) {
    env.defaults->setValue(automaticChecksKey, on);
    schedule();
}

// The interval lives in this object only and is not written to the preferences.
void AppcastUpdater::setUpdateCheckInterval(std::chrono::seconds value) {
    interval = value;
    schedule();
}

// An absent or unreadable stored time counts as never checked, which makes a scheduled check due
// at once.
std::optional<QDateTime> AppcastUpdater::lastCheckTime() const {
    const QDateTime time =
        QDateTime::fromString(env.defaults->value(lastCheckTimeKey).toString(), Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// Throws UpdaterError while running is still false, so a failed start can be tried again; a call
// after a successful start does nothing.
void AppcastUpdater::start() {
    if (running)
        return;
    if (!env.defaults || !env.clock)
        throw UpdaterError("the updater has no user defaults or clock");
    if (!env.feedURL.isValid() || env.feedURL.scheme() != httpsScheme || env.feedURL.host().isEmpty())
        throw UpdaterError("the update feed is not an https address");
    // The build's neutral default names a reserved domain that never resolves: no feed is configured, and
    // nothing is asked of the network.
    if (env.feedURL.host() == reservedDomain ||
        env.feedURL.host().endsWith(QLatin1Char('.') + reservedDomain))
        throw UpdaterError("no update feed is configured");
    // Must be set before schedule(), which arms nothing while the updater is not running.
    running = true;
    schedule();
}

void AppcastUpdater::schedule() {
    // Each arming makes earlier timers stale.
    const quint64 generation = ++timerGeneration;
    if (!running)
        return;
    const auto delay =
        nextCheckDelay(env.clock->now(), lastCheckTime(), interval, automaticallyChecksForUpdates());
    if (!delay)
        return;
    env.clock->singleShot(*delay, this, [this, generation] {
        if (generation != timerGeneration || !canCheckForUpdates())
            return; // a running check arms the next one when it ends
        runCheck(Mode::scheduled);
    });
}

void AppcastUpdater::refreshSession() {
    // A session lasts while a check fetches or the window is open.
    setInProgress(fetching || shown);
}

// Listeners hear only real changes. When a session ends, the next check is armed from the time
// that runCheck() has stored by then.
void AppcastUpdater::setInProgress(bool value) {
    if (inProgress == value)
        return;
    inProgress = value;
    emit sessionInProgressChanged(value);
    if (!value)
        schedule();
}

void AppcastUpdater::checkForUpdateInformation() {
    if (!canCheckForUpdates())
        return;
    runCheck(Mode::quiet);
}

void AppcastUpdater::checkForUpdates() {
    if (shown) {
        shown->raise();
        shown->activateWindow();
        return;
    }
    if (fetching) {
        // A quiet or scheduled check is under way: the user's window shows its outcome.
        openWindow();
        refreshSession();
        return;
    }
    // After the fetch, the session stays open while the result signals are delivered, though no
    // window need be open and nothing is fetching. A listener that asks for a check at that moment
    // must not start a second one.
    if (inProgress)
        return;
    if (!running) {
        // Not started: say so in the window, as any failed check would.
        openWindow();
        shown->showFailed();
        refreshSession();
        return;
    }
    runCheck(Mode::user);
}

void AppcastUpdater::openWindow() {
    auto* window =
        new UpdateWindow(QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Quillary")
                                                                       : QCoreApplication::applicationName(),
                         env.currentVersion);
    shown = window;
    connect(window, &UpdateWindow::installRequested, this, &AppcastUpdater::install);
    // The comparison keeps a late signal from an old window from clearing a newer one. Closing the
    // window during a fetch does not end the session, because the fetching flag still holds it
    // open.
    connect(window, &QDialog::finished, this, [this, window] {
        if (shown == window)
            shown = nullptr;
        refreshSession();
    });
    window->show();
}

// A release's own page is used only over https; a missing link or one with another scheme falls
// back to the releases page.
void AppcastUpdater::install(const FeedItem& item) {
    // The package manager installs updates here; the release page tells how.
    const QUrl page =
        item.infoURL && item.infoURL->scheme() == httpsScheme ? *item.infoURL : env.releasesPage;
    if (env.open && page.isValid())
        env.open(page);
}

QCoro::Task<void> AppcastUpdater::runCheck(Mode mode) {
    QPointer<AppcastUpdater> self(this);
    fetching = true;
    if (mode == Mode::user)
        openWindow();
    refreshSession();
    const std::optional<QByteArray> body = co_await fetch(env.feedURL, {env.timeout, env.maxFeedBytes});
    // The updater may be destroyed while the fetch is awaited; its members must not be touched
    // then.
    if (!self)
        co_return;
    // The session is not refreshed yet: ProductUpdateStatus takes a quiet check's session that
    // ends without a result signal as a failure, so the signals have to come first.
    fetching = false;
    std::optional<FeedItem> update;
    bool failed = !body;
    if (body) {
        const auto items = Appcast::parse(*body);
        if (!items)
            failed = true;
        else
            update = Appcast::newestUpdate(*items, env.currentVersion);
    }
    // Stored for failed checks too, and before the session ends. Otherwise an overdue check that
    // failed would be armed again with no delay, over and over.
    env.defaults->setValue(lastCheckTimeKey, env.clock->now().toUTC().toString(Qt::ISODateWithMs));

    if (failed) {
        if (shown)
            shown->showFailed();
    } else if (update) {
        emit didFindValidUpdate(*update);
        // A listener may have destroyed the updater during the signal.
        if (!self)
            co_return;
        // A scheduled check stays unseen unless it finds a release.
        if (mode == Mode::scheduled && !shown)
            openWindow();
        // A window is open during a quiet check only when the user asked meanwhile.
        if (shown) {
            const std::optional<QString> notes =
                update->itemDescription ? ProductUpdateStatus::notesText(*update->itemDescription)
                                        : std::nullopt;
            shown->showFound(*update, notes);
        }
    } else {
        emit didNotFindUpdate();
        if (!self)
            co_return;
        if (shown)
            shown->showUpToDate();
    }
    // Ends the session if no window is open; otherwise closing the window ends it.
    refreshSession();
}

} // namespace upd
