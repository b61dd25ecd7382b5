/*
 * Builds the ground the automation tests stand on: a fixture makes a temporary home folder, a
 * simulated desktop and the automation that acts on it. A test adjusts a scenario, passes it to
 * `start()`, then drives coroutines to their end with `run()` or `failure()`. Both go through the
 * one virtual clock that the desktop and the automation also use, so waiting costs no real time.
 * Single steps are reached through `inner()`, and the desktop can be changed behind the
 * automation's back through `messenger()`.
 */
#pragma once

// A simulated desktop with the messenger on virtual time, and one `KakaoTalk` driving it.

#include "SimServices.h"
#include "automation/KakaoError.h"
#include "automation/KakaoTalk.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimMessenger.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// The automation's inner steps, for the tests that pin them one by one.
struct KakaoTalkTestAccess {
    // Held by reference, so a wrapper is good only until the next `start()`, which destroys the
    // automation it points to. Take a new one from `inner()` afterwards.
    KakaoTalk& kakao;
    // The wrapper is no coroutine itself: it hands on the automation's own task, which therefore
    // does not depend on the temporary that `inner()` returns.
    QCoro::Task<KakaoTalk::Connection> connect(CancelToken t = {}) { return kakao.connect(t); }
    QCoro::Task<AXNode> revealChatWindow(AXNode root, qint32 app, CancelToken t = {}) {
        return kakao.revealChatWindow(root, app, t);
    }
    QCoro::Task<void> setSearchVisibility(bool visible, AXNode window, qint32 app, CancelToken t = {}) {
        return kakao.setSearchVisibility(visible, window, app, t);
    }
    QCoro::Task<bool> pressControl(AXNode control, qint32 app, bool tryAXPress, CancelToken t = {}) {
        return kakao.pressControl(control, app, tryAXPress, t);
    }
    QCoro::Task<void> closePreviousSettings(AXNode root, CancelToken t = {}) {
        return kakao.closePreviousSettings(root, t);
    }
    void checkForBlockingWindow(const AXNode& root) { kakao.checkForBlockingWindow(root); }
    bool postKey(quint16 key, quint64 flags, const std::u16string& text) {
        return kakao.postKey(key, flags, text);
    }
    // Returns the field by reference so that a test can plant a window there. The automation then
    // treats that window as one it opened itself and closes it before searching.
    std::optional<AXNode>& openedSettings() { return kakao.openedSettings; }
    static std::optional<AXNode> searchField(const AXNode& w) { return KakaoTalk::searchField(w); }
    static std::optional<AXNode> mainChatWindow(const std::vector<AXNode>& w) {
        return KakaoTalk::mainChatWindow(w);
    }
    static std::optional<QString> recoverTeamChatTitle(const QString& n) {
        return KakaoTalk::recoverTeamChatTitle(n);
    }
    static std::vector<AXNode> exactMatches(const AXNode& t, const QString& n) {
        return KakaoTalk::exactMatches(t, n);
    }
    static std::optional<AXNode> secondSettingsTab(const AXNode& w) {
        return KakaoTalk::secondSettingsTab(w);
    }
    bool locationMenu(const AXNode& menu, const QString& folder) { return kakao.locationMenu(menu, folder); }
    QSet<QString> breadcrumbNames(const QString& path) { return kakao.breadcrumbNames(path); }
};

namespace testbed {

inline sim::Room room(int id, const QString& name, int recency = 0) {
    sim::Room r;
    r.id = id;
    r.displayName = name;
    r.recency = recency;
    r.participants = {QStringLiteral("엄마")};
    // The second text holds a line break, so every room has one message that spans two lines.
    r.messages = {
        {QDate(2024, 5, 1), QStringLiteral("오후 3:04"), QStringLiteral("엄마"), QStringLiteral("안녕"), 0},
        {QDate(2024, 5, 1), QStringLiteral("오후 3:05"), QStringLiteral("김민수"),
         QStringLiteral("첫 줄\n둘째 줄"), 0}};
    return r;
}

// Rooms 1 and 4 share the name "가족"; 2 is "친구들"; 3 a team chat shown without its prefix.
inline sim::Scenario scenario() {
    sim::Scenario s;
    s.running = true;
    // An exact search for "가족" thus gives two rows, one for "친구들" gives one, and one for "친구"
    // gives none.
    s.rooms = {room(1, QStringLiteral("가족"), 0), room(2, QStringLiteral("친구들"), 1),
               room(3, QStringLiteral("개발팀"), 2), room(4, QStringLiteral("가족"), 3)};
    return s;
}

// Members are public so that table rows and hooks can act on the desktop.
class Bed : public ::testing::Test {
public:
    Bed() {
        QDir(dir.path()).mkpath(QStringLiteral("home/Documents"));
        QDir(dir.path()).mkpath(QStringLiteral("home/Downloads"));
        QDir(dir.path()).mkpath(QStringLiteral("export"));
        services = fixtures::simServices(dir.filePath(QStringLiteral("home")));
        exportFolder = dir.filePath(QStringLiteral("export"));
    }
    // Builds the desktop and the automation from `s` (call once per test, after changing it).
    void start(sim::Scenario s = scenario()) {
        // The automation goes first because it was built on the desktop that the next line
        // replaces. The clock and the temporary folder are kept, so elapsed time and files carry
        // over when a test starts again.
        kakao.reset();
        desk = std::make_unique<sim::SimDesktop>(clock, services, std::move(s));
        kakao = std::make_unique<KakaoTalk>(KakaoPlatform::of(*desk, clock, services));
    }
    template <typename T> T run(QCoro::Task<T> task) { return clock.run(std::move(task)); }
    // The error kind the task ends with; fails the test when it ends otherwise.
    template <typename T> std::optional<KakaoError::Kind> failure(QCoro::Task<T> task) {
        // Only a `KakaoError` is turned into a value. Any other exception passes through to the
        // test, and a task that ends normally gives an empty optional, which equals no expected
        // kind.
        try {
            clock.run(std::move(task));
        } catch (const KakaoError& e) {
            return e.kind();
        }
        return std::nullopt;
    }
    KakaoTalkTestAccess inner() { return KakaoTalkTestAccess{*kakao}; }
    sim::SimMessenger& messenger() { return desk->messenger(); }
    // Needs a messenger process: with a scenario that is not running, there is no process id to
    // read before the launch.
    AXNode root() { return AXNode(desk->applicationElement(*desk->messengerPid())); }
    AXNode node(sim::SimElement* e) { return AXNode(desk->handle(e)); }
    std::chrono::milliseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.elapsed());
    }

    // Declared first and so destroyed last: the folder outlives the desktop and the automation. By
    // the same order `kakao` goes before `desk`, and `desk` before the clock.
    QTemporaryDir dir;
    os::Services services;
    QString exportFolder;
    VirtualClock clock;
    std::unique_ptr<sim::SimDesktop> desk;
    std::unique_ptr<KakaoTalk> kakao;
};

} // namespace testbed
