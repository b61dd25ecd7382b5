/*
 * Drives a simulated desktop through its accessibility, input and application calls, and checks
 * the values, error codes and virtual time that come back. The fixture builds a fresh element tree
 * for each test. Tests change that tree and the desktop's state through raw pointers, then observe
 * the result through handles. Faults and scenario settings are switched on the live desktop in the
 * middle of a test, so the order of steps matters. Delays pass on a virtual clock shared with the
 * desktop, which a test moves forward itself when it waits for something.
 */
#include "platform/sim/SimDesktop.h"
#include "SimServices.h"
#include "platform/sim/SimMessenger.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace std::chrono_literals;
using sim::SimDesktop;
using sim::SimElement;

namespace {
const QString windowRole = QString::fromLatin1(ax::role::window);
const QString buttonRole = QString::fromLatin1(ax::role::button);

// A desktop whose running messenger has no windows of its own; the test builds a small tree in it.
class SimDesktopTest : public ::testing::Test {
protected:
    // The desktop takes the clock and the folder's path while it is being constructed, so `dir`
    // and `clock` must stay declared before `desk`: members are initialized in declaration order,
    // whatever this list says.
    SimDesktopTest() : desk(clock, fixtures::simServices(dir.path()), scenario()) {
        pid = *desk.messengerPid();
        app = desk.applicationNode(pid);
        // Frames are x, y, width and height in screen coordinates. The window covers x 100 to 500
        // and y 100 to 400, the group its top 100 units, and the button x 120 to 200 and y 120 to
        // 144 inside the group. So (130, 130) lies on the button and (300, 150) on the group
        // alone; the tests below rely on those two points.
        window = desk.create(app, windowRole, QStringLiteral("창"), QRectF(100, 100, 400, 300));
        window->hasMinimized = true;
        group = desk.create(window, QString::fromLatin1(ax::role::group), {}, QRectF(100, 100, 400, 100));
        button = desk.create(group, buttonRole, QStringLiteral("확인"), QRectF(120, 120, 80, 24));
        // The field is a child of the window, not of the group, so it survives when the group is
        // removed.
        field = desk.create(window, QString::fromLatin1(ax::role::textField), {}, QRectF(120, 220, 200, 22));
        field->value = QStringLiteral("가족");
        field->valueWritable = true;
        // Hit tests and focus need a window on screen, and clicks need the messenger in front: a
        // click on it while another application is active activates it without reaching the
        // element's handler.
        desk.showWindow(window);
        desk.setFrontmost(pid);
    }
    static sim::Scenario scenario() {
        sim::Scenario s;
        // The constructor dereferences `messengerPid()`, which needs a running messenger. With the
        // main window closed, the application's window list holds just the one window the fixture
        // adds.
        s.running = true;
        s.mainWindow = sim::MainWindowState::closed;
        return s;
    }
    // Turns a pointer into the handle that the accessibility calls take. Once an element is
    // removed its old handle is refused, so a test that needs one afterwards must take it before
    // the removal.
    ax::Element h(SimElement* e) { return desk.handle(e); }

    QTemporaryDir dir;
    VirtualClock clock;
    SimDesktop desk;
    qint32 pid = 0;
    SimElement* app = nullptr;
    SimElement* window = nullptr;
    SimElement* group = nullptr;
    SimElement* button = nullptr;
    SimElement* field = nullptr;
};
} // namespace

TEST_F(SimDesktopTest, ReadsAttributesAndTreeLinks) {
    EXPECT_EQ(std::get<QString>(desk.copyAttributeValue(h(button), ax::Attribute::role).value), buttonRole);
    EXPECT_EQ(std::get<QString>(desk.copyAttributeValue(h(button), ax::Attribute::title).value), "확인");
    // An attribute the element supports but has no content for gives `noValue`; one that does not
    // belong to it, such as `windows` on a button below, gives `attributeUnsupported`.
    EXPECT_EQ(desk.copyAttributeValue(h(button), ax::Attribute::description).error, ax::Error::noValue);
    EXPECT_EQ(std::get<ax::Element>(desk.copyAttributeValue(h(button), ax::Attribute::parent).value),
              h(group));
    EXPECT_EQ(std::get<ax::Element>(desk.copyAttributeValue(h(window), ax::Attribute::parent).value), h(app));
    const auto windows = desk.copyAttributeValue(h(app), ax::Attribute::windows);
    EXPECT_EQ(std::get<std::vector<ax::Element>>(windows.value), std::vector<ax::Element>{h(window)});
    EXPECT_EQ(std::get<ax::Point>(desk.copyAttributeValue(h(button), ax::Attribute::position).value),
              (ax::Point{120, 120}));
    EXPECT_EQ(std::get<ax::Size>(desk.copyAttributeValue(h(button), ax::Attribute::size).value),
              (ax::Size{80, 24}));
    EXPECT_EQ(desk.copyAttributeValue(h(button), ax::Attribute::windows).error,
              ax::Error::attributeUnsupported);
    // The role alone does not make an element pressable: the fixture gave this button a title and
    // a frame, but no handler.
    EXPECT_EQ(desk.performAction(h(button), ax::Action::press), ax::Error::actionUnsupported);
    EXPECT_EQ(desk.copyAttributeValue(ax::Element(), ax::Attribute::role).error, ax::Error::invalidElement);
}

TEST_F(SimDesktopTest, MultipleReadMarksFailedSlotsAndRangesAreUtf16) {
    // In UTF-16 this is 6 units: 1 for the syllable, 2 for the thumb, 2 for its skin tone and 1
    // for the letter.
    field->value = QStringLiteral("가👍🏽a");
    std::vector<ax::Value> out;
    const ax::Attribute wanted[] = {ax::Attribute::value, ax::Attribute::numberOfCharacters,
                                    ax::Attribute::rows};
    // The call as a whole succeeds although `rows` does not apply to a text field. The failure
    // sits in its own slot, so the results still line up with the requested attributes.
    ASSERT_EQ(desk.copyMultipleAttributeValues(h(field), wanted, out), ax::Error::success);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(std::get<QString>(out[0]), QStringLiteral("가👍🏽a"));
    EXPECT_EQ(std::get<qint64>(out[1]), 6);
    EXPECT_EQ(std::get<ax::SlotError>(out[2]).code, ax::Error::attributeUnsupported);
    // Start 1 and length 4 cover units 1 to 4, both surrogate pairs, so the emoji comes back
    // whole. A length of 7 from 0 runs past the 6 units and is refused, not shortened.
    const auto part = desk.copyParameterizedAttributeValue(
        h(field), ax::ParameterizedAttribute::stringForRange, ax::Range{1, 4});
    EXPECT_EQ(std::get<QString>(part.value), QStringLiteral("👍🏽"));
    EXPECT_EQ(desk.copyParameterizedAttributeValue(h(field), ax::ParameterizedAttribute::stringForRange,
                                                   ax::Range{0, 7})
                  .error,
              ax::Error::illegalArgument);
}

TEST_F(SimDesktopTest, RemovedElementsAndOtherBackendsHandlesAreInvalid) {
    const ax::Element old = h(button);
    // Removing the group takes its descendants along, which is why the button's handle dies too.
    desk.remove(group);
    EXPECT_EQ(desk.copyAttributeValue(old, ax::Attribute::role).error, ax::Error::invalidElement);
    // The id is never reused.
    SimElement* fresh = desk.create(window, buttonRole, QStringLiteral("새 버튼"), QRectF(0, 0, 1, 1));
    EXPECT_NE(h(fresh), old);

    // The second desktop has the same folder and scenario, yet refuses a handle that is still
    // valid in the first: a handle belongs to the desktop that issued it.
    VirtualClock otherClock;
    SimDesktop other(otherClock, fixtures::simServices(dir.path()), scenario());
    EXPECT_EQ(other.copyAttributeValue(h(fresh), ax::Attribute::role).error, ax::Error::invalidElement);
}

TEST_F(SimDesktopTest, UntrustedProcessGetsApiDisabledOnMessengerElementsOnly) {
    desk.scenario().trusted = false;
    EXPECT_FALSE(desk.isProcessTrusted());
    EXPECT_EQ(desk.copyAttributeValue(h(button), ax::Attribute::role).error, ax::Error::apiDisabled);
    // Counted after the refused read, so the comparison below shows that asking for trust adds no
    // call on the messenger. The prompt is recorded but does not grant trust.
    const int before = desk.axCallsOnMessenger();
    EXPECT_FALSE(desk.isProcessTrustedWithPrompt(true));
    EXPECT_EQ(desk.trustPrompts(), 1);
    EXPECT_EQ(desk.axCallsOnMessenger(), before);
    EXPECT_EQ(
        desk.copyAttributeValue(desk.applicationElement(SimDesktop::selfPid), ax::Attribute::role).error,
        ax::Error::success);
}

TEST_F(SimDesktopTest, LatencySpendsVirtualTimeAndFailsAboveTheTimeout) {
    // The timeout is set on the application's handle and also governs calls on elements below it.
    // A latency of 200 ms fits within 450 ms and is spent in full; one of 2 s is cut off, so the
    // failed call costs exactly 450 ms.
    ASSERT_EQ(desk.setMessagingTimeout(h(app), 0.45f), ax::Error::success);
    desk.faults().axLatency = 200ms;
    auto start = clock.elapsed();
    EXPECT_EQ(desk.copyAttributeValue(h(button), ax::Attribute::role).error, ax::Error::success);
    EXPECT_EQ(clock.elapsed() - start, std::chrono::nanoseconds(200ms));
    desk.faults().axLatency = 2s;
    start = clock.elapsed();
    EXPECT_EQ(desk.copyAttributeValue(h(button), ax::Attribute::role).error, ax::Error::cannotComplete);
    EXPECT_EQ(clock.elapsed() - start, std::chrono::nanoseconds(450ms));

    // Latency is cleared first; otherwise the 2 s delay alone would make the call fail and hide
    // the effect of the hang.
    desk.faults().axLatency = 0ms;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(clock.elapsed());
    desk.faults().axHang = sim::Hang{now, now + 1s};
    EXPECT_EQ(desk.performAction(h(window), ax::Action::raise), ax::Error::cannotComplete);
    clock.runFor(1s);
    EXPECT_EQ(desk.performAction(h(window), ax::Action::raise), ax::Error::success);
}

TEST_F(SimDesktopTest, HitTestTakesTheTopmostWindowAndTheDeepestFramedElement) {
    const ax::Element sw = desk.systemWideElement();
    EXPECT_EQ(std::get<ax::Element>(desk.elementAtPosition(sw, 130, 130).value), h(button));
    EXPECT_EQ(std::get<ax::Element>(desk.elementAtPosition(sw, 300, 150).value), h(group));
    EXPECT_EQ(desk.elementAtPosition(sw, 10, 10).error, ax::Error::noValue);
    // Frameless elements (menus) are never hit, nor anything below them.
    SimElement* menu = desk.create(button, QString::fromLatin1(ax::role::menu));
    desk.create(menu, QString::fromLatin1(ax::role::menuItem), QStringLiteral("항목"),
                QRectF(120, 120, 80, 24));
    // The menu item has the button's exact frame, but its parent has none, so the search stops at
    // the menu and the button is still the deepest hit.
    EXPECT_EQ(std::get<ax::Element>(desk.elementAtPosition(sw, 130, 130).value), h(button));

    SimElement* cover = desk.cover(QRectF(110, 110, 50, 50));
    const auto hit = desk.elementAtPosition(sw, 130, 130);
    EXPECT_EQ(std::get<ax::Element>(hit.value), h(cover));
    desk.uncover(cover);
    // With the cover gone, minimizing the window leaves nothing under the point, although the
    // frames are unchanged.
    window->minimized = true;
    EXPECT_EQ(desk.elementAtPosition(sw, 130, 130).error, ax::Error::noValue);
}

TEST_F(SimDesktopTest, NonFiniteFramesAreReportedAndNeverHit) {
    button->nonFinite = true;
    const auto pos = desk.copyAttributeValue(h(button), ax::Attribute::position);
    // NaN compares unequal even to itself, so the check needs `isnan`. The read itself reports the
    // bad coordinate as a value, while the hit test skips the button and settles on its parent.
    EXPECT_TRUE(std::isnan(std::get<ax::Point>(pos.value).x));
    EXPECT_EQ(std::get<ax::Element>(desk.elementAtPosition(desk.systemWideElement(), 130, 130).value),
              h(group));
}

TEST_F(SimDesktopTest, ActivationTakesItsDelayAndRaiseDoesNotActivate) {
    desk.activateSelf();
    EXPECT_FALSE(desk.isActive(pid));
    SimElement* second = desk.create(app, windowRole, QStringLiteral("둘째"), QRectF(600, 100, 200, 200));
    desk.showWindow(second);
    EXPECT_EQ(desk.focusedWindow(pid), second);
    EXPECT_EQ(desk.performAction(h(window), ax::Action::raise), ax::Error::success);
    // Raising changes which window the messenger would focus, even while another application is
    // active.
    EXPECT_EQ(desk.focusedWindow(pid), window);
    EXPECT_FALSE(desk.isActive(pid));
    // A true result means the request was accepted, not that the messenger is active yet; that
    // comes once the clock has run.
    EXPECT_TRUE(desk.activate(pid));
    EXPECT_FALSE(desk.isActive(pid));
    clock.runFor(30ms);
    EXPECT_TRUE(desk.isActive(pid));

    desk.faults().activationRefused = true;
    // The messenger is active at this point, so focus must be taken away first, or the last check
    // could not show a refusal. One second is well beyond the 30 ms that sufficed above.
    desk.stealFocus();
    desk.activate(pid);
    clock.runFor(1s);
    EXPECT_FALSE(desk.isActive(pid));
}

TEST_F(SimDesktopTest, FocusFollowsWritesAndFallsBackToTheWindow) {
    const ax::Element appH = h(app);
    // No element has been given focus yet, so the window stands in for it.
    EXPECT_EQ(std::get<ax::Element>(desk.copyAttributeValue(appH, ax::Attribute::focusedUIElement).value),
              h(window));
    EXPECT_EQ(desk.setAttributeValue(h(field), ax::Attribute::focused, true), ax::Error::success);
    EXPECT_EQ(std::get<ax::Element>(desk.copyAttributeValue(appH, ax::Attribute::focusedUIElement).value),
              h(field));
    EXPECT_TRUE(std::get<bool>(desk.copyAttributeValue(h(field), ax::Attribute::focused).value));
    // A boolean attribute refuses a string instead of converting it.
    EXPECT_EQ(desk.setAttributeValue(h(field), ax::Attribute::focused, QStringLiteral("yes")),
              ax::Error::illegalArgument);
    EXPECT_EQ(desk.setAttributeValue(h(field), ax::Attribute::value, QStringLiteral("친구")),
              ax::Error::success);
    EXPECT_EQ(std::get<QString>(desk.copyAttributeValue(h(field), ax::Attribute::value).value), "친구");
    // Minimizing the messenger's sole window leaves it with no focused window; restoring it brings
    // the focus back without a separate raise.
    EXPECT_EQ(desk.setAttributeValue(h(window), ax::Attribute::minimized, true), ax::Error::success);
    EXPECT_EQ(desk.copyAttributeValue(appH, ax::Attribute::focusedWindow).error, ax::Error::noValue);
    EXPECT_EQ(desk.setAttributeValue(h(window), ax::Attribute::minimized, false), ax::Error::success);
    EXPECT_EQ(std::get<ax::Element>(desk.copyAttributeValue(appH, ax::Attribute::focusedWindow).value),
              h(window));
}

TEST_F(SimDesktopTest, ClicksGoToTheHandlerAndKeysToOtherApplicationsAreLost) {
    int presses = 0;
    button->onClick = [&] { ++presses; };
    // Posts a full click: down then up at the same point, both with a click count of 1. The event
    // pointers are dereferenced unchecked, so it must not be used once `eventCreationFails` is
    // set, when creation returns null.
    const auto click = [&](ax::Point p) {
        auto down = desk.mouseEvent(input::MouseType::leftDown, p);
        auto up = desk.mouseEvent(input::MouseType::leftUp, p);
        desk.setIntegerField(*down, input::Field::clickState, 1);
        desk.setIntegerField(*up, input::Field::clickState, 1);
        desk.post(*down);
        desk.post(*up);
    };
    click({130, 130});
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(desk.cursor(), (ax::Point{130, 130}));
    // Down and up on different elements is no click.
    auto down = desk.mouseEvent(input::MouseType::leftDown, {130, 130});
    auto up = desk.mouseEvent(input::MouseType::leftUp, {300, 150});
    desk.setIntegerField(*up, input::Field::clickState, 1);
    desk.post(*down);
    desk.post(*up);
    EXPECT_EQ(presses, 1);

    desk.stealFocus();
    click({130, 130}); // only activates the messenger
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(desk.isActive(pid));

    desk.stealFocus();
    auto key = desk.keyEvent(input::keyA, true);
    // The text set here is what gets recorded as lost, not the letter of the key code.
    desk.setUnicodeString(*key, u"/Users");
    desk.post(*key);
    EXPECT_EQ(desk.lostKeys(), QStringList{"/Users"});
    EXPECT_TRUE(desk.warpCursor({5, 5}));
    EXPECT_EQ(*desk.cursorLocation(), (ax::Point{5, 5}));

    desk.faults().eventCreationFails = true;
    EXPECT_EQ(desk.mouseEvent(input::MouseType::moved, {1, 1}), nullptr);
    EXPECT_EQ(desk.keyEvent(input::keyReturn, true), nullptr);
    // The cursor was just at (5, 5), but reading its location fails under the same fault as
    // creating events.
    EXPECT_FALSE(desk.cursorLocation());
}

TEST_F(SimDesktopTest, ApplicationsAreFoundLaunchedAndInspected) {
    EXPECT_EQ(desk.applicationPath(QString::fromLatin1(apps::messengerBundleId)), SimDesktop::messengerPath);
    EXPECT_EQ(desk.runningApplications(QString::fromLatin1(apps::messengerBundleId)),
              std::vector<qint32>{pid});
    EXPECT_EQ(desk.infoString(*desk.bundlePath(pid), QString::fromLatin1(apps::bundleVersionKey)), "2000");
    // Opening a messenger that is already running yields the existing process id. `clock.run`
    // drives the pending operation to its result in virtual time.
    EXPECT_EQ(clock.run(desk.openApplication(SimDesktop::messengerPath, true)), pid);
    EXPECT_TRUE(desk.openUrl(QUrl(QString::fromLatin1(apps::permissionPageUrl))));
    EXPECT_EQ(desk.openedUrls().size(), 1u);

    desk.faults().launchFails = true;
    const ax::Element old = h(button);
    // Quitting invalidates the handles to its elements, and means the next open has to launch it,
    // which the fault turns into an empty result.
    desk.messenger().quit();
    EXPECT_EQ(desk.copyAttributeValue(old, ax::Attribute::role).error, ax::Error::invalidElement);
    EXPECT_EQ(clock.run(desk.openApplication(SimDesktop::messengerPath, true)), std::nullopt);
    desk.scenario().installed = false;
    EXPECT_EQ(desk.applicationPath(QString::fromLatin1(apps::messengerBundleId)), std::nullopt);
}
