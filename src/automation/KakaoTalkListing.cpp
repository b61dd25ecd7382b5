// The chat list's folder strip, the quiet chats, and the room-name listing that streams a folder's names to
// the room picker while a background reader walks the list.
#include "automation/KakaoError.h"
#include "automation/KakaoLabels.h"
#include "automation/KakaoTalk.h"
#include "automation/KakaoTalkElements.h"
#include "platform/PoolTask.h"
#include "platform/Text.h"
#include "platform/WorkerPools.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QUuid>

#include <chrono>
#include <coroutine>
#include <deque>
#include <exception>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// The quiet-chats entry is looked for in this many leading rows; further down it counts as absent.
constexpr int quietEntryRows = 24;
// Small batches let names appear early and set how soon the reader notices a stop, as it checks
// once per batch.
constexpr int batchRows = 8;
constexpr int selectAttempts = 5;
constexpr int maxScrollWrites = 10;
constexpr float messagingTimeout = 0.45f;

// Resumes a waiting coroutine from the event loop, never from inside the code that wakes it.
void resumeLater(std::coroutine_handle<> handle) {
    // The queued call runs in the application object's thread once control is back in its event
    // loop. The coroutine must still exist and be suspended by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

// Ends once; any number of coroutines can wait for it (a new listing waits for the one it replaced).
// Used on the listing's thread only.
class Completion {
public:
    // The flag is set first, so a later wait does not suspend at all. The list is emptied as it is
    // taken, so each waiter is resumed once.
    void finish() {
        finished = true;
        for (std::coroutine_handle<> h : std::exchange(waiting, {}))
            resumeLater(h);
    }
    // The awaiter refers to this object, which must therefore outlive the wait; listRoomNames
    // holds a shared pointer to the earlier listing meanwhile.
    auto wait() {
        struct Awaiter {
            Completion& c;
            bool await_ready() const noexcept { return c.finished; }
            void await_suspend(std::coroutine_handle<> h) { c.waiting.push_back(h); }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }

private:
    bool finished = false;
    std::vector<std::coroutine_handle<>> waiting;
};

// Declared ahead because the two types refer to each other: the receiver owns a share of the
// catalog, the catalog has a plain pointer back.
struct Catalog;

// Lives on the listing's thread and resumes it there; the reader only posts to it.
class CatalogReceiver : public QObject {
    Q_OBJECT
public:
    explicit CatalogReceiver(std::shared_ptr<Catalog> catalog) : catalog(std::move(catalog)) {}
    // Must stay invokable under this name, because Catalog::wake calls it by the string "resume".
    Q_INVOKABLE void resume();

private:
    // Keeps the catalog alive for queued calls that arrive after the listing and the reader have
    // let go of it. The plain pointer in the other direction avoids an ownership cycle.
    std::shared_ptr<Catalog> catalog;
};

// What the background reader hands to the listing: batches, then the end or an error. The reader touches
// only this (under its lock) and its own application element; the listing is woken from the event loop.
struct Catalog {
    // Guards every field below once the reader has started.
    std::mutex lock;
    std::deque<std::vector<ChatNameOption>> batches;
    // Can be true while batches are still queued; the listing empties the queue before it acts on
    // the end.
    bool ended = false;
    std::exception_ptr error;
    CatalogReceiver* receiver = nullptr; // none once the listing stopped reading
    // Set by next, and taken by CatalogReceiver::resume or dropped when the listing stops reading.
    std::coroutine_handle<> waiting;

    // Under the lock.
    void wake() {
        // Only posts a call and leaves the handle in place. Two quick pushes may post two calls;
        // the one that finds no handle does nothing, and one that wakes the listing early just
        // makes it look again.
        if (receiver && waiting)
            QMetaObject::invokeMethod(receiver, "resume", Qt::QueuedConnection);
    }
    void push(std::vector<ChatNameOption> batch) {
        std::lock_guard guard(lock);
        batches.push_back(std::move(batch));
        wake();
    }
    // A null failure means the list was read to its end.
    void end(std::exception_ptr failure) {
        std::lock_guard guard(lock);
        ended = true;
        error = std::move(failure);
        wake();
    }
    // Suspends until there is something to take, the reading ended or `token` fired.
    auto next(const CancelToken& token) {
        // await_ready says no so that the decision falls in await_suspend, under the lock. Looking
        // at the queue and storing the handle in one step means a batch pushed just before cannot
        // be missed; returning false carries on at once.
        struct Awaiter {
            Catalog& c;
            const CancelToken& token;
            bool await_ready() const noexcept { return false; }
            bool await_suspend(std::coroutine_handle<> h) {
                std::lock_guard guard(c.lock);
                if (!c.batches.empty() || c.ended || token.isCancelled())
                    return false;
                c.waiting = h;
                return true;
            }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this, token};
    }
};

void CatalogReceiver::resume() {
    std::coroutine_handle<> h;
    {
        std::lock_guard guard(catalog->lock);
        // Taken under the lock but resumed after it is released: the resumed loop locks the same
        // mutex, which would otherwise deadlock.
        h = std::exchange(catalog->waiting, {});
    }
    if (h)
        h.resume();
}

// Order counts too: the same names in another order are a difference, as is another row count, for
// instance 40 against 41.
bool sameRows(const std::pair<int, QStringList>& a, const std::pair<int, QStringList>& b) {
    if (a.first != b.first || a.second.size() != b.second.size())
        return false;
    for (qsizetype i = 0; i < a.second.size(); ++i)
        if (!text::same(a.second[i], b.second[i]))
            return false;
    return true;
}

} // namespace

// What a newer listing needs of the one it replaces: a way to stop it and a way to wait until it
// has ended.
struct KakaoTalk::RoomListing {
    CancelSource cancel;
    Completion completion;
};

// ---------------------------------------------------------------- the folder strip

std::optional<QString> KakaoTalk::folderName(const QString& label) {
    // Both markers begin with a space, so the name in front of them is cut off without a trailing
    // blank.
    static const QString markers[] = {QStringLiteral(" 폴더"), QStringLiteral(" folder")};
    for (const QString& marker : markers) {
        // The last occurrence counts, so a name may contain the marker itself: "My folder list
        // folder" gives "My folder list".
        const qsizetype at = label.lastIndexOf(marker, -1, Qt::CaseInsensitive);
        if (at < 0)
            continue;
        const QString before = label.left(at);
        const QString after = label.mid(at + marker.size());
        // Only the end or a comma may follow: "Work folder, 3 new" gives "Work", while "Work
        // folders" leaves "s" and is rejected, as is a label with nothing before the marker.
        if (!before.isEmpty() && (after.isEmpty() || after.startsWith(QLatin1Char(','))))
            return before;
    }
    return std::nullopt;
}

// Looks for a scroll area with a list inside a list whose groups carry folder labels. An area of
// another shape or without a folder is passed over, and the first fitting one wins.
std::optional<KakaoTalk::FolderStrip> KakaoTalk::folderStrip(const AXNode& window) {
    const auto firstList = [](const AXNode& node) -> std::optional<AXNode> {
        for (const AXNode& c : node.nodes(ax::Attribute::children))
            if (kakao::hasRole(c, ax::role::list))
                return c;
        return std::nullopt;
    };
    for (const AXNode& area : window.nodes(ax::Attribute::children)) {
        if (!kakao::hasRole(area, ax::role::scrollArea))
            continue;
        const auto outer = firstList(area);
        const auto inner = outer ? firstList(*outer) : std::nullopt;
        if (!inner)
            continue;
        FolderStrip strip{area, {}};
        // Tells folders of the same name apart: two tabs called "Work" get the occurrences 0 and
        // 1, counted from left to right as the children are listed.
        QHash<QString, int> seen; // by canonical name
        for (const AXNode& tab : inner->nodes(ax::Attribute::children)) {
            if (!kakao::hasRole(tab, ax::role::group))
                continue;
            std::optional<AXNode> label;
            for (const AXNode& c : tab.nodes(ax::Attribute::children))
                if (kakao::hasRole(c, ax::role::staticText)) {
                    label = c;
                    break;
                }
            const auto value = label ? label->attribute<QString>(ax::Attribute::value) : std::nullopt;
            const auto base = value ? folderName(*value) : std::nullopt;
            if (!base)
                continue; // no folder marker: not a folder
            const auto shown = label->displayedText();
            // The displayed text is preferred when it differs from the raw value; if they are the
            // same, it still has the marker on it and the cut name is used.
            const QString name = shown && !text::same(*shown, *value) ? *shown : *base;
            // A name seen for the first time starts at 0, and the reference lets the increment
            // below update the table in place.
            int& occurrence = seen[text::nfc(name)];
            strip.entries.emplace_back(ChatFolder::tab(name, occurrence++), tab);
        }
        // A returned strip therefore has at least one entry, which loadRoomNames relies on when it
        // takes the first.
        if (!strip.entries.empty())
            return strip;
    }
    return std::nullopt;
}

QCoro::Task<void> KakaoTalk::selectFolder(AXNode tab, AXNode scrollArea, AXNode window, qint32 app,
                                          CancelToken token) {
    // Bring the tab into view by bisecting the strip's scroll position; any obstacle only ends the scrolling.
    if (const auto bar = scrollArea.attribute<ax::Element>(ax::Attribute::horizontalScrollBar)) {
        const AXNode scrollBar(*bar);
        // The scroll value runs from 0 to 1, and these bounds close in on the tab. From 0 with the
        // tab to the right, the writes are 0.5 and 0.75; if the tab is then to the left, the next
        // is 0.625.
        double lower = 0, upper = 1;
        for (int writes = 0;;) {
            token.check();
            const auto tabFrame = tab.bounds();
            const auto stripFrame = scrollArea.bounds();
            const auto value = scrollBar.attribute<double>(ax::Attribute::value);
            if (!tabFrame || !stripFrame || !value)
                break;
            const QPointF centre = tabFrame->center();
            // The tab's centre must lie 4 inside the strip's left and right edges, so a tab cut
            // off at the border is scrolled further in.
            const QRectF band = stripFrame->adjusted(4, 0, -4, 0);
            if (centre.x() >= band.left() && centre.x() < band.right() && centre.y() >= band.top() &&
                centre.y() < band.bottom())
                break;
            const bool left = centre.x() < band.left();
            const double next = left ? (lower + *value) / 2 : (*value + upper) / 2;
            // An unchanged value means the bisection has nowhere left to go, for instance with the
            // tab to the left and the bar already at 0.
            if (next == *value || env.ax->setAttributeValue(scrollBar.element, ax::Attribute::value, next) !=
                                      ax::Error::success)
                break;
            co_await env.sleep(100ms, token);
            if (++writes == maxScrollWrites)
                break;
            (left ? upper : lower) = *value;
        }
    }

    // The list's first rows tell whether the press switched the folder.
    const auto rows = [&] {
        // The row count and up to three names are enough to notice a switch without reading the
        // whole list. No table gives 0 and no names.
        std::pair<int, QStringList> snapshot{0, {}};
        const auto table = chatTable(window);
        if (!table)
            return snapshot;
        const auto all = table->nodes(ax::Attribute::rows);
        snapshot.first = int(all.size());
        for (std::size_t i = 0; i < all.size() && i < 3; ++i)
            if (const auto cell = chatCell(all[i]))
                snapshot.second.append(cell->second);
        return snapshot;
    };
    // Taken once, after the scrolling and before the first press. Later snapshots are compared
    // with this one, not with each other.
    const auto before = rows();
    bool unchangedPress = false;
    for (int attempt = 1; attempt <= selectAttempts; ++attempt) {
        token.check();
        env.ax->performAction(window.element, ax::Action::raise);
        if (co_await pressControl(tab, app, true, token)) {
            co_await env.sleep(350ms, token);
            if (!sameRows(rows(), before))
                co_return;
            // Two presses without a change: the tab was the selected one already.
            if (unchangedPress || attempt == selectAttempts)
                co_return;
            // The first press without effect is not trusted, as it may have been lost; the second
            // one ends the method as a success.
            unchangedPress = true;
        } else {
            // The press did not go through. On the last attempt this is an error only if no
            // earlier press went through either.
            co_await env.sleep(120ms, token);
            if (attempt == selectAttempts) {
                if (unchangedPress)
                    co_return;
                throw KakaoError(KakaoError::Kind::folderUnavailable);
            }
        }
    }
}

// ---------------------------------------------------------------- the quiet chats

std::optional<KakaoTalk::QuietEntry> KakaoTalk::quietFolderEntry(const AXNode& table) {
    // The returned index counts every row, including those without a chat cell, because
    // streamRoomNames skips the entry by that same count.
    const auto rows = table.nodes(ax::Attribute::rows);
    for (int i = 0; i < int(rows.size()) && i < quietEntryRows; ++i)
        if (const auto cell = chatCell(rows[std::size_t(i)]);
            cell && KakaoLabels::quietFolderLabels().contains(cell->second))
            return QuietEntry{i, rows[std::size_t(i)], cell->first};
    return std::nullopt;
}

// A title match alone is not enough, since a room's window could have the same title: the window
// must also hold a chat table and show the label as a direct static text.
std::optional<AXNode> KakaoTalk::quietFolder(const AXNode& root) {
    const LabelSet& labels = KakaoLabels::quietFolderLabels();
    for (const AXNode& window : root.nodes(ax::Attribute::windows)) {
        if (!window.matches(labels) || !chatTable(window))
            continue;
        const auto children = window.nodes(ax::Attribute::children);
        if (std::any_of(children.begin(), children.end(), [&](const AXNode& c) {
                return kakao::hasRole(c, ax::role::staticText) && c.matches(labels);
            }))
            return window;
    }
    return std::nullopt;
}

QCoro::Task<KakaoTalk::QuietFolder> KakaoTalk::revealQuietFolder(AXNode row, AXNode cell, AXNode table,
                                                                 AXNode root, CancelToken token) {
    // The false says that the window was open before, so loadRoomNames leaves it open when it is
    // done.
    if (const auto open = quietFolder(root))
        co_return QuietFolder{*open, false};
    // Remembered before the row is selected, so cleanUp can put it back; an unreadable selection
    // is remembered as empty.
    const std::vector<ax::Element> previous =
        table.attribute<std::vector<ax::Element>>(ax::Attribute::selectedRows)
            .value_or(std::vector<ax::Element>{});
    const auto menu = [&] {
        return cell.find(4, [](const AXNode& n) {
            return kakao::hasRole(n, ax::role::menu) && !n.nodes(ax::Attribute::children).empty();
        });
    };
    // Whatever happens: no menu left open, and the user's selection back unless it changed meanwhile.
    const auto cleanUp = [&] {
        if (const auto open = menu())
            env.ax->performAction(open->element, ax::Action::cancel);
        const auto selected = table.attribute<std::vector<ax::Element>>(ax::Attribute::selectedRows);
        if (selected && selected->size() == 1 && selected->front() == row.element)
            env.ax->setAttributeValue(table.element, ax::Attribute::selectedRows, previous);
    };
    const auto unavailable = [] { return KakaoError(KakaoError::Kind::folderUnavailable); };
    try {
        // Two ways to select the row, through the table and then through the row itself; the entry
        // is given up only if both are refused.
        if (env.ax->setAttributeValue(table.element, ax::Attribute::selectedRows, std::vector{row.element}) !=
                ax::Error::success &&
            env.ax->setAttributeValue(row.element, ax::Attribute::selected, true) != ax::Error::success)
            throw unavailable();
        if (env.ax->performAction(cell.element, ax::Action::showMenu) != ax::Error::success)
            throw unavailable();
        if (!co_await env.poll([&] { return menu().has_value(); }, token))
            throw unavailable();
        // Stays empty if the menu closed again since the wait or lacks the command, and both cases
        // end in the same error.
        std::optional<AXNode> item;
        if (const auto open = menu())
            for (const AXNode& c : open->nodes(ax::Attribute::children))
                if (kakao::hasRole(c, ax::role::menuItem) &&
                    c.matches(KakaoLabels::openQuietFolderLabels())) {
                    item = c;
                    break;
                }
        if (!item || env.ax->performAction(item->element, ax::Action::press) != ax::Error::success)
            throw unavailable();
        // This wait runs to its end even for a cancelled listing; the next check notices.
        co_await env.poll([&] { return quietFolder(root).has_value(); }, CancelToken{});
        const auto window = quietFolder(root);
        if (!window)
            throw unavailable();
        // Called on success here and on failure in the handler, which then passes on the original
        // error, a cancellation included.
        cleanUp();
        co_return QuietFolder{*window, true};
    } catch (...) {
        cleanUp();
        throw;
    }
}

// ---------------------------------------------------------------- the listing

QCoro::Task<void> KakaoTalk::listRoomNames(std::optional<ChatFolder> folder, FoldersCallback onFolders,
                                           BatchCallback onBatch, CancelToken token) {
    // Lets this call recognise at its end whether a newer listing has started meanwhile.
    const int revision = ++listRevision;
    const std::shared_ptr<RoomListing> previous = roomListTask;
    if (previous)
        previous->cancel.cancel();
    const auto listing = std::make_shared<RoomListing>();
    // Registered before the first suspension, so a third call finds this listing and waits for it,
    // not for the one already being replaced.
    roomListTask = listing;
    // The caller's cancellation and that of a newer listing meet in one token, so the code below
    // has just one to watch.
    const quint64 forward = token.onCancel([listing] { listing->cancel.cancel(); });
    const CancelToken own = listing->cancel.token();
    // The error is held back so that the steps after the try block run on every path; without them
    // a waiting listing would never go on.
    std::exception_ptr failure;
    try {
        // One listing drives the messenger at a time: the replaced one ends first, however it ends.
        if (previous)
            co_await previous->completion.wait();
        // This listing may itself have been cancelled while it waited, and should then not touch
        // the messenger.
        own.check();
        co_await loadRoomNames(std::move(folder), std::move(onFolders), std::move(onBatch), own);
    } catch (...) {
        failure = std::current_exception();
    }
    token.removeCallback(forward);
    // Comes after loadRoomNames has ended, clean-up included, as this is what lets the next
    // listing start.
    listing->completion.finish();
    // If a newer listing has registered itself, the entry is no longer ours, and clearing it would
    // hide that listing from the next call.
    if (listRevision == revision)
        roomListTask.reset();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> KakaoTalk::loadRoomNames(std::optional<ChatFolder> folder, FoldersCallback onFolders,
                                           BatchCallback onBatch, CancelToken token) {
    if (!isTrusted())
        throw KakaoError(KakaoError::Kind::permission);
    const Connection connection = co_await connect(token);
    const qint32 app = connection.app;
    const AXNode root = connection.root;
    // On the way out the picker comes back to the front, unless the listing was cancelled.
    const auto comeBack = [&] {
        // Only when the messenger is in front: if the user has gone to a third application, that
        // one keeps the focus.
        if (env.apps->isActive(app) && !token.isCancelled())
            env.apps->activateSelf();
    };
    try {
        co_await closePreviousSettings(root, token);
        checkForBlockingWindow(root);
        const AXNode window = co_await revealChatWindow(root, app, token);
        // An open search would leave its results in place of the folder's chats, so it is hidden
        // and given a moment before the strip is read.
        if (searchField(window)) {
            co_await setSearchVisibility(false, window, app, token);
            co_await env.sleep(350ms, token);
        }
        const auto strip = folderStrip(window);
        std::vector<ChatFolder> folders;
        if (strip)
            for (const auto& entry : strip->entries)
                folders.push_back(entry.first);
        const bool wantsQuiet = folder && folder->isQuiet();
        // Points into the strip's entries, which stay unchanged until this method ends.
        const std::pair<ChatFolder, AXNode>* target = nullptr;
        if (strip) {
            // The first tab is the default: for no folder, for the quiet chats and for a folder
            // that is no longer in the strip.
            target = &strip->entries.front();
            for (const auto& entry : strip->entries)
                if (folder && entry.first == *folder) {
                    target = &entry;
                    break;
                }
        }
        const std::optional<ChatFolder> targetFolder =
            target ? std::optional<ChatFolder>(target->first) : std::nullopt;
        // Whether the quiet-chats entry could be seen at all: it shows in the first tab's list.
        std::optional<bool> hint;
        // Left unset for other tabs, because a missing entry there says nothing about whether
        // quiet chats exist.
        if (!strip || target->first == folders.front())
            hint = false;
        // Reported before the tab is pressed, so the picker has its folders while the switch is
        // still going on. Whether there are quiet chats is not known yet.
        onFolders(folders, wantsQuiet ? std::optional<ChatFolder>(ChatFolder::quiet()) : targetFolder,
                  std::nullopt);
        if (strip)
            co_await selectFolder(target->second, strip->scrollArea, window, app, token);

        std::optional<AXNode> table;
        co_await env.poll(
            [&] {
                table = chatTable(window);
                return table.has_value();
            },
            token);
        // The folders are reported once more before the error, so the picker can still offer
        // another one.
        if (!table) {
            if (strip)
                onFolders(folders, targetFolder, hint);
            // A folder without its list is no empty folder: the picker must not show "no rooms".
            throw KakaoError(KakaoError::Kind::chatListUnavailable);
        }
        const auto entry = quietFolderEntry(*table);
        // If the quiet chats were asked for but have no entry, the other branch lists the first
        // tab and reports that folder as the chosen one.
        if (wantsQuiet && entry) {
            onFolders(folders, ChatFolder::quiet(), true);
            const QuietFolder quiet =
                co_await revealQuietFolder(entry->row, entry->cell, *table, root, token);
            try {
                co_await streamRoomNames(app, CatalogSource{true, std::nullopt}, onBatch, token);
            } catch (...) {
                // Closes the window only if this listing opened it, then passes the error to the
                // outer handler, which brings the picker back.
                if (quiet.openedByUs)
                    closeWindow(quiet.window, root);
                throw;
            }
            if (quiet.openedByUs)
                closeWindow(quiet.window, root);
        } else {
            // A visible entry settles the question whatever the hint was. Its index goes to the
            // reader, so the entry is not listed as a room.
            onFolders(folders, targetFolder, entry ? std::optional<bool>(true) : hint);
            co_await streamRoomNames(
                app, CatalogSource{false, entry ? std::optional<int>(entry->index) : std::nullopt}, onBatch,
                token);
        }
    } catch (...) {
        comeBack();
        throw;
    }
    comeBack();
}

// Starts a reader on a worker pool and passes its batches to onBatch on the listing's own thread
// until the list ends, the reader fails or the token fires.
QCoro::Task<void> KakaoTalk::streamRoomNames(qint32 pid, CatalogSource source, BatchCallback onBatch,
                                             CancelToken token) {
    token.check();
    env.apps->activateSelf();

    const auto catalog = std::make_shared<Catalog>();
    // Created here so that it belongs to this thread and queued calls arrive here; it is released
    // at the end of this method.
    auto* receiver = new CatalogReceiver(catalog);
    catalog->receiver = receiver;
    // Separate from the caller's token, so the reader is told to stop however the loop below ends.
    CancelSource reading;
    ax::Backend* const ax = env.ax;
    // The reader works on copies and its own application element only.
    startOnPool(workerPools::userInitiated(), [ax, pid, source, catalog, stop = reading.token()] {
        try {
            const AXNode root(ax->applicationElement(pid));
            ax->setMessagingTimeout(root.element, messagingTimeout);
            // The reader finds window and table again from its own application element instead of
            // using nodes from the listing's thread.
            std::optional<AXNode> window =
                source.quiet ? quietFolder(root) : mainChatWindow(root.nodes(ax::Attribute::windows));
            const auto table = window ? chatTable(*window) : std::nullopt;
            if (!table)
                throw KakaoError(source.quiet ? KakaoError::Kind::folderUnavailable
                                              : KakaoError::Kind::chatListUnavailable);
            const auto rows = table->nodes(ax::Attribute::rows);
            // 20 rows are read as 0 to 7, 8 to 15 and 16 to 19; rows without a chat cell make a
            // batch shorter.
            for (std::size_t start = 0; start < rows.size(); start += batchRows) {
                stop.check();
                std::vector<ChatNameOption> batch;
                for (std::size_t i = start; i < rows.size() && i < start + batchRows; ++i) {
                    const auto cell = chatCell(rows[i]);
                    if (!cell)
                        continue;
                    // Index and label must both match: if the list has moved since the index was
                    // noted, a room now in that row is still listed.
                    if (source.excluding && int(i) == *source.excluding &&
                        KakaoLabels::quietFolderLabels().contains(cell->second))
                        continue;
                    // A fresh id for each row keeps rooms of the same name apart.
                    batch.push_back(ChatNameOption{QUuid::createUuid(), cell->second});
                }
                if (!batch.empty())
                    catalog->push(std::move(batch));
            }
            catalog->end(nullptr);
        } catch (...) {
            // Success and failure both end in this call; a reader that finished without it would
            // leave the listing waiting.
            catalog->end(std::current_exception());
        }
    });

    // A cancellation adds nothing to the queue, so it has to wake the waiting loop itself. The
    // lock is taken here because wake expects it to be held.
    const quint64 wakeOnCancel = token.onCancel([catalog] {
        std::lock_guard guard(catalog->lock);
        catalog->wake();
    });
    std::exception_ptr failure;
    for (;;) {
        std::vector<ChatNameOption> batch;
        bool ended = false;
        {
            std::lock_guard guard(catalog->lock);
            if (!catalog->batches.empty()) {
                batch = std::move(catalog->batches.front());
                catalog->batches.pop_front();
            } else if (catalog->ended) {
                ended = true;
                failure = catalog->error;
            }
        }
        // A cancelled listing stops streaming quietly: no batch after it, and the reader stops too.
        if (token.isCancelled())
            break;
        if (!batch.empty()) {
            // Called without the lock, so the reader can go on adding batches while the picker
            // handles this one.
            onBatch(batch);
            continue;
        }
        if (ended)
            break;
        co_await catalog->next(token);
    }
    token.removeCallback(wakeOnCancel);
    reading.cancel();
    {
        std::lock_guard guard(catalog->lock);
        // From here on wake does nothing. The reader may still push until it notices the stop,
        // into a catalog kept alive by its own shared pointer.
        catalog->receiver = nullptr;
        catalog->waiting = {};
    }
    // Not deleted at once: this may run inside its own call.
    receiver->deleteLater();
    // After a cancellation the reader's error is dropped and the method returns normally.
    if (failure && !token.isCancelled())
        std::rethrow_exception(failure);
}

#include "KakaoTalkListing.moc"
