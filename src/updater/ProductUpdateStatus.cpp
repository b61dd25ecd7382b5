/*
 * Keeps the state of update checks for display and announces each change with changed(). Results
 * arrive as signals from the observed updater, whether this object, the schedule or the user began
 * the check. A found release is published at once; if the feed carried no notes text, the notes
 * page is fetched and the release is published again with it. observe() has to come before
 * check(), which otherwise does nothing.
 */
#include "updater/ProductUpdateStatus.h"

#include "platform/Text.h"
#include "updater/ProductLinks.h"
#include "updater/ReleaseNotesText.h"
#include "updater/UpdateFetch.h"
#include "updater/Updater.h"

#include <QFileInfo>

namespace {

const QString updatesPathPiece = QStringLiteral("/updates/");
const QString htmlExtension = QStringLiteral("html");
const QString httpsScheme = QStringLiteral("https");

} // namespace

ProductUpdateStatus::ProductUpdateStatus(NotesSource source, QObject* parent)
    : QObject(parent), notesSource(std::move(source)) {}

ProductUpdateStatus::~ProductUpdateStatus() {
    for (const auto& connection : subscriptions)
        QObject::disconnect(connection);
}

// Created on first use and never deleted, so it stays usable while other static objects are
// destroyed at exit.
ProductUpdateStatus& ProductUpdateStatus::shared() {
    static ProductUpdateStatus* status = new ProductUpdateStatus;
    return *status;
}

ProductUpdateStatus::NotesSource ProductUpdateStatus::standardNotesSource() {
    return {{ProductLinks::releaseNotesHost()}, std::chrono::milliseconds(8000)};
}

// A session can stay open just because the window shows a found release; that does not count as
// checking.
bool ProductUpdateStatus::isChecking() const {
    return inlineCheck || (sessionActive && !found_);
}

// A failed check sets the time as well, so it is not treated as still to be done.
bool ProductUpdateStatus::needsInitialCheck() const {
    return !checkedAt && !isChecking();
}

QString ProductUpdateStatus::title() const {
    // Failure is tested first because finish() also sets the check time on failure.
    if (failed)
        return errorTitle;
    if (!checkedAt)
        return neverCheckedTitle;
    return upToDateTitle;
}

QString ProductUpdateStatus::symbol() const {
    if (failed)
        return errorSymbol;
    if (!checkedAt)
        return neverCheckedSymbol;
    return upToDateSymbol;
}

void ProductUpdateStatus::observe(upd::Updater& updater) {
    observed = &updater;
    // Old connections go first, so observing again neither doubles the signals nor keeps listening
    // to the former updater.
    for (const auto& connection : subscriptions)
        QObject::disconnect(connection);
    subscriptions.clear();
    subscriptions.append(connect(&updater, &upd::Updater::didFindValidUpdate, this,
                                 [this](const upd::FeedItem& item) { found(item); }));
    subscriptions.append(connect(&updater, &upd::Updater::didNotFindUpdate, this, [this] {
        // A release found earlier is dropped once a check finds nothing newer.
        if (found_) {
            found_.reset();
            emit changed();
        }
        finish(false);
    }));
    subscriptions.append(connect(&updater, &upd::Updater::sessionInProgressChanged, this,
                                 &ProductUpdateStatus::setSessionActive));
    // The flag's current value, as an observation with the initial value delivers it.
    setSessionActive(updater.sessionInProgress());
}

void ProductUpdateStatus::setSessionActive(bool active) {
    if (sessionActive != active) {
        sessionActive = active;
        emit changed();
    }
    // A quiet check that ends with neither notification has failed.
    if (!active && inlineCheck)
        finish(true);
}

void ProductUpdateStatus::check() {
    upd::Updater* updater = observed.data();
    if (!updater)
        return;
    // An updater that is not started or is busy would ignore the request, and inlineCheck would
    // stay set with no check of its own to end it.
    if (updater->sessionInProgress() || !updater->canCheckForUpdates())
        return;
    // Set before the call, since the updater announces the new session while the call is still
    // running.
    inlineCheck = true;
    failed = false;
    emit changed();
    updater->checkForUpdateInformation();
}

void ProductUpdateStatus::finish(bool error) {
    checkedAt = QDateTime::currentDateTimeUtc();
    inlineCheck = false;
    failed = error;
    emit changed();
}

void ProductUpdateStatus::found(const upd::FeedItem& item) {
    std::optional<QString> notes;
    if (item.itemDescription)
        notes = notesText(*item.itemDescription);
    std::optional<QUrl> url;
    // The first https address wins, in this order: an http notes link is passed over for an https
    // release page.
    for (const auto& candidate : {item.releaseNotesURL, item.fullReleaseNotesURL, item.infoURL}) {
        if (candidate && candidate->scheme().toLower() == httpsScheme) {
            url = candidate;
            break;
        }
    }
    found_ = Release{item.displayVersionString, notes, url};
    emit changed();
    finish(false);
    if (!notes && url)
        loadNotes(item.displayVersionString, *url);
}

// Version and address are taken by value because the coroutine outlives the feed item they come
// from.
QCoro::Task<void> ProductUpdateStatus::loadNotes(QString version, QUrl url) {
    QPointer<ProductUpdateStatus> self(this);
    const NotesSource source = notesSource;
    ++notesLoads;
    const std::optional<QString> notes = co_await hostedNotes(url, source);
    if (!self)
        co_return;
    --self->notesLoads;
    // Dropped when a newer release arrived meanwhile.
    if (!notes || !self->found_ || self->found_->version != version || self->found_->url != url)
        co_return;
    self->found_ = Release{version, notes, url};
    emit self->changed();
}

std::optional<QString> ProductUpdateStatus::notesText(const QString& html) {
    return upd::ReleaseNotesText::notesText(html);
}

QString ProductUpdateStatus::firstBlocks(QStringView html) {
    return upd::ReleaseNotesText::firstBlocks(html);
}

bool ProductUpdateStatus::notesPageAllowed(const QUrl& url, const QStringList& allowedHosts) {
    if (!url.isValid() || url.scheme() != httpsScheme || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    // The port counts unless it is 443 or absent: port 8443 gives "host:8443", which an entry with
    // the bare host does not match.
    QString authority = url.host();
    if (url.port() != -1 && url.port() != 443)
        authority += QLatin1Char(':') + QString::number(url.port());
    if (!allowedHosts.contains(authority))
        return false;
    const QString path = url.path();
    if (!path.contains(updatesPathPiece))
        return false;
    // Only the part after the last dot counts, so "/app/updates/1.4.html" passes.
    return QFileInfo(path).suffix() == htmlExtension;
}

QCoro::Task<std::optional<QString>> ProductUpdateStatus::hostedNotes(QUrl url, NotesSource source) {
    // Tested before the fetch, so a refused address causes no request. The later steps also give
    // none on failure, and the release then simply keeps no notes.
    if (!notesPageAllowed(url, source.allowedHosts))
        co_return std::nullopt;
    const std::optional<QByteArray> body = co_await upd::fetch(url, {source.timeout, maxNotesBytes});
    if (!body)
        co_return std::nullopt;
    const std::optional<QString> page = text::decodeUtf8(*body);
    if (!page)
        co_return std::nullopt;
    co_return notesText(firstBlocks(*page));
}
