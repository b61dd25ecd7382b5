// Opening a found room and running the action asked for on it.
#include "automation/KakaoError.h"
#include "automation/KakaoLabels.h"
#include "automation/KakaoTalk.h"
#include "automation/KakaoTalkElements.h"
#include "platform/Text.h"

#include <exception>

using kakao::hasRole;

namespace {
// Built once on first use and then shared by reference. A menu entry whose title matches none of
// these wordings is not pressed, and opening ends with openFailed.
const LabelSet& openRoomLabels() {
    static const LabelSet set{QStringLiteral("채팅방 열기"), QStringLiteral("Open Chat Room"),
                              QStringLiteral("Open Chatroom")};
    return set;
}

const LabelSet& roomMenuLabels() {
    static const LabelSet set{QStringLiteral("메뉴"), QStringLiteral("Menu")};
    return set;
}

// Marked noreturn, so code after a guard that calls it can rely on the guarded condition.
[[noreturn]] void fail(KakaoError::Kind kind) {
    throw KakaoError(kind);
}
} // namespace

// Besides finding the button, this serves as the test that a window is a chat room: runOpenRoom
// accepts a focused window only when this returns a value.
std::optional<AXNode> KakaoTalk::roomMenuButton(const AXNode& window) {
    return window.find(
        4, [](const AXNode& n) { return hasRole(n, ax::role::button) && n.matches(roomMenuLabels()); });
}

// Takes over the results of searchRooms, which leaves its query in the field and the list window
// open. The real work runs in runOpenRoom; this wrapper catches whatever it throws, ends the
// search once on a single path, and then passes on the result or the error. The parameters are
// held by value in this coroutine's frame, so the references given to runOpenRoom stay valid
// across every suspension.
QCoro::Task<KakaoTalk::RoomResult> KakaoTalk::openRoom(SearchResults results, int index, RoomAction action,
                                                       CancelToken token) {
    std::optional<RoomResult> result;
    std::exception_ptr error;
    try {
        result = co_await runOpenRoom(results, index, action, token);
    } catch (...) {
        error = std::current_exception();
    }
    // Every way out ends the search, cancellation included.
    finishSearch(results.session, results.name);
    // Must come before the dereference below: result is empty exactly when an error was caught.
    if (error)
        std::rethrow_exception(error);
    co_return std::move(*result);
}

// Steps depend on each other: confirm the search is still in place, select the row, open its
// context menu, press the open entry, wait for the room window, then run the action. A failed step
// throws, and openRoom does the search cleanup.
QCoro::Task<KakaoTalk::RoomResult> KakaoTalk::runOpenRoom(const SearchResults& results, int index,
                                                          const RoomAction& action, CancelToken token) {
    const SearchSession& session = results.session;
    const QString& name = results.name;
    if (!isTrusted())
        fail(KakaoError::Kind::permission);
    checkForBlockingWindow(session.root);
    env.apps->activate(session.app);
    env.ax->performAction(session.window.element, ax::Action::raise);
    // With two rows, only 0 and 1 pass; with no rows, nothing does. The poll below insists on the
    // same number of matches, which keeps this index valid there too.
    if (index < 0 || std::size_t(index) >= results.rows.size())
        fail(KakaoError::Kind::searchChanged);
    // Reads the field afresh on each call, because the text can change while the coroutine is
    // suspended. A missing field or unreadable value counts as not holding the name.
    const auto fieldHoldsName = [&] {
        const auto field = searchField(session.window);
        const auto value = field ? field->attribute<QString>(ax::Attribute::value) : std::nullopt;
        return value && text::same(*value, name);
    };
    if (!fieldHoldsName())
        fail(KakaoError::Kind::searchChanged);

    // Select the row, once the list shows the same rows as the search did.
    AXNode table, cell;
    // Returning false means the list is not ready yet and may be tried again; fail() gives up at
    // once, for changes that waiting cannot undo.
    const bool selected = co_await env.poll(
        [&] {
            if (!fieldHoldsName())
                return false;
            const auto shown = chatTable(session.window);
            if (!shown)
                return false;
            const auto matches = exactMatches(*shown, name);
            // If the search found three rows and the list now shows two, the index could point at
            // another room, so nothing is selected.
            if (matches.size() != results.rows.size())
                return false;
            // Among rooms of one name only the position tells them apart: the rows must be the same ones.
            if (matches.size() >= 2) {
                // Example: two rooms share a name and index is 1. If the list reorders, matches[1]
                // is the other room, and the element comparison catches this. A single match skips
                // the check, since its name alone identifies it.
                if (!sameElement(*shown, results.table))
                    fail(KakaoError::Kind::searchChanged);
                for (std::size_t i = 0; i < matches.size(); ++i)
                    if (!sameElement(matches[i], results.rows[i]))
                        fail(KakaoError::Kind::searchChanged);
            }
            const AXNode& row = matches[std::size_t(index)];
            const auto rowCell = chatCell(row);
            if (!rowCell)
                return false;
            // The row's own selected attribute is tried only when setting the table's selected
            // rows fails. Only if both fail does this attempt count as unsuccessful.
            if (env.ax->setAttributeValue(shown->element, ax::Attribute::selectedRows,
                                          std::vector<ax::Element>{row.element}) != ax::Error::success &&
                env.ax->setAttributeValue(row.element, ax::Attribute::selected, true) != ax::Error::success)
                return false;
            // Stored only after the selection succeeded, so both nodes are usable once the poll
            // reports true.
            table = *shown;
            cell = rowCell->first;
            return true;
        },
        token);
    if (!selected)
        fail(KakaoError::Kind::searchChanged);
    env.ax->setAttributeValue(table.element, ax::Attribute::focused, true);

    // Taken before the menu is opened, so the export branch can later tell a room window that was
    // already there from one opened here.
    const auto windowsBefore = session.root.attribute<std::vector<ax::Element>>(ax::Attribute::windows);
    if (env.ax->performAction(cell.element, ax::Action::showMenu) != ax::Error::success)
        fail(KakaoError::Kind::openFailed);
    std::optional<AXNode> openItem;
    // The menu is looked for below the cell it was requested on, and polled because it need not
    // exist as soon as showMenu returns.
    const bool menuShown = co_await env.poll(
        [&] {
            openItem = cell.find(5, [](const AXNode& n) {
                return hasRole(n, ax::role::menuItem) && n.matches(openRoomLabels());
            });
            return openItem.has_value();
        },
        token);
    // The order of the test matters: openItem is dereferenced only when the poll found it.
    if (!menuShown || env.ax->performAction(openItem->element, ax::Action::press) != ax::Error::success)
        fail(KakaoError::Kind::openFailed);

    std::optional<AXNode> room;
    // The focused window must carry the room's exact title and also have the room menu button; a
    // matching title alone is not enough.
    const bool opened = co_await env.poll(
        [&] {
            const auto focused = session.root.attribute<ax::Element>(ax::Attribute::focusedWindow);
            if (!focused)
                return false;
            const AXNode window(*focused);
            const auto title = window.attribute<QString>(ax::Attribute::title);
            if (!title || !text::same(*title, name) || !roomMenuButton(window))
                return false;
            room = window;
            return true;
        },
        token);
    if (!opened)
        fail(KakaoError::Kind::openFailed);
    env.ax->performAction(room->element, ax::Action::raise);

    // The pointer refers into the action held by openRoom's frame, so the folder stays valid while
    // the export is awaited.
    if (const auto* exportAction = std::get_if<RoomAction::Export>(&action.value)) {
        std::optional<QString> file;
        std::exception_ptr error;
        try {
            file = co_await exportRoom(*room, name, exportAction->folder, session.app, session.root, token);
        } catch (...) {
            error = std::current_exception();
        }
        // The room window goes again unless it was open before, the windows could not be read, or a save
        // panel still shows (closing the room could take the panel's work with it).
        const bool keep =
            !windowsBefore ||
            std::find(windowsBefore->begin(), windowsBefore->end(), room->element) != windowsBefore->end() ||
            anySavePanel(session.root);
        // Runs before the rethrow, so a failed or cancelled export also closes a window that was
        // opened for it.
        if (!keep)
            closeWindow(*room, session.root);
        // Past this point file is set, which makes the dereference below valid.
        if (error)
            std::rethrow_exception(error);
        co_return RoomResult{RoomResult::Exported{*file}};
    }
    // The room window is left open here, as opening it was the whole request.
    if (std::holds_alternative<RoomAction::Open>(action.value))
        co_return RoomResult{RoomResult::Opened{}};
    // The drawer and download actions.
    co_return co_await runDrawerAction(results, index, *room, action, token);
}
