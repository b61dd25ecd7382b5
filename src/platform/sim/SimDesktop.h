#pragma once

#include "platform/AppsBackend.h"
#include "platform/AxBackend.h"
#include "platform/Clock.h"
#include "platform/InputBackend.h"
#include "platform/OsServices.h"
#include "platform/sim/Scenario.h"
#include "platform/sim/SimElement.h"

#include <QObject>
#include <QRectF>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace sim {

class SimMessenger;

// The moments a test can hook into; `number` and `text` carry the event's detail.
enum class Hook {
    launched,
    mainWindowShown,
    searchValueSet,
    searchFiltered,
    rowMenuShown,
    roomWindowOpened,
    roomMenuOpened,
    settingsOpened,
    savePanelShown,
    goToShown,
    textTyped, // number: chunk #, from 1
    goToConfirmed,
    locationMenuShown,
    nameFieldSet, // text: the name
    savePressed,
    transcriptChunkWritten,
    noticeShown,
    drawerOpened,
    tileSelected,    // number: position in the tab, from 0
    downloadStarted, // number: batch #, from 1
    resultShown,     // number: batch #, from 1
    resultClosed,
    folderPressed,
    quietOpened,
    axCall // number: the call count; text: the call ("read AXRole of AXButton '메뉴' in '가족'")
};

struct HookEvent {
    Hook hook;
    int number = 0;
    QString text;
};

// One key that went down, and the element that received it.
struct KeyRecord {
    quint16 key = 0;
    quint64 flags = 0;
    QString text;
    qint32 pid = 0;   // the application it went to
    QString receiver; // "AXTextArea in '가족'", "AXTextField 'PathTextField' in '채팅방 설정'"
};

struct LogEntry {
    std::chrono::nanoseconds at{0};
    QString text;
};

// A simulated desktop: the screen, the cursor, three applications (our own, the messenger and an other one),
// one global window order, focus and activation, and the messenger itself. It answers the accessibility,
// input and application surfaces the automation uses. Every backend call may come from any thread; one
// mutex guards the model, and reactions run as timers on the shared clock on the desktop's thread.
class SimDesktop : public QObject, public ax::Backend, public input::Backend, public apps::Backend {
public:
    static constexpr qint32 selfPid = 100;
    static constexpr qint32 otherPid = 300;
    static constexpr qint32 firstMessengerPid = 500;
    static constexpr double screenWidth = 1920, screenHeight = 1080;
    inline static const QString messengerPath = QStringLiteral("/Applications/KakaoTalk.app");

    SimDesktop(Clock& clock, os::Services services, Scenario scenario);
    ~SimDesktop() override;

    Clock& clock() { return clk; }
    const os::Services& services() const { return os; }
    Scenario& scenario() { return scene; }
    Faults& faults() { return scene.faults; }
    Timing& timing() { return scene.timing; }
    SimMessenger& messenger() { return *kakao; }
    std::recursive_mutex& lock() const { return mutex; }

    // ---- accessibility
    bool isProcessTrusted() override;
    bool isProcessTrustedWithPrompt(bool prompt) override;
    ax::Element applicationElement(qint32 pid) override;
    ax::Element systemWideElement() override;
    ax::Error setMessagingTimeout(const ax::Element& app, float seconds) override;
    ax::Reply copyAttributeValue(const ax::Element&, ax::Attribute) override;
    ax::Error copyMultipleAttributeValues(const ax::Element&, std::span<const ax::Attribute>,
                                          std::vector<ax::Value>& out) override;
    ax::Reply copyParameterizedAttributeValue(const ax::Element&, ax::ParameterizedAttribute,
                                              const ax::Value& parameter) override;
    ax::Error setAttributeValue(const ax::Element&, ax::Attribute, const ax::Value&) override;
    ax::Error performAction(const ax::Element&, ax::Action) override;
    ax::Reply elementAtPosition(const ax::Element& systemWide, float x, float y) override;

    // ---- input
    std::optional<ax::Point> cursorLocation() override;
    std::unique_ptr<input::Event> mouseEvent(input::MouseType, ax::Point) override;
    std::unique_ptr<input::Event> keyEvent(quint16 keyCode, bool down) override;
    void setIntegerField(input::Event&, input::Field, qint64) override;
    void setFlags(input::Event&, quint64 flags) override;
    void setUnicodeString(input::Event&, std::u16string_view) override;
    void post(const input::Event&) override;
    bool warpCursor(ax::Point) override;

    // ---- applications
    std::optional<QString> applicationPath(const QString& bundleId) override;
    QCoro::Task<std::optional<qint32>> openApplication(const QString& path, bool activates) override;
    std::vector<qint32> runningApplications(const QString& bundleId) override;
    bool isActive(qint32 pid) override;
    bool activate(qint32 pid) override;
    std::optional<QString> bundlePath(qint32 pid) override;
    std::optional<QString> infoString(const QString& bundlePath, const QString& key) override;
    void activateSelf() override;
    bool openUrl(const QUrl&) override;

    // ---- what tests observe
    std::vector<LogEntry> log() const;
    QStringList logTexts() const;
    int axCallCount() const;
    int axCallsOnMessenger() const;
    QStringList lostKeys() const;
    // Every key that went down, with its receiver, in order.
    std::vector<KeyRecord> keyLog() const;
    QStringList lostClicks() const;
    QStringList sentMessages() const;
    std::vector<QUrl> openedUrls() const;
    int trustPrompts() const;
    ax::Point cursor() const;
    qint32 frontmost() const;
    std::optional<qint32> messengerPid() const;
    // The windows of an application, front first (minimised ones included, hidden ones not).
    std::vector<SimElement*> windowsOf(qint32 pid) const;
    SimElement* focusedWindow(qint32 pid) const;
    SimElement* focusedElement(qint32 pid) const;
    SimElement* hovered() const;

    // ---- hooks and test-side actions
    void on(Hook hook, std::function<void(const HookEvent&)> fn);
    void emitHook(Hook hook, int number = 0, const QString& text = {});
    // A window of the other application over `rect`; floating ones stay above everything. Returns it.
    SimElement* cover(const QRectF& rect, bool floating = true);
    void uncover(SimElement* window);
    void stealFocus();
    // A window of our own application (a covering main window, for example).
    SimElement* addSelfWindow(const QRectF& rect);
    // The permission flow of the demo: what opening the permission page and the trust prompt show.
    void setPermissionHandlers(std::function<void()> pageOpened, std::function<void()> promptShown);
    void setTrusted(bool trusted);

    // ---- the element model, for the messenger
    SimElement* create(SimElement* parent, const QString& role, const QString& title = {},
                       std::optional<QRectF> frame = std::nullopt);
    // Removes the element and its subtree; handles to them go dead. Fixes focus and hover.
    void remove(SimElement* element);
    SimElement* element(quint64 id) const;
    SimElement* element(const ax::Element& handle) const;
    ax::Element handle(const SimElement* element);
    SimElement* applicationNode(qint32 pid) const;
    // Puts a window in front of its application's windows (and of everything when the application is
    // frontmost), focused.
    void showWindow(SimElement* window, bool focus = true);
    void hideWindow(SimElement* window); // leaves the order, keeps the element
    void raiseWindow(SimElement* window);
    void setFocusedElement(qint32 pid, SimElement* element);
    bool isShown(const SimElement* window) const;
    void setFrontmost(qint32 pid);
    // Runs `fn` after `delay` times the slowness, on the desktop's thread.
    void schedule(std::chrono::milliseconds delay, std::function<void()> fn);
    void note(const QString& text);
    std::chrono::milliseconds scaled(std::chrono::milliseconds delay) const;
    // Removes an application's whole tree (a quit messenger).
    void removeApplication(qint32 pid);
    SimElement* makeApplication(qint32 pid, const QString& name);

private:
    struct SimEvent;
    SimElement* hitTest(double x, double y) const;
    SimElement* deepestAt(SimElement* e, double x, double y) const;
    bool isMessengerElement(const SimElement* e) const;
    // Counts the call, applies trust, hangs and latency. success or the error to answer.
    // The axCall hook's text names the call: the attribute read or set, or the action, and the element.
    ax::Error admit(const SimElement* target, std::optional<ax::Attribute> attribute,
                    std::optional<ax::Action> action = std::nullopt, bool write = false);
    ax::Reply readAttribute(SimElement* e, ax::Attribute a);
    ax::Point absoluteCursorClamp(ax::Point p) const;
    void handleMouse(const SimEvent& ev);
    void handleKey(const SimEvent& ev);
    void setHovered(SimElement* e);
    std::vector<ax::Element> handles(const std::vector<SimElement*>& list);
    // Where a window not yet in the z-order goes when shown or raised: past the floating windows
    // unless it floats itself, then at the top of its own application's windows.
    std::vector<SimElement*>::iterator stackSlot(const SimElement* w);

    Clock& clk;
    VirtualClock* virtualClock = nullptr;
    os::Services os;
    Scenario scene;
    mutable std::recursive_mutex mutex;
    QObject* timerContext;

    quint64 nextId = 1;
    std::unordered_map<quint64, std::unique_ptr<SimElement>> elements;
    std::map<qint32, SimElement*> apps;
    std::map<qint32, SimElement*> focused; // per application
    std::map<qint32, float> timeouts;      // per application element id
    std::vector<SimElement*> zorder;       // front first, shown windows only
    SimElement* systemWide = nullptr;
    qint32 front = selfPid;
    ax::Point cursorAt{960, 540};
    SimElement* hoverElement = nullptr;
    quint64 pressedId = 0;

    std::vector<LogEntry> entries;
    int axCalls = 0;
    int axMessengerCalls = 0;
    QStringList lostKeyList, lostClickList;
    std::vector<KeyRecord> keyRecords;
    std::vector<QUrl> urls;
    int prompts = 0;
    std::function<void()> permissionPageOpened;
    std::function<void()> trustPromptShown;
    std::multimap<Hook, std::function<void(const HookEvent&)>> hooks;

    std::unique_ptr<SimMessenger> kakao;
    friend class SimMessenger;
};

} // namespace sim
