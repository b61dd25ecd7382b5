/*
 * Simulates a desktop with its applications, window stack, accessibility calls, pointer and
 * keyboard, so that automation can run against a pretend messenger. Accessibility calls turn a
 * handle into an element by id, pass through the admission step that applies trust, hangs and
 * latency, and then read, write or act on the element. Posted input is hit-tested or sent to the
 * focused element, and the messenger's callbacks supply the reactions. One mutex guards the shared
 * state; methods lock it again while already holding it, so it has to be recursive.
 */
#include "platform/sim/SimDesktop.h"

#include "platform/sim/SimMessenger.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sim {

using namespace std::chrono_literals;

// One type serves both kinds of event: `mouse` tells which fields count. Mouse events use type, at
// and clickState, key events use key, down, flags and text.
struct SimDesktop::SimEvent : input::Event {
    bool mouse = false;
    input::MouseType type = input::MouseType::moved;
    ax::Point at;
    quint16 key = 0;
    bool down = false;
    qint64 clickState = 0;
    quint64 flags = 0;
    QString text;
};

namespace {
const QString systemWideRole = QStringLiteral("AXSystemWide");
// Without a messaging time-out of its own, an application answers within this.
constexpr float defaultTimeout = 6.0f;

QString pointText(ax::Point p) {
    return QStringLiteral("(%1, %2)").arg(p.x).arg(p.y);
}
} // namespace

// virtualClock stays null when the clock given is not a virtual one, and simulated latency then
// spends no time in `admit`.
SimDesktop::SimDesktop(Clock& clock, os::Services services, Scenario scenario)
    : clk(clock), virtualClock(dynamic_cast<VirtualClock*>(&clock)), os(std::move(services)),
      scene(std::move(scenario)), timerContext(this) {
    std::lock_guard guard(mutex);
    // The system-wide element has no parent and is in no application's tree; `elementAtPosition`
    // recognises it by its pointer.
    systemWide = create(nullptr, systemWideRole);
    makeApplication(selfPid, QStringLiteral("Quillary"));
    makeApplication(otherPid, QStringLiteral("Other"));
    kakao = std::make_unique<SimMessenger>(*this);
    // Started only after `kakao` is assigned, because the desktop's own methods reach the
    // messenger through that pointer.
    kakao->start();
}

SimDesktop::~SimDesktop() = default;

// ---------------------------------------------------------------- element model

SimElement* SimDesktop::makeApplication(qint32 pid, const QString& name) {
    SimElement* app = create(nullptr, QString::fromLatin1(ax::role::application), name);
    app->pid = pid;
    apps[pid] = app;
    return app;
}

// The `elements` map owns each element; parent, children and the other links are plain pointers
// that `remove` has to clear. A child takes its parent's pid, while an element without a parent
// gets one from the caller, as in `makeApplication`. A new window is not visible until
// `showWindow` puts it into the stack.
SimElement* SimDesktop::create(SimElement* parent, const QString& role, const QString& title,
                               std::optional<QRectF> frame) {
    std::lock_guard guard(mutex);
    auto owned = std::make_unique<SimElement>();
    SimElement* e = owned.get();
    // Ids count upwards and are not handed out again on removal, so an old handle finds nothing
    // rather than a newer element.
    e->id = nextId++;
    e->role = role;
    e->title = title;
    e->frame = frame;
    e->parent = parent;
    if (parent) {
        e->pid = parent->pid;
        parent->children.push_back(e);
    }
    elements.emplace(e->id, std::move(owned));
    return e;
}

// Takes the whole subtree with it and clears the plain pointers to each removed element: stack,
// focus, hover and the button and scroll bar links. `pressedId` needs no clearing, since it is an
// id and simply stops matching.
void SimDesktop::remove(SimElement* e) {
    if (!e)
        return;
    std::lock_guard guard(mutex);
    // Each nested call erases the child from this list, which is what makes the loop end.
    while (!e->children.empty())
        remove(e->children.back());
    if (e->parent)
        std::erase(e->parent->children, e);
    std::erase(zorder, e);
    for (auto& [pid, f] : focused)
        if (f == e)
            f = nullptr;
    if (hoverElement == e)
        hoverElement = nullptr;
    // Any element may link to this one, not just its relatives, so the whole map is searched.
    for (auto& [id, other] : elements) {
        if (other->closeButton == e)
            other->closeButton = nullptr;
        if (other->horizontalScrollBar == e)
            other->horizontalScrollBar = nullptr;
    }
    // This destroys the element, so nothing may use `e` afterwards.
    elements.erase(e->id);
}

// An unknown pid is ignored. Otherwise the application's windows leave the stack, its tree is
// removed, and its focus entry is dropped.
void SimDesktop::removeApplication(qint32 pid) {
    std::lock_guard guard(mutex);
    auto it = apps.find(pid);
    if (it == apps.end())
        return;
    SimElement* app = it->second;
    apps.erase(it);
    // Loops over a copy, because erasing from `zorder` would invalidate the iteration.
    for (SimElement* w : std::vector<SimElement*>(zorder))
        if (w->pid == pid)
            std::erase(zorder, w);
    // Hidden windows are kept as children of the application too, so they go with it.
    remove(app);
    focused.erase(pid);
    // The frontmost pid must not name an application that is gone, so the focus falls to our own.
    if (front == pid)
        front = selfPid;
}

SimElement* SimDesktop::element(quint64 id) const {
    auto it = elements.find(id);
    return it == elements.end() ? nullptr : it->second.get();
}

// A null handle, or one minted by another backend, gives no element; ids mean something only
// within the desktop that made them.
SimElement* SimDesktop::element(const ax::Element& h) const {
    if (h.isNull() || h.owner() != static_cast<const ax::Backend*>(this))
        return nullptr;
    return element(h.id());
}

// The handle carries the id and not the pointer, so it may outlive its element; each later call
// looks it up again.
ax::Element SimDesktop::handle(const SimElement* e) {
    return e ? mint(static_cast<ax::Backend*>(this), e->id) : ax::Element();
}

std::vector<ax::Element> SimDesktop::handles(const std::vector<SimElement*>& list) {
    std::vector<ax::Element> out;
    out.reserve(list.size());
    for (SimElement* e : list)
        out.push_back(handle(e));
    return out;
}

SimElement* SimDesktop::applicationNode(qint32 pid) const {
    auto it = apps.find(pid);
    return it == apps.end() ? nullptr : it->second;
}

bool SimDesktop::isShown(const SimElement* w) const {
    return std::find(zorder.begin(), zorder.end(), w) != zorder.end();
}

// Finds where a window goes in `zorder`, which runs from front to back. The window must already be
// out of the list. Take front = A and the stack [float, A1, B1]: a window of A goes before A1, one
// of B before B1, and one of C, which has no windows yet, after A1.
std::vector<SimElement*>::iterator SimDesktop::stackSlot(const SimElement* w) {
    auto pos = zorder.begin();
    // Ordinary windows stay below the floating ones.
    if (!w->floating)
        while (pos != zorder.end() && (*pos)->floating)
            ++pos;
    if (w->pid != front) {
        // The top of its own application's stack, below the frontmost application's windows: the
        // application is not activated.
        auto own = std::find_if(pos, zorder.end(), [&](SimElement* o) { return o->pid == w->pid; });
        if (own != zorder.end())
            pos = own;
        else
            while (pos != zorder.end() && (*pos)->pid == front)
                ++pos;
    }
    return pos;
}

// Also serves to move a window that is already shown, since it is taken out of the stack first. A
// floating window goes to the very front whatever `focus` says.
void SimDesktop::showWindow(SimElement* w, bool focus) {
    std::lock_guard guard(mutex);
    std::erase(zorder, w);
    auto pos = zorder.begin();
    if (!w->floating) {
        pos = stackSlot(w);
        if (!focus) {
            // Just behind the focused window, so that one keeps the focus.
            if (SimElement* f = focusedWindow(w->pid)) {
                pos = std::find(zorder.begin(), zorder.end(), f);
                ++pos;
            }
        }
    }
    zorder.insert(pos, w);
    if (focus) {
        w->minimized = false;
        // Forgetting the remembered element makes `focusedElement` answer with the window itself
        // until something in it takes the focus.
        focused[w->pid] = nullptr;
    }
    note(QStringLiteral("window opened: %1").arg(w->describe()));
}

// The window only leaves the stack; it stays in the element tree with its id and can be shown
// again. A window that is not shown is left alone, without a log entry.
void SimDesktop::hideWindow(SimElement* w) {
    std::lock_guard guard(mutex);
    if (!isShown(w))
        return;
    std::erase(zorder, w);
    if (focused[w->pid] && focused[w->pid]->isInside(w))
        focused[w->pid] = nullptr;
    note(QStringLiteral("window closed: %1").arg(w->describe()));
}

// Brings a window up within the limits of `stackSlot` and restores it if minimised, but does not
// change which application is frontmost. A hidden window stays hidden.
void SimDesktop::raiseWindow(SimElement* w) {
    std::lock_guard guard(mutex);
    if (!isShown(w))
        return;
    std::erase(zorder, w);
    w->minimized = false;
    zorder.insert(stackSlot(w), w);
}

// Regroups the stack without changing the order inside each group: floating windows, then those of
// this application, then the rest. For example, [B1, float, A1, B2] becomes [float, A1, B1, B2]
// when A comes to the front.
void SimDesktop::setFrontmost(qint32 pid) {
    std::lock_guard guard(mutex);
    if (!apps.count(pid))
        return;
    front = pid;
    std::vector<SimElement*> floats, mine, rest;
    for (SimElement* w : zorder)
        (w->floating ? floats : w->pid == pid ? mine : rest).push_back(w);
    zorder = floats;
    zorder.insert(zorder.end(), mine.begin(), mine.end());
    zorder.insert(zorder.end(), rest.begin(), rest.end());
    note(QStringLiteral("frontmost: %1").arg(pid));
}

// Front to back, minimised windows included; hidden ones are not in the stack and so not in the
// result.
std::vector<SimElement*> SimDesktop::windowsOf(qint32 pid) const {
    std::lock_guard guard(mutex);
    std::vector<SimElement*> out;
    for (SimElement* w : zorder)
        if (w->pid == pid)
            out.push_back(w);
    return out;
}

// The focus is not stored for windows: it belongs to the application's topmost window that is not
// minimised, so changing the stack moves it.
SimElement* SimDesktop::focusedWindow(qint32 pid) const {
    std::lock_guard guard(mutex);
    for (SimElement* w : zorder)
        if (w->pid == pid && !w->minimized)
            return w;
    return nullptr;
}

// The remembered element counts only while it lies in the focused window. When another window
// comes on top, that window answers instead, and the old focus returns if its window does.
SimElement* SimDesktop::focusedElement(qint32 pid) const {
    std::lock_guard guard(mutex);
    SimElement* w = focusedWindow(pid);
    if (!w)
        return nullptr;
    auto it = focused.find(pid);
    if (it != focused.end() && it->second && it->second->isInside(w))
        return it->second;
    return w;
}

// Nothing checks that the element lies in the focused window; if it does not, `focusedElement`
// passes over it for now.
void SimDesktop::setFocusedElement(qint32 pid, SimElement* e) {
    std::lock_guard guard(mutex);
    focused[pid] = e;
}

SimElement* SimDesktop::hovered() const {
    std::lock_guard guard(mutex);
    return hoverElement;
}

// Rounded to whole milliseconds: 150 ms at a slowness of 1.5 becomes 225 ms.
std::chrono::milliseconds SimDesktop::scaled(std::chrono::milliseconds d) const {
    return std::chrono::milliseconds(std::llround(double(d.count()) * scene.timing.slowness));
}

// Runs `fn` later with the mutex held. Elements may be removed during the delay, so a reaction has
// to check that what it refers to still exists, as the one in `activate` does.
void SimDesktop::schedule(std::chrono::milliseconds delay, std::function<void()> fn) {
    auto arm = [this, delay, fn = std::move(fn)]() mutable {
        // The delay is scaled when the timer is armed, so a later change of slowness does not
        // affect a reaction already under way.
        clk.singleShot(scaled(delay), timerContext, [this, fn = std::move(fn)] {
            std::lock_guard guard(mutex);
            fn();
        });
    };
    // Reactions run on the desktop's thread; a worker has no event loop to run a timer.
    if (QThread::currentThread() == thread())
        arm();
    else
        QMetaObject::invokeMethod(timerContext, std::move(arm), Qt::QueuedConnection);
}

void SimDesktop::note(const QString& text) {
    std::lock_guard guard(mutex);
    entries.push_back(LogEntry{clk.elapsed(), text});
}

// ---------------------------------------------------------------- hooks and test-side actions

void SimDesktop::on(Hook hook, std::function<void(const HookEvent&)> fn) {
    std::lock_guard guard(mutex);
    hooks.emplace(hook, std::move(fn));
}

// The handlers are copied before they run, so that one of them may register another without
// disturbing the loop; the new one is first called at the next event.
void SimDesktop::emitHook(Hook hook, int number, const QString& text) {
    std::vector<std::function<void(const HookEvent&)>> toRun;
    {
        std::lock_guard guard(mutex);
        auto [begin, end] = hooks.equal_range(hook);
        for (auto it = begin; it != end; ++it)
            toRun.push_back(it->second);
    }
    const HookEvent event{hook, number, text};
    std::lock_guard guard(mutex);
    for (auto& fn : toRun)
        fn(event);
}

// Unless the other application is frontmost, a cover that does not float lands below the frontmost
// application's windows and hides nothing of them; a floating one lies over everything.
SimElement* SimDesktop::cover(const QRectF& rect, bool floating) {
    std::lock_guard guard(mutex);
    SimElement* w = create(applicationNode(otherPid), QString::fromLatin1(ax::role::window),
                           QStringLiteral("cover"), rect);
    // Must be set before the window is shown, because the flag decides its place in the stack.
    w->floating = floating;
    showWindow(w, false);
    return w;
}

void SimDesktop::uncover(SimElement* w) {
    remove(w);
}

void SimDesktop::stealFocus() {
    std::lock_guard guard(mutex);
    setFrontmost(otherPid);
}

SimElement* SimDesktop::addSelfWindow(const QRectF& rect) {
    std::lock_guard guard(mutex);
    SimElement* w = create(applicationNode(selfPid), QString::fromLatin1(ax::role::window),
                           QStringLiteral("Quillary"), rect);
    showWindow(w);
    return w;
}

// Both handlers are called with the mutex held, from inside `openUrl` and
// `isProcessTrustedWithPrompt`, so they should return quickly. Empty functions uninstall them.
void SimDesktop::setPermissionHandlers(std::function<void()> pageOpened, std::function<void()> promptShown) {
    std::lock_guard guard(mutex);
    permissionPageOpened = std::move(pageOpened);
    trustPromptShown = std::move(promptShown);
}

// Takes effect with the next accessibility call, as `admit` reads the flag each time.
void SimDesktop::setTrusted(bool trusted) {
    std::lock_guard guard(mutex);
    scene.trusted = trusted;
    note(QStringLiteral("trusted: %1").arg(trusted));
}

// ---------------------------------------------------------------- observation

std::vector<LogEntry> SimDesktop::log() const {
    std::lock_guard guard(mutex);
    return entries;
}

QStringList SimDesktop::logTexts() const {
    std::lock_guard guard(mutex);
    QStringList out;
    for (const auto& e : entries)
        out << e.text;
    return out;
}

// Refused calls count too: the number goes up before `admit` decides.
int SimDesktop::axCallCount() const {
    std::lock_guard guard(mutex);
    return axCalls;
}
// Hit tests are not included, because `elementAtPosition` raises only the overall count.
int SimDesktop::axCallsOnMessenger() const {
    std::lock_guard guard(mutex);
    return axMessengerCalls;
}
QStringList SimDesktop::lostKeys() const {
    std::lock_guard guard(mutex);
    return lostKeyList;
}
std::vector<KeyRecord> SimDesktop::keyLog() const {
    std::lock_guard guard(mutex);
    return keyRecords;
}
QStringList SimDesktop::lostClicks() const {
    std::lock_guard guard(mutex);
    return lostClickList;
}
QStringList SimDesktop::sentMessages() const {
    std::lock_guard guard(mutex);
    return kakao->sentMessages();
}
std::vector<QUrl> SimDesktop::openedUrls() const {
    std::lock_guard guard(mutex);
    return urls;
}
int SimDesktop::trustPrompts() const {
    std::lock_guard guard(mutex);
    return prompts;
}
ax::Point SimDesktop::cursor() const {
    std::lock_guard guard(mutex);
    return cursorAt;
}
qint32 SimDesktop::frontmost() const {
    std::lock_guard guard(mutex);
    return front;
}
std::optional<qint32> SimDesktop::messengerPid() const {
    std::lock_guard guard(mutex);
    return kakao->pid();
}

// ---------------------------------------------------------------- accessibility

bool SimDesktop::isMessengerElement(const SimElement* e) const {
    // While the messenger is not running it has no pid, and no element belongs to it.
    const auto pid = kakao->pid();
    return e && pid && e->pid == *pid;
}

// Decides whether a call gets through, after counting it and telling the hooks. `target` must not
// be null. Hooks may remove the target, so callers look the handle up again after a success.
// Latency and refusals apply to the messenger's elements only, and missing trust is answered
// first, without any delay.
ax::Error SimDesktop::admit(const SimElement* target, std::optional<ax::Attribute> attribute,
                            std::optional<ax::Action> action, bool write) {
    const int count = ++axCalls;
    const bool messenger = isMessengerElement(target);
    if (messenger)
        ++axMessengerCalls;
    // The text is built only when somebody listens, since this runs for nearly every accessibility
    // call.
    if (hooks.count(Hook::axCall)) {
        // "read AXValue of AXTextField in '카카오톡'", "set AXValue of …", "AXPress AXButton '메뉴' in
        // '가족'".
        QString call;
        if (action)
            call = QStringLiteral("%1 %2").arg(ax::name(*action), target->describe());
        else
            call = QStringLiteral("%1 %2 of %3")
                       .arg(write ? QStringLiteral("set") : QStringLiteral("read"),
                            attribute ? ax::name(*attribute) : QStringLiteral("several attributes"),
                            target->describe());
        emitHook(Hook::axCall, count, call);
    }
    if (!messenger)
        return ax::Error::success;
    if (!scene.trusted)
        return ax::Error::apiDisabled;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(clk.elapsed());
    // The start belongs to the hang and the end does not: with from = 1000 and until = 3000, a
    // call at 1000 ms fails and one at 3000 ms gets through.
    if (const auto& hang = scene.faults.axHang; hang && now >= hang->from && now < hang->until)
        return ax::Error::cannotComplete;
    auto latency = scene.faults.axLatency;
    // A latency set for this attribute or action replaces the general one and is not added to it.
    if (attribute)
        if (auto it = scene.faults.attributeLatency.find(*attribute);
            it != scene.faults.attributeLatency.end())
            latency = it->second;
    if (action)
        if (auto it = scene.faults.actionLatency.find(*action); it != scene.faults.actionLatency.end())
            latency = it->second;
    latency = scaled(latency);
    if (latency > 0ms) {
        // A stored time-out of zero counts as none, so the default applies.
        float seconds = defaultTimeout;
        if (auto it = timeouts.find(*kakao->pid()); it != timeouts.end() && it->second > 0)
            seconds = it->second;
        const auto timeout = std::chrono::milliseconds(std::llround(double(seconds) * 1000));
        // Only a call on the desktop's own thread spends virtual time; a worker's wait is real.
        if (virtualClock && QThread::currentThread() == thread())
            virtualClock->advance(std::min(latency, timeout));
        // The caller has then waited for the time-out, not the full latency: 7000 ms against the
        // default 6 s advances a virtual clock by 6000 ms and fails. A latency equal to the
        // time-out still succeeds.
        if (latency > timeout)
            return ax::Error::cannotComplete;
    }
    return ax::Error::success;
}

bool SimDesktop::isProcessTrusted() {
    std::lock_guard guard(mutex);
    return scene.trusted;
}

// Returns the flag as it stands and does not wait for an answer to the prompt. While trusted,
// asking neither counts nor calls the handler.
bool SimDesktop::isProcessTrustedWithPrompt(bool prompt) {
    std::lock_guard guard(mutex);
    if (prompt && !scene.trusted) {
        ++prompts;
        note(QStringLiteral("trust prompt"));
        if (trustPromptShown)
            trustPromptShown();
    }
    return scene.trusted;
}

ax::Element SimDesktop::applicationElement(qint32 pid) {
    std::lock_guard guard(mutex);
    return handle(applicationNode(pid));
}

ax::Element SimDesktop::systemWideElement() {
    std::lock_guard guard(mutex);
    return handle(systemWide);
}

// Kept per process and accepted only on an application element. Zero is allowed and brings back
// the default; the setting matters in `admit`, which consults the messenger's entry.
ax::Error SimDesktop::setMessagingTimeout(const ax::Element& app, float seconds) {
    std::lock_guard guard(mutex);
    SimElement* e = element(app);
    if (!e || e->role != QLatin1String(ax::role::application))
        return ax::Error::invalidElement;
    if (seconds < 0)
        return ax::Error::illegalArgument;
    timeouts[e->pid] = seconds;
    return ax::Error::success;
}

// Reads without admission or logging, which the callers handle. The error tells two cases apart:
// attributeUnsupported when this kind of element has no such attribute, noValue when it has one
// but nothing is in it.
ax::Reply SimDesktop::readAttribute(SimElement* e, ax::Attribute a) {
    using ax::Attribute;
    using ax::Error;
    // An empty text reads as noValue; the value attribute does not use this helper and returns an
    // empty string as a success.
    const auto text = [](const QString& s) -> ax::Reply {
        if (s.isEmpty())
            return {Error::noValue, {}};
        return {Error::success, s};
    };
    const bool isApp = e->role == QLatin1String(ax::role::application);
    switch (a) {
    case Attribute::role:
        return {Error::success, e->role};
    case Attribute::title:
        return text(e->title);
    case Attribute::description:
        return text(e->description);
    case Attribute::help:
        return text(e->help);
    case Attribute::identifier:
        return text(e->identifier);
    case Attribute::placeholderValue:
        return text(e->placeholder);
    case Attribute::value:
        if (const auto* s = std::get_if<QString>(&e->value))
            return {Error::success, *s};
        if (const auto* d = std::get_if<double>(&e->value))
            return {Error::success, *d};
        return {Error::noValue, {}};
    case Attribute::children:
        // An application lists its windows from the stack, front to back, so hidden ones are left
        // out although they are still its children. The remaining children, such as the menu bar,
        // follow.
        if (isApp) {
            std::vector<SimElement*> list = windowsOf(e->pid);
            for (SimElement* c : e->children)
                if (!c->isWindow())
                    list.push_back(c);
            return {Error::success, handles(list)};
        }
        return {Error::success, handles(e->children)};
    case Attribute::parent:
        if (!e->parent)
            return {Error::noValue, {}};
        return {Error::success, handle(e->parent)};
    case Attribute::windows:
        if (!isApp)
            return {Error::attributeUnsupported, {}};
        return {Error::success, handles(windowsOf(e->pid))};
    case Attribute::rows:
        if (!e->rows)
            return {Error::attributeUnsupported, {}};
        // Rows are computed by the element at each read and not stored, so they follow its current
        // state.
        return {Error::success, handles(e->rows())};
    case Attribute::selectedRows:
        if (!e->selectedRows)
            return {Error::attributeUnsupported, {}};
        return {Error::success, handles(e->selectedRows())};
    case Attribute::selected:
        if (!e->hasSelected)
            return {Error::attributeUnsupported, {}};
        return {Error::success, e->selected};
    case Attribute::position:
        if (!e->frame)
            return {Error::attributeUnsupported, {}};
        // The non-finite fault spoils only x here and only the width below, so a caller has to
        // check both parts of a frame.
        if (e->nonFinite)
            return {Error::success, ax::Point{std::numeric_limits<double>::quiet_NaN(), e->frame->y()}};
        return {Error::success, ax::Point{e->frame->x(), e->frame->y()}};
    case Attribute::size:
        if (!e->frame)
            return {Error::attributeUnsupported, {}};
        if (e->nonFinite)
            return {Error::success, ax::Size{std::numeric_limits<double>::infinity(), e->frame->height()}};
        return {Error::success, ax::Size{e->frame->width(), e->frame->height()}};
    // An explicit count wins over the length of the value; that length is in UTF-16 units, the
    // same units the range reads use.
    case Attribute::numberOfCharacters:
        if (e->numberOfCharacters)
            return {Error::success, *e->numberOfCharacters};
        if (const auto* s = std::get_if<QString>(&e->value))
            return {Error::success, qint64(s->size())};
        return {Error::attributeUnsupported, {}};
    case Attribute::menuBar:
        if (!isApp)
            return {Error::attributeUnsupported, {}};
        for (SimElement* c : e->children)
            if (c->role == QLatin1String(ax::role::menuBar))
                return {Error::success, handle(c)};
        return {Error::noValue, {}};
    case Attribute::minimized:
        if (!e->hasMinimized)
            return {Error::attributeUnsupported, {}};
        return {Error::success, e->minimized};
    case Attribute::closeButton:
        if (!e->isWindow())
            return {Error::attributeUnsupported, {}};
        if (!e->closeButton)
            return {Error::noValue, {}};
        return {Error::success, handle(e->closeButton)};
    case Attribute::focused:
        // True for one element per application at most, even if the application is not frontmost.
        return {Error::success, focusedElement(e->pid) == e};
    case Attribute::focusedWindow: {
        if (!isApp)
            return {Error::attributeUnsupported, {}};
        SimElement* w = focusedWindow(e->pid);
        if (!w)
            return {Error::noValue, {}};
        return {Error::success, handle(w)};
    }
    case Attribute::focusedUIElement: {
        if (!isApp)
            return {Error::attributeUnsupported, {}};
        SimElement* f = focusedElement(e->pid);
        if (!f)
            return {Error::noValue, {}};
        return {Error::success, handle(f)};
    }
    case Attribute::enabled:
        return {Error::success, e->enabled};
    case Attribute::horizontalScrollBar:
        if (!e->horizontalScrollBar)
            return {Error::attributeUnsupported, {}};
        return {Error::success, handle(e->horizontalScrollBar)};
    case Attribute::menuItemMarkChar:
        if (e->role != QLatin1String(ax::role::menuItem))
            return {Error::attributeUnsupported, {}};
        if (!e->markChar)
            return {Error::noValue, {}};
        return {Error::success, *e->markChar};
    }
    return {Error::attributeUnsupported, {}};
}

// A call that is refused leaves no "read" entry in the log, as that is written only after
// admission.
ax::Reply SimDesktop::copyAttributeValue(const ax::Element& h, ax::Attribute a) {
    std::lock_guard guard(mutex);
    SimElement* e = element(h);
    if (!e)
        return {ax::Error::invalidElement, {}};
    if (const auto admitted = admit(e, a); admitted != ax::Error::success)
        return {admitted, {}};
    // A hook may have removed it.
    e = element(h);
    if (!e)
        return {ax::Error::invalidElement, {}};
    note(QStringLiteral("read %1 of %2").arg(ax::name(a), e->describe()));
    return readAttribute(e, a);
}

// Fills `out` with one slot per requested attribute, in the same order. A failing attribute puts
// its error into its slot and the call as a whole still succeeds: asking a plain button for title
// and rows gives its title and an attributeUnsupported slot.
ax::Error SimDesktop::copyMultipleAttributeValues(const ax::Element& h,
                                                  std::span<const ax::Attribute> attributes,
                                                  std::vector<ax::Value>& out) {
    std::lock_guard guard(mutex);
    // Cleared before any check, so a failed call leaves no values from an earlier one.
    out.clear();
    SimElement* e = element(h);
    if (!e)
        return ax::Error::invalidElement;
    // Admitted once for the whole batch: it counts as one call and meets the general latency once,
    // whatever the number of attributes.
    if (const auto admitted = admit(e, std::nullopt); admitted != ax::Error::success)
        return admitted;
    e = element(h);
    if (!e)
        return ax::Error::invalidElement;
    for (ax::Attribute a : attributes) {
        ax::Reply r = readAttribute(e, a);
        if (r.error == ax::Error::success)
            out.push_back(std::move(r.value));
        else
            out.emplace_back(std::in_place_type<ax::SlotError>, r.error);
    }
    return ax::Error::success;
}

// The attribute itself is not looked at: every call returns the text of a range, and any other
// type of parameter is an illegal argument.
ax::Reply SimDesktop::copyParameterizedAttributeValue(const ax::Element& h, ax::ParameterizedAttribute,
                                                      const ax::Value& parameter) {
    std::lock_guard guard(mutex);
    SimElement* e = element(h);
    if (!e)
        return {ax::Error::invalidElement, {}};
    if (const auto admitted = admit(e, std::nullopt); admitted != ax::Error::success)
        return {admitted, {}};
    e = element(h);
    if (!e)
        return {ax::Error::invalidElement, {}};
    const auto* range = std::get_if<ax::Range>(&parameter);
    if (!range)
        return {ax::Error::illegalArgument, {}};
    // An element with its own function for ranges gets the range unchecked, so that function has
    // to deal with bounds itself.
    if (e->stringForRange)
        return {ax::Error::success, e->stringForRange(*range)};
    const auto* s = std::get_if<QString>(&e->value);
    if (!s)
        return {ax::Error::attributeUnsupported, {}};
    // For a value of 5 characters, location 3 with length 2 is accepted, while length 3 reaches 6
    // and is refused. A zero length at the very end is fine.
    if (range->location < 0 || range->length < 0 || range->location + range->length > s->size())
        return {ax::Error::illegalArgument, {}};
    return {ax::Error::success, s->mid(range->location, range->length)};
}

// An element's own writer for the attribute comes first and replaces the built-in handling below,
// including its type checks.
ax::Error SimDesktop::setAttributeValue(const ax::Element& h, ax::Attribute a, const ax::Value& v) {
    std::lock_guard guard(mutex);
    SimElement* e = element(h);
    if (!e)
        return ax::Error::invalidElement;
    if (const auto admitted = admit(e, a, std::nullopt, true); admitted != ax::Error::success)
        return admitted;
    e = element(h);
    if (!e)
        return ax::Error::invalidElement;
    note(QStringLiteral("set %1 of %2").arg(ax::name(a), e->describe()));
    // The writer is copied before the call, since it may remove the element that holds it.
    if (auto it = e->writers.find(a); it != e->writers.end())
        return std::function<ax::Error(const ax::Value&)>(it->second)(v);
    switch (a) {
    case ax::Attribute::focused: {
        const bool* on = std::get_if<bool>(&v);
        if (!on)
            return ax::Error::illegalArgument;
        // Writing false succeeds but moves no focus.
        if (*on)
            setFocusedElement(e->pid, e);
        return ax::Error::success;
    }
    case ax::Attribute::minimized: {
        const bool* on = std::get_if<bool>(&v);
        if (!e->hasMinimized)
            return ax::Error::attributeUnsupported;
        if (!on)
            return ax::Error::illegalArgument;
        e->minimized = *on;
        // Restoring a window also brings it up in its stack; minimising leaves it in the stack,
        // where focus and hit tests skip it.
        if (!*on)
            raiseWindow(e);
        return ax::Error::success;
    }
    case ax::Attribute::value:
        if (!e->valueWritable)
            return ax::Error::attributeUnsupported;
        // The new value must have the type the element already holds: text for a text value, a
        // number for a number. Anything else is an illegal argument and changes nothing.
        if (const auto* s = std::get_if<QString>(&v); s && std::holds_alternative<QString>(e->value)) {
            e->value = *s;
            return ax::Error::success;
        }
        if (const auto* d = std::get_if<double>(&v); d && std::holds_alternative<double>(e->value)) {
            e->value = *d;
            return ax::Error::success;
        }
        return ax::Error::illegalArgument;
    default:
        return ax::Error::attributeUnsupported;
    }
}

// The element's own reaction comes first; without one, only raising a window is built in, and that
// fails for a window that is not shown.
ax::Error SimDesktop::performAction(const ax::Element& h, ax::Action a) {
    std::lock_guard guard(mutex);
    SimElement* e = element(h);
    if (!e)
        return ax::Error::invalidElement;
    if (const auto admitted = admit(e, std::nullopt, a); admitted != ax::Error::success)
        return admitted;
    e = element(h);
    if (!e)
        return ax::Error::invalidElement;
    note(QStringLiteral("%1 %2").arg(ax::name(a), e->describe()));
    // A copy: the reaction may remove the element that holds it.
    if (auto it = e->actions.find(a); it != e->actions.end())
        return std::function<ax::Error()>(it->second)();
    if (a == ax::Action::raise && e->isWindow()) {
        if (!isShown(e))
            return ax::Error::failure;
        raiseWindow(e);
        return ax::Error::success;
    }
    return ax::Error::actionUnsupported;
}

// Searches the children from last to first, so of two overlapping siblings the later one is hit. A
// child without a usable frame is skipped together with everything inside it.
SimElement* SimDesktop::deepestAt(SimElement* e, double x, double y) const {
    for (auto it = e->children.rbegin(); it != e->children.rend(); ++it) {
        SimElement* c = *it;
        if (!c->frame || c->nonFinite || c->isWindow())
            continue;
        const QRectF& f = *c->frame;
        // The right and bottom edges are outside: of two tiles at x = 100 and x = 150, each 50
        // wide, the point 150 hits only the second.
        if (x >= f.left() && x < f.right() && y >= f.top() && y < f.bottom())
            return deepestAt(c, x, y);
    }
    return e;
}

// The frontmost window containing the point takes the hit, even if it belongs to another
// application, which is how covers get in the way.
SimElement* SimDesktop::hitTest(double x, double y) const {
    for (SimElement* w : zorder) {
        if (w->minimized || !w->frame)
            continue;
        const QRectF& f = *w->frame;
        if (x >= f.left() && x < f.right() && y >= f.top() && y < f.bottom())
            return deepestAt(w, x, y);
    }
    return nullptr;
}

ax::Reply SimDesktop::elementAtPosition(const ax::Element& sw, float x, float y) {
    std::lock_guard guard(mutex);
    SimElement* e = element(sw);
    if (!e)
        return {ax::Error::invalidElement, {}};
    if (e != systemWide)
        return {ax::Error::illegalArgument, {}};
    // Counted here because hit tests skip `admit`: no hook, hang or latency applies to them.
    ++axCalls;
    SimElement* hit = hitTest(x, y);
    if (!hit)
        return {ax::Error::noValue, {}};
    // Without trust only the messenger's elements are withheld; a window covering it is still
    // reported.
    if (isMessengerElement(hit) && !scene.trusted)
        return {ax::Error::apiDisabled, {}};
    return {ax::Error::success, handle(hit)};
}

// ---------------------------------------------------------------- input

std::optional<ax::Point> SimDesktop::cursorLocation() {
    std::lock_guard guard(mutex);
    if (scene.faults.eventCreationFails)
        return std::nullopt;
    return cursorAt;
}

// Only builds the event; nothing happens until `post`. The click state starts at 0, and
// `handleMouse` takes only 1 for a click, so it must be set on the release event.
std::unique_ptr<input::Event> SimDesktop::mouseEvent(input::MouseType type, ax::Point at) {
    std::lock_guard guard(mutex);
    if (scene.faults.eventCreationFails)
        return nullptr;
    auto ev = std::make_unique<SimEvent>();
    ev->mouse = true;
    ev->type = type;
    ev->at = at;
    return ev;
}

std::unique_ptr<input::Event> SimDesktop::keyEvent(quint16 keyCode, bool down) {
    std::lock_guard guard(mutex);
    if (scene.faults.eventCreationFails)
        return nullptr;
    auto ev = std::make_unique<SimEvent>();
    ev->key = keyCode;
    ev->down = down;
    return ev;
}

// Events of another type and fields other than the click state are ignored without an error.
void SimDesktop::setIntegerField(input::Event& ev, input::Field field, qint64 value) {
    if (auto* e = dynamic_cast<SimEvent*>(&ev); e && field == input::Field::clickState)
        e->clickState = value;
}

void SimDesktop::setFlags(input::Event& ev, quint64 flags) {
    if (auto* e = dynamic_cast<SimEvent*>(&ev))
        e->flags = flags;
}

void SimDesktop::setUnicodeString(input::Event& ev, std::u16string_view text) {
    // The QString constructor copies the characters, so the caller's buffer need not live until
    // the event is posted.
    if (auto* e = dynamic_cast<SimEvent*>(&ev))
        e->text = QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

// The event is handled before this returns, apart from what the reactions schedule for later.
void SimDesktop::post(const input::Event& ev) {
    std::lock_guard guard(mutex);
    const auto* e = dynamic_cast<const SimEvent*>(&ev);
    if (!e)
        return;
    if (e->mouse)
        handleMouse(*e);
    else
        handleKey(*e);
}

// Moves the cursor without an event, so the hovered element stays as it was until a mouse-moved
// event is posted.
bool SimDesktop::warpCursor(ax::Point p) {
    std::lock_guard guard(mutex);
    cursorAt = p;
    note(QStringLiteral("warp %1").arg(pointText(p)));
    return true;
}

// Notifies the nearest ancestor with a hover callback, first the one being left and then the one
// entered. Moving between two children of a tile sends the tile no "false" but another "true", so
// callbacks have to accept repeats.
void SimDesktop::setHovered(SimElement* e) {
    if (hoverElement == e)
        return;
    SimElement* old = hoverElement;
    hoverElement = e;
    for (SimElement* x = old; x; x = x->parent)
        if (x->onHover) {
            if (!e || !e->isInside(x))
                std::function<void(bool)>(x->onHover)(false);
            // Leaving the loop right after the callback matters: it may have removed `x`, whose
            // parent must then not be read.
            break;
        }
    for (SimElement* x = e; x; x = x->parent)
        if (x->onHover) {
            std::function<void(bool)>(x->onHover)(true);
            break;
        }
}

void SimDesktop::handleMouse(const SimEvent& ev) {
    cursorAt = ev.at;
    // Indexed by the event type, so the order must match that of input::MouseType.
    static const char* names[] = {"mouse moved", "mouse down", "mouse up"};
    note(QStringLiteral("%1 %2").arg(QLatin1String(names[int(ev.type)]), pointText(ev.at)));
    SimElement* hit = hitTest(ev.at.x, ev.at.y);
    switch (ev.type) {
    case input::MouseType::moved:
        setHovered(hit);
        return;
    case input::MouseType::leftDown:
        // Remembers the id and not the pointer, so an element rebuilt between press and release
        // does not count as the same one.
        pressedId = hit ? hit->id : 0;
        return;
    case input::MouseType::leftUp:
        break;
    }
    // Clears the press whatever follows, so that one press cannot serve two releases.
    const quint64 pressed = std::exchange(pressedId, 0);
    // A click needs press and release on the same element and a click state of exactly 1, so the
    // second release of a double click does nothing here.
    if (!hit || hit->id != pressed || ev.clickState != 1)
        return;
    note(QStringLiteral("click %1").arg(hit->describe()));
    if (hit->pid == selfPid || hit->pid == otherPid)
        lostClickList << hit->describe();
    if (hit->pid != front) {
        // A click on an inactive application's window only brings it forward.
        if (!(isMessengerElement(hit) && scene.faults.activationRefused))
            setFrontmost(hit->pid);
        return;
    }
    if (!isMessengerElement(hit))
        return;
    // The click goes to the nearest ancestor with a reaction, so a label inside a button presses
    // the button, and the search stops there.
    for (SimElement* x = hit; x; x = x->parent)
        if (x->onClick) {
            std::function<void()>(x->onClick)();
            return;
        }
}

// Only the press has an effect; a release is merely logged. Keys go to the frontmost application,
// and the messenger receives them only while it is that one.
void SimDesktop::handleKey(const SimEvent& ev) {
    note(QStringLiteral("key %1 %2 flags %3%4")
             .arg(ev.key)
             .arg(ev.down ? QStringLiteral("down") : QStringLiteral("up"))
             .arg(ev.flags, 0, 16)
             .arg(ev.text.isEmpty() ? QString() : QStringLiteral(" '%1'").arg(ev.text)));
    if (!ev.down)
        return;
    const auto pid = kakao->pid();
    if (!pid || front != *pid) {
        // A lost key is listed by its text, or by its code when it carries none, such as "key 53".
        // `keyRecords` also notes what was focused in the application that received it.
        lostKeyList << (ev.text.isEmpty() ? QStringLiteral("key %1").arg(ev.key) : ev.text);
        SimElement* receiver = focusedElement(front);
        keyRecords.push_back(KeyRecord{ev.key, ev.flags, ev.text, front,
                                       receiver ? receiver->describe() : QStringLiteral("nothing")});
        return;
    }
    // May be null when the messenger has no window to take the focus; the key is then recorded for
    // "nothing" and still passed on.
    SimElement* receiver = focusedElement(*pid);
    keyRecords.push_back(KeyRecord{ev.key, ev.flags, ev.text, *pid,
                                   receiver ? receiver->describe() : QStringLiteral("nothing")});
    note(QStringLiteral("key %1 to %2").arg(ev.key).arg(keyRecords.back().receiver));
    kakao->handleKey(receiver, ev.key, ev.flags, ev.text);
}

// ---------------------------------------------------------------- applications

std::optional<QString> SimDesktop::applicationPath(const QString& bundleId) {
    std::lock_guard guard(mutex);
    if (!scene.installed || bundleId != QLatin1String(apps::messengerBundleId))
        return std::nullopt;
    return messengerPath;
}

// Gives no pid for another path, a messenger that is not installed or a launch that fails. The
// inner block releases the mutex before the coroutine returns its result, so the code waiting for
// it does not resume under the lock.
QCoro::Task<std::optional<qint32>> SimDesktop::openApplication(const QString& path, bool activates) {
    std::optional<qint32> pid;
    {
        std::lock_guard guard(mutex);
        note(QStringLiteral("open application %1").arg(path));
        if (path == messengerPath && scene.installed && !scene.faults.launchFails) {
            // A running messenger is only brought forward: a closed main window stays closed until its
            // "채팅" menu item shows it again.
            pid = kakao->pid();
            if (!pid)
                pid = kakao->launch();
            if (activates)
                activate(*pid);
        }
    }
    co_return pid;
}

std::vector<qint32> SimDesktop::runningApplications(const QString& bundleId) {
    std::lock_guard guard(mutex);
    if (bundleId == QLatin1String(apps::messengerBundleId))
        if (const auto pid = kakao->pid())
            return {*pid};
    return {};
}

bool SimDesktop::isActive(qint32 pid) {
    std::lock_guard guard(mutex);
    return front == pid;
}

// True means only that the application exists and the request was taken; it comes to the front
// after the activation time, so callers have to watch `isActive`.
bool SimDesktop::activate(qint32 pid) {
    std::lock_guard guard(mutex);
    if (!apps.count(pid))
        return false;
    note(QStringLiteral("activate %1").arg(pid));
    schedule(scene.timing.activation, [this, pid] {
        if (!apps.count(pid))
            return;
        // A refusal stays silent, since `activate` has already returned true. The fault is read
        // when the timer fires, not when the request was made.
        if (isMessengerElement(apps[pid]) && scene.faults.activationRefused)
            return;
        setFrontmost(pid);
    });
    return true;
}

std::optional<QString> SimDesktop::bundlePath(qint32 pid) {
    std::lock_guard guard(mutex);
    // With the messenger not running its pid is an empty optional, which equals no number.
    if (kakao->pid() == pid)
        return messengerPath;
    if (pid == selfPid)
        return QStringLiteral("/Applications/Quillary.app");
    return std::nullopt;
}

std::optional<QString> SimDesktop::infoString(const QString& path, const QString& key) {
    std::lock_guard guard(mutex);
    if (path == messengerPath && key == QLatin1String(apps::bundleVersionKey))
        return scene.bundleVersion;
    return std::nullopt;
}

void SimDesktop::activateSelf() {
    std::lock_guard guard(mutex);
    // Immediate, unlike `activate`, which goes through a timer.
    setFrontmost(selfPid);
}

bool SimDesktop::openUrl(const QUrl& url) {
    std::lock_guard guard(mutex);
    urls.push_back(url);
    note(QStringLiteral("open url %1").arg(url.toString()));
    // The permission page goes to the installed handler; any other address is only recorded, and
    // the result says no more than whether the URL is well formed.
    if (url == QUrl(QString::fromLatin1(apps::permissionPageUrl)) && permissionPageOpened) {
        permissionPageOpened();
        return true;
    }
    return url.isValid();
}

} // namespace sim
