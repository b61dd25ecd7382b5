// Showing a saved transcript in the file manager ends in something the user sees before, during and after a
// room action, whether it saved or failed, on every kind of session bus.
#include "MessengerBoard.h"
#include "PrivateBus.h"
#include "RecordingDesktop.h"

#include "appmodel/Desktop.h"
#include "automation/KakaoError.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cstdlib>

namespace {

using privatebus::FakeFileManager;

// The last two kinds need a dbus-daemon and are skipped where none is available; noBus runs
// everywhere.
enum class Session { noBus, busWithoutFileManager, busWithFileManager };

const char* nameOf(Session session) {
    switch (session) {
    case Session::noBus:
        return "NoSessionBus";
    case Session::busWithoutFileManager:
        return "BusWithoutFileManager";
    case Session::busWithFileManager:
        return "BusWithFileManager";
    }
    return "";
}

// GoogleTest finds this overload through the argument's namespace and prints the name in its
// messages instead of the raw value.
void PrintTo(Session session, std::ostream* out) {
    *out << nameOf(session);
}

class RevealAroundRoomActionsTest : public messengerboard::Board,
                                    public ::testing::WithParamInterface<Session> {
protected:
    void SetUp() override {
        // The variables go before the desktop is made, so it finds no bus address. DISPLAY goes
        // too, because libdbus can start a bus by itself through X11 when no address is set.
        if (GetParam() == Session::noBus) {
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
            unsetenv("DISPLAY");
            desktop = std::make_unique<RecordingDesktop>();
            return;
        }
        if (!privatebus::Bus::available())
            GTEST_SKIP() << "no dbus-daemon";
        ASSERT_FALSE(bus.start().isEmpty());
        // Both bus sessions get this connection, but the manager is served on it only in the
        // second, which leaves the first with a working bus and nobody answering as file manager.
        managerBus.emplace(bus.connect(QStringLiteral("file-manager")));
        if (GetParam() == Session::busWithFileManager) {
            manager.answer = FakeFileManager::Answer::shown;
            ASSERT_TRUE(bus.serve(*managerBus, manager));
        }
        desktop = std::make_unique<RecordingDesktop>(bus.connect(QStringLiteral("reveal-app")));
    }
    // The two connections go before the bus they are attached to is stopped. This also runs after
    // a skipped SetUp, when desktop and managerBus are still empty and resetting them does
    // nothing.
    void TearDown() override {
        desktop.reset();
        managerBus.reset();
        bus.stop();
    }

    // One press of the folder button, and what came of it: the file manager showed the file, or the folder
    // opened, once.
    void reveal(const QString& file) {
        // The records grow over the whole test, so each press is measured against the counts just
        // before it.
        const qsizetype shown = manager.shown.size();
        const qsizetype opened = desktop->opened.size();
        desktop->reveal(file);
        if (GetParam() == Session::busWithFileManager) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return manager.shown.size() == shown + 1; }, 5000));
            EXPECT_EQ(manager.shown.last(), QStringList{QUrl::fromLocalFile(file).toString()});
            // A folder opened late, after the manager's answer, would slip past an immediate
            // check; the extra 50 ms gives it time to show up.
            QTest::qWait(50);
            EXPECT_EQ(desktop->opened.size(), opened) << "the file manager answered";
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->opened.size() == opened + 1; }, 5000));
            EXPECT_EQ(desktop->opened.last(), QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
        }
    }

    privatebus::Bus bus;
    std::optional<QDBusConnection> managerBus;
    FakeFileManager manager;
    std::unique_ptr<RecordingDesktop> desktop;
};

TEST_P(RevealAroundRoomActionsTest, EveryPressShowsTheFileOrItsFolder) {
    start({QStringLiteral("친구들"), QStringLiteral("없는 방")});
    // This file exists before any job runs, so it can still be shown during and after the job that
    // fails and saves nothing.
    const QString older = exportFolder + QStringLiteral("/친구들_2024-01-05_153000.txt");
    {
        QFile file(older);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    reveal(older);

    // "TXT 저장" that saves: a press while it runs and one after it.
    board->rooms.setSelection(id(QStringLiteral("친구들")));
    actions->run(id(QStringLiteral("친구들")), actions->exportAction());
    ASSERT_TRUE(board->action.running());
    reveal(older);
    // reveal() waits in real time and processes events meanwhile, so this also shows that the
    // press neither ended nor cancelled the job.
    EXPECT_TRUE(board->action.running()) << "the press came while the job ran";
    settle();
    ASSERT_TRUE(board->action.activity());
    ASSERT_TRUE(std::holds_alternative<RoomActivity::Exported>(board->action.activity()->value))
        << failure().value_or(QString()).toStdString();
    reveal(older);

    // "TXT 저장" that fails: a press while it runs and two after it.
    board->rooms.setSelection(id(QStringLiteral("없는 방")));
    actions->run(id(QStringLiteral("없는 방")), actions->exportAction());
    ASSERT_TRUE(board->action.running());
    reveal(older);
    settle();
    EXPECT_EQ(failure(), KakaoError::message(KakaoError::Kind::noMatch));
    reveal(older);
    reveal(older);
}

// The last argument names each instance by its session, as in
// Sessions/RevealAroundRoomActionsTest.EveryPressShowsTheFileOrItsFolder/NoSessionBus. GoogleTest
// needs these names to be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(Sessions, RevealAroundRoomActionsTest,
                         ::testing::Values(Session::noBus, Session::busWithoutFileManager,
                                           Session::busWithFileManager),
                         [](const ::testing::TestParamInfo<Session>& info) { return nameOf(info.param); });

} // namespace
