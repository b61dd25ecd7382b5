// Finding a room by its exact name, and ending the search.
#include "KakaoTestBed.h"

using namespace std::chrono_literals;
using Kind = KakaoError::Kind;
using Hook = sim::Hook;

namespace {
class KakaoSearchTest : public testbed::Bed {
protected:
    KakaoTalk::SearchResults search(const QString& name) { return run(kakao->searchRooms(name)); }
    std::vector<sim::SimElement*> rowsOf(const KakaoTalk::SearchResults& r) {
        std::vector<sim::SimElement*> out;
        for (const AXNode& n : r.rows)
            out.push_back(desk->element(n.element));
        return out;
    }
    bool mainWindowShown() { return desk->isShown(messenger().mainWindow()); }
};
} // namespace

TEST_F(KakaoSearchTest, FindsTheRowsOfTheExactName) {
    struct Case {
        QString query;
        QString settled; // empty: noMatch
        int rows;
    };
    const std::vector<Case> cases{
        {"가족", "가족", 2},     {"친구들", "친구들", 1},         {"친구", "", 0}, // only the start of a name
        {"가족 ", "", 0},                                                          // a trailing blank
        {"친구들", "친구들", 1}, {"팀채팅, 개발팀", "개발팀", 1}, {"Team Chat, 개발팀", "개발팀", 1},
        {"팀채팅, ", "", 0},     {"팀채팅, 없는방", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        start();
        if (c.settled.isEmpty()) {
            EXPECT_EQ(failure(kakao->searchRooms(c.query)), Kind::noMatch);
            // The last query is cleared from the field.
            EXPECT_EQ(messenger().searchText(), QString());
            continue;
        }
        const auto r = search(c.query);
        EXPECT_EQ(r.name, c.settled);
        ASSERT_EQ(r.rows.size(), std::size_t(c.rows));
        // The query stays in the field for the room action.
        EXPECT_EQ(messenger().searchText(), c.settled);
        EXPECT_FALSE(r.session.openedList);
    }
    // Two rooms of one name come back in the list's order.
    start();
    const auto both = search(QStringLiteral("가족"));
    const auto rows = rowsOf(both);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_LT(rows[0]->frame->top(), rows[1]->frame->top());
}

TEST_F(KakaoSearchTest, AFailedTeamChatQueryIsTriedAgainOnlyOnceAndCleared) {
    start();
    EXPECT_EQ(failure(kakao->searchRooms(QStringLiteral("팀채팅, 없는방"))), Kind::noMatch);
    const QStringList writes = desk->logTexts().filter(QStringLiteral("set AXValue of AXTextField"));
    // "팀채팅, 없는방", then "없는방", then the clearing of that second query.
    EXPECT_EQ(writes.size(), 3);
    EXPECT_EQ(messenger().searchText(), QString());
}

TEST_F(KakaoSearchTest, AListShowingTheNameIsNotAMatchWhileTheFieldHoldsOtherText) {
    // Once the list shows "친구들", the user edits the query down to "친구": the row stays listed, but
    // the field no longer holds the name searched for.
    start();
    bool edited = false;
    desk->on(Hook::searchFiltered, [&](const sim::HookEvent& e) {
        if (edited || e.text != QStringLiteral("친구들"))
            return;
        edited = true;
        messenger().userSetSearchText(QStringLiteral("친구"));
    });
    EXPECT_EQ(failure(kakao->searchRooms(QStringLiteral("친구들"))), Kind::noMatch);
    EXPECT_TRUE(edited);
    // The user's text is left alone.
    EXPECT_EQ(messenger().searchText(), QStringLiteral("친구"));
}

TEST_F(KakaoSearchTest, TheQueryIsSetAsAValueWithoutKeystrokes) {
    sim::Scenario s = testbed::scenario();
    s.running = false;
    start(s);
    const auto r = search(QStringLiteral("친구들"));
    EXPECT_EQ(r.rows.size(), 1u);
    EXPECT_TRUE(r.session.openedList);
    EXPECT_TRUE(desk->keyLog().empty());
    EXPECT_TRUE(desk->logTexts().filter(QStringLiteral("mouse")).isEmpty());
    EXPECT_TRUE(desk->isActive(*desk->messengerPid()));
}

TEST_F(KakaoSearchTest, NamesCompareCanonicallyWhereverTheMessengerLetsThemThrough) {
    // The room's stored name is decomposed; the registered one composed.
    const QString composed = QStringLiteral("가족여행");
    for (const bool canonicalFilter : {false, true}) {
        SCOPED_TRACE(canonicalFilter);
        sim::Scenario s = testbed::scenario();
        s.rooms.push_back(testbed::room(5, composed.normalized(QString::NormalizationForm_D), 5));
        s.faults.canonicalFilter = canonicalFilter;
        start(s);
        if (!canonicalFilter) {
            // The messenger's own code-unit filter hides the room: nothing to match.
            EXPECT_EQ(failure(kakao->searchRooms(composed)), Kind::noMatch);
            continue;
        }
        const auto r = search(composed);
        ASSERT_EQ(r.rows.size(), 1u);
        EXPECT_EQ(r.name, composed);
    }
}

TEST_F(KakaoSearchTest, EachFailureGivesItsError) {
    struct Case {
        const char* what;
        std::function<void(sim::Scenario&)> set;
        Kind expected;
        bool messengerTouched = true;
    };
    // A quiet room is listed only by the filter, so an unfiltered list does not show it.
    const auto quietRoom = [](sim::Scenario& s) {
        sim::Room r = testbed::room(6, QStringLiteral("알림 봇"), 6);
        r.quiet = true;
        s.rooms.push_back(r);
    };
    const std::vector<Case> cases{
        {"not trusted", [](sim::Scenario& s) { s.trusted = false; }, Kind::permission, false},
        {"not installed",
         [](sim::Scenario& s) {
             s.running = false;
             s.installed = false;
         },
         Kind::unavailable, false},
        {"launch fails",
         [](sim::Scenario& s) {
             s.running = false;
             s.faults.launchFails = true;
         },
         Kind::unavailable, false},
        {"still launching",
         [](sim::Scenario& s) {
             s.running = false;
             s.faults.launchDelay = 4s;
             s.faults.chatsMenuItemWaitsForLaunch = true;
         },
         Kind::chatListUnavailable},
        {"logged out", [](sim::Scenario& s) { s.faults.loggedOut = true; }, Kind::searchUnavailable},
        {"no search toggle", [](sim::Scenario& s) { s.faults.searchToggleMissing = true; },
         Kind::searchUnavailable},
        {"field refuses the value", [](sim::Scenario& s) { s.faults.searchFieldRejectsValue = true; },
         Kind::searchUnavailable},
        {"filter ignores the query",
         [&](sim::Scenario& s) {
             quietRoom(s);
             s.faults.filterIgnoresQuery = true;
         },
         Kind::noMatch},
        {"filter too slow",
         [&](sim::Scenario& s) {
             quietRoom(s);
             s.faults.filterDelay = 4s;
         },
         Kind::noMatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Scenario s = testbed::scenario();
        c.set(s);
        start(s);
        const bool quiet =
            std::any_of(s.rooms.begin(), s.rooms.end(), [](const sim::Room& r) { return r.quiet; });
        EXPECT_EQ(failure(kakao->searchRooms(quiet ? QStringLiteral("알림 봇") : QStringLiteral("친구들"))),
                  c.expected);
        if (!c.messengerTouched) {
            EXPECT_EQ(desk->axCallsOnMessenger(), 0);
        }
        EXPECT_EQ(messenger().searchText(), QString());
        EXPECT_TRUE(desk->keyLog().empty());
    }
}

TEST_F(KakaoSearchTest, WithoutTheDelayedMenuTheLaunchedMessengerIsFound) {
    // The same slow launch, but the "채팅" item works at once: the chat list is shown through it.
    sim::Scenario s = testbed::scenario();
    s.running = false;
    s.faults.launchDelay = 4s;
    start(s);
    EXPECT_EQ(search(QStringLiteral("친구들")).rows.size(), 1u);
}

TEST_F(KakaoSearchTest, BlockingWindowsRefuseAndOurOwnSettingsWindowIsClosedFirst) {
    start();
    messenger().userOpenSettingsWindow(1);
    EXPECT_EQ(failure(kakao->searchRooms(QStringLiteral("친구들"))), Kind::systemBusy);
    EXPECT_TRUE(messenger().settingsWindow(1));

    start();
    messenger().userLeaveSavePanelOpen(2);
    EXPECT_EQ(failure(kakao->searchRooms(QStringLiteral("친구들"))), Kind::systemBusy);
    EXPECT_TRUE(messenger().savePanel());

    // A blocked search that had to show the chat list closes it again.
    sim::Scenario s = testbed::scenario();
    s.mainWindow = sim::MainWindowState::closed;
    start(s);
    messenger().userOpenSettingsWindow(1);
    EXPECT_EQ(failure(kakao->searchRooms(QStringLiteral("친구들"))), Kind::systemBusy);
    EXPECT_FALSE(mainWindowShown());

    // The settings window an earlier export left open is ours: closed, and the search goes on.
    start();
    messenger().userOpenSettingsWindow(1);
    inner().openedSettings() = node(messenger().settingsWindow(1));
    EXPECT_EQ(search(QStringLiteral("친구들")).rows.size(), 1u);
    EXPECT_FALSE(messenger().settingsWindow(1));
}

TEST_F(KakaoSearchTest, FinishingASearchUndoesOnlyWhatItDid) {
    // The search opened the chat list: ending it clears the field and closes the list.
    sim::Scenario closed = testbed::scenario();
    closed.mainWindow = sim::MainWindowState::closed;
    start(closed);
    auto r = search(QStringLiteral("가족"));
    EXPECT_TRUE(r.session.openedList);
    EXPECT_TRUE(mainWindowShown());
    kakao->finishSearch(r);
    EXPECT_EQ(messenger().searchText(), QString());
    EXPECT_FALSE(mainWindowShown());

    // ... unless a save panel shows somewhere.
    start(closed);
    r = search(QStringLiteral("가족"));
    messenger().userLeaveSavePanelOpen(2);
    kakao->finishSearch(r);
    EXPECT_EQ(messenger().searchText(), QString());
    EXPECT_TRUE(mainWindowShown());

    // Someone else's text in the field: nothing is touched, the window neither.
    start(closed);
    r = search(QStringLiteral("가족"));
    messenger().userSetSearchText(QStringLiteral("회사"));
    kakao->finishSearch(r);
    EXPECT_EQ(messenger().searchText(), QStringLiteral("회사"));
    EXPECT_TRUE(mainWindowShown());

    // The list was open before: only the field is cleared.
    start();
    r = search(QStringLiteral("가족"));
    kakao->finishSearch(r);
    EXPECT_EQ(messenger().searchText(), QString());
    EXPECT_TRUE(mainWindowShown());
}

TEST_F(KakaoSearchTest, ACancelledSearchClearsItsQuery) {
    for (const auto at : {100ms, 700ms}) {
        sim::Scenario s = testbed::scenario();
        s.mainWindow = sim::MainWindowState::closed;
        s.faults.filterIgnoresQuery = true; // keeps the poll going
        start(s);
        CancelSource cancel;
        clock.singleShot(at, desk.get(), [&] { cancel.cancel(); });
        EXPECT_THROW(run(kakao->searchRooms(QStringLiteral("가족"), cancel.token())), Cancelled);
        EXPECT_EQ(messenger().searchText(), QString());
        EXPECT_FALSE(mainWindowShown());
    }
}
