// The messenger connection, its windows and synthesized input.
#include "automation/KakaoTalk.h"

#include "automation/KakaoError.h"
#include "automation/KakaoLabels.h"
#include "automation/KakaoTalkElements.h"

#include <QUrl>

#include <algorithm>

using namespace std::chrono_literals;
using kakao::hasRole;

namespace {
// Every application element the automation makes answers within this, or the call fails.
constexpr float messagingTimeout = 0.45f;
// The wait after pressing the chats control while revealing the chat list.
constexpr auto chatsPressWait = 180ms;
// How long the cursor stays on a control after a synthesized click.
constexpr auto clickHold = 120ms;

const LabelSet& mainWindowTitles() {
    static const LabelSet set{QStringLiteral("카카오톡"), QStringLiteral("KakaoTalk")};
    return set;
}

// The button that shows and hides the search field, used for both directions by
// setSearchVisibility.
const LabelSet& searchToggleLabels() {
    static const LabelSet set{QStringLiteral("검색"), QStringLiteral("Search")};
    return set;
}
} // namespace

KakaoTalk::KakaoTalk(KakaoPlatform platform, QObject* parent) : QObject(parent), env(std::move(platform)) {}

KakaoTalk::~KakaoTalk() = default;

bool KakaoTalk::isTrusted() const {
    return env.ax->isProcessTrusted();
}

AXNode KakaoTalk::applicationElement(qint32 pid) const {
    const ax::Element app = env.ax->applicationElement(pid);
    env.ax->setMessagingTimeout(app, messagingTimeout);
    return AXNode(app);
}

QCoro::Task<KakaoTalk::Connection> KakaoTalk::connect(CancelToken token) {
    // A messenger that is not installed and one that yields no process end in the same case,
    // unavailable.
    const auto path = env.apps->applicationPath(QString::fromLatin1(apps::messengerBundleId));
    if (!path)
        throw KakaoError(KakaoError::Kind::unavailable);
    // Launches the messenger when it is not running and brings it forward otherwise.
    const auto pid = co_await env.apps->openApplication(*path, true);
    // Tested before the pid, so a cancellation during the launch is reported as Cancelled and not
    // as unavailable.
    token.check();
    if (!pid)
        throw KakaoError(KakaoError::Kind::unavailable);
    co_return Connection{*pid, applicationElement(*pid)};
}

// Closes the settings window left by an earlier export. It has to run before
// checkForBlockingWindow, which refuses on any settings window, including one this object opened.
// An open save panel stops it first, before the settings window is touched.
QCoro::Task<void> KakaoTalk::closePreviousSettings(AXNode root, CancelToken token) {
    for (const AXNode& window : root.nodes(ax::Attribute::windows))
        if (savePanel(window))
            throw KakaoError(KakaoError::Kind::systemBusy);
    if (!openedSettings)
        co_return;
    const AXNode settings = *openedSettings;
    closeWindow(settings, root);
    // Running out of checks is not an error here. If the window was already gone, closeWindow does
    // nothing and the first check succeeds without a sleep.
    const bool closed = co_await env.poll(
        [&] {
            // The list is read afresh at each check; an empty list counts as closed.
            const auto windows = root.nodes(ax::Attribute::windows);
            return std::none_of(windows.begin(), windows.end(),
                                [&](const AXNode& w) { return sameElement(w, settings); });
        },
        token);
    // A window that did not close stays recorded, so the next operation tries again instead of taking our
    // own window for the user's and refusing for good.
    if (closed)
        openedSettings.reset();
}

void KakaoTalk::checkForBlockingWindow(const AXNode& root) const {
    const auto windows = root.nodes(ax::Attribute::windows);
    for (const AXNode& window : windows)
        if (isSettings(window))
            throw KakaoError(KakaoError::Kind::systemBusy);
    for (const AXNode& window : windows)
        if (savePanel(window))
            throw KakaoError(KakaoError::Kind::systemBusy);
}

// Looks through all windows for the chats sidebar before it considers titles. With a sidebar-less
// window titled KakaoTalk first and the window with the sidebar second, the second one is
// returned.
std::optional<AXNode> KakaoTalk::mainChatWindow(const std::vector<AXNode>& windows) {
    for (const AXNode& window : windows)
        if (chatsSidebar(window))
            return window;
    for (const AXNode& window : windows)
        if (window.matches(mainWindowTitles()))
            return window;
    return std::nullopt;
}

// Presses the close button only while the window is still listed under the root. Neither a missing
// button nor a failed press is reported, so a caller that depends on the closing must poll for it,
// as closePreviousSettings does.
void KakaoTalk::closeWindow(const AXNode& window, const AXNode& root) const {
    const auto windows = root.nodes(ax::Attribute::windows);
    if (std::none_of(windows.begin(), windows.end(), [&](const AXNode& w) { return sameElement(w, window); }))
        return;
    if (const auto close = window.attribute<ax::Element>(ax::Attribute::closeButton))
        env.ax->performAction(*close, ax::Action::press);
}

std::optional<AXNode> KakaoTalk::chatsMenuItem(const AXNode& root) {
    const auto bar = root.attribute<ax::Element>(ax::Attribute::menuBar);
    if (!bar)
        return std::nullopt;
    return AXNode(*bar).find(4, [](const AXNode& n) {
        return hasRole(n, ax::role::menuItem) && n.matches(KakaoLabels::chatsLabels());
    });
}

// Gets a chat window on screen, then makes it show the chat list. After pressing a chats control
// it returns without looking for the search field again; setSearchVisibility makes that check.
QCoro::Task<AXNode> KakaoTalk::revealChatWindow(AXNode root, qint32 app, CancelToken token) {
    // A missing menu item or a failed press is ignored here, because the poll below decides
    // whether a window appeared.
    if (!mainChatWindow(root.nodes(ax::Attribute::windows)))
        if (const auto item = chatsMenuItem(root))
            env.ax->performAction(item->element, ax::Action::press);
    // Filled by the check through a reference, so it holds the window of the successful check once
    // shown is true.
    std::optional<AXNode> found;
    const bool shown = co_await env.poll(
        [&] {
            found = mainChatWindow(root.nodes(ax::Attribute::windows));
            return found.has_value();
        },
        token);
    if (!shown)
        throw KakaoError(KakaoError::Kind::chatListUnavailable);
    const AXNode window = *found;
    // An attribute that cannot be read does not compare equal to true, and the window is then left
    // as it is.
    if (window.attribute<bool>(ax::Attribute::minimized) == true)
        env.ax->setAttributeValue(window.element, ax::Attribute::minimized, false);
    // Activation comes before pressControl, whose click fallback refuses to work while the
    // messenger is not in front.
    env.apps->activate(app);
    env.ax->performAction(window.element, ax::Action::raise);
    if (searchField(window))
        co_return window;
    // When the sidebar button exists, a failed press ends the operation; the menu item is tried
    // only when there is no such button.
    if (const auto sidebar = chatsSidebar(window)) {
        if (!co_await pressControl(*sidebar, app, true, token))
            throw KakaoError(KakaoError::Kind::chatListUnavailable);
        co_await env.sleep(chatsPressWait, token);
        co_return window;
    }
    const auto item = chatsMenuItem(root);
    if (!item || env.ax->performAction(item->element, ax::Action::press) != ax::Error::success)
        throw KakaoError(KakaoError::Kind::chatListUnavailable);
    co_await env.sleep(chatsPressWait, token);
    co_return window;
}

// Brings the search field to the wanted state and confirms it by polling, since a successful press
// does not prove that the field changed.
QCoro::Task<void> KakaoTalk::setSearchVisibility(bool visible, AXNode window, qint32 app, CancelToken token) {
    // The same button shows and hides the field, so pressing it when the state is already right
    // would reverse it.
    if (searchField(window).has_value() == visible)
        co_return;
    const auto toggle = window.find(
        3, [](const AXNode& n) { return hasRole(n, ax::role::button) && n.matches(searchToggleLabels()); });
    if (!toggle)
        throw KakaoError(KakaoError::Kind::searchUnavailable);
    if (!co_await pressControl(*toggle, app, true, token))
        throw KakaoError(KakaoError::Kind::searchUnavailable);
    const bool done = co_await env.poll([&] { return searchField(window).has_value() == visible; }, token);
    if (!done)
        throw KakaoError(KakaoError::Kind::searchUnavailable);
}

// Tries the accessibility press first if asked to, then a real click at the control's centre.
// False means that no mouse event was posted and the pointer was not moved; true after a click
// means only that it was posted, so callers confirm the effect themselves.
QCoro::Task<bool> KakaoTalk::pressControl(AXNode control, qint32 app, bool tryAXPress, CancelToken token) {
    if (tryAXPress && env.ax->performAction(control.element, ax::Action::press) == ax::Error::success)
        co_return true;
    // A synthesized click only when it can land on the control itself: the messenger in front, the control
    // on screen and not covered.
    if (!env.apps->isActive(app))
        co_return false;
    const auto frame = control.bounds();
    if (!frame)
        co_return false;
    // Read before the pointer moves; without a position to return to, no click is made.
    const auto saved = env.input->cursorLocation();
    if (!saved)
        co_return false;
    const ax::Point centre{frame->center().x(), frame->center().y()};
    // Both events are created before either is posted, so a failure to create one cannot leave the
    // button held down.
    auto down = env.input->mouseEvent(input::MouseType::leftDown, centre);
    auto up = env.input->mouseEvent(input::MouseType::leftUp, centre);
    if (!down || !up)
        co_return false;
    // Asks the whole system, not just the messenger, what lies at the centre, so a window of
    // another application on top is noticed. A hit on a part inside the control, such as its
    // label, also counts.
    const ax::Reply hit =
        env.ax->elementAtPosition(env.ax->systemWideElement(), float(centre.x), float(centre.y));
    const auto* element = std::get_if<ax::Element>(&hit.value);
    if (hit.error != ax::Error::success || !element || !AXNode(*element).hasAncestor(control))
        co_return false;
    env.input->warpCursor(centre);
    // A click state of 1 marks a single click on both halves of the pair.
    env.input->setIntegerField(*down, input::Field::clickState, 1);
    env.input->setIntegerField(*up, input::Field::clickState, 1);
    env.input->post(*down);
    env.input->post(*up);
    // The flag lets both outcomes share the pointer restore below. The click is already posted by
    // then, so cancelling shortens the hold but does not take the click back.
    bool cancelled = false;
    try {
        co_await env.sleep(clickHold, token);
    } catch (const Cancelled&) {
        cancelled = true;
    }
    // The user's pointer goes back also when the wait was cancelled.
    env.input->warpCursor(*saved);
    if (cancelled)
        throw Cancelled();
    co_return true;
}

// Posts a key press and release with the same flags. A non-empty text is attached to both events;
// with an empty one the key code alone determines the key. True means posted, not that the
// messenger reacted.
bool KakaoTalk::postKey(quint16 keyCode, quint64 flags, const std::u16string& text) {
    auto down = env.input->keyEvent(keyCode, true);
    auto up = env.input->keyEvent(keyCode, false);
    if (!down || !up)
        return false;
    for (input::Event* event : {down.get(), up.get()}) {
        env.input->setFlags(*event, flags);
        if (!text.empty())
            env.input->setUnicodeString(*event, text);
        env.input->post(*event);
    }
    return true;
}

// An inactive messenger or an unreadable focused element gives false, so uncertainty counts as not
// focused.
bool KakaoTalk::focusIsIn(qint32 app, const AXNode& root, const AXNode& node) const {
    if (!env.apps->isActive(app))
        return false;
    const auto focused = root.attribute<ax::Element>(ax::Attribute::focusedUIElement);
    return focused && AXNode(*focused).hasAncestor(node);
}

// The prompt needs both the request and a missing permission, but the settings page is opened in
// either case.
void KakaoTalk::openPermissionSettings(const KakaoPlatform& platform, bool requestAccess) {
    if (requestAccess && !platform.ax->isProcessTrusted())
        platform.ax->isProcessTrustedWithPrompt(true);
    const QUrl page(QString::fromLatin1(apps::permissionPageUrl));
    if (page.isValid())
        platform.apps->openUrl(page);
}

// ---------------------------------------------------------------- element searches

std::optional<AXNode> KakaoTalk::searchField(const AXNode& window) {
    // Recognised by placeholder and not by value, because the value changes with the typed query.
    // A text field without a placeholder is passed over.
    return window.find(4, [](const AXNode& n) {
        if (!hasRole(n, ax::role::textField))
            return false;
        const auto placeholder = n.attribute<QString>(ax::Attribute::placeholderValue);
        return placeholder && KakaoLabels::searchLabels().contains(*placeholder);
    });
}

std::optional<AXNode> KakaoTalk::chatsSidebar(const AXNode& window) {
    return window.find(3, [](const AXNode& n) {
        if (!hasRole(n, ax::role::button))
            return false;
        if (n.matches(KakaoLabels::chatsSidebarLabels()))
            return true;
        const auto help = n.attribute<QString>(ax::Attribute::help);
        return help && KakaoLabels::chatsSidebarLabels().contains(*help);
    });
}

// Takes the first table found, with no label test, so the caller must pass a window already known
// to hold the chat list.
std::optional<AXNode> KakaoTalk::chatTable(const AXNode& window) {
    return window.find(4, [](const AXNode& n) { return hasRole(n, ax::role::table); });
}

// Matched by identifier, which does not depend on the interface language. The result is the
// matching element, not necessarily the window passed in.
std::optional<AXNode> KakaoTalk::savePanel(const AXNode& window) {
    return window.find(2, [](const AXNode& n) { return kakao::hasIdentifier(n, kakao::savePanelId); });
}

bool KakaoTalk::anySavePanel(const AXNode& root) {
    const auto windows = root.nodes(ax::Attribute::windows);
    return std::any_of(windows.begin(), windows.end(),
                       [](const AXNode& w) { return savePanel(w).has_value(); });
}

// Accepts the label on a window or on a static text near its top. The role test matters because
// the room menu's settings item carries the same label and must not count.
bool KakaoTalk::isSettings(const AXNode& window) {
    return window
        .find(2,
              [](const AXNode& n) {
                  return (hasRole(n, ax::role::window) || hasRole(n, ax::role::staticText)) &&
                         n.matches(KakaoLabels::settingsLabels());
              })
        .has_value();
}
