// The main road: search a room, open it, save its conversation as a TXT in the export folder; and every way
// that road can end otherwise.
#include "KakaoTestBed.h"

#include "core/ChatTranscript.h"
#include "core/TranscriptFilename.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <iostream>

using namespace std::chrono_literals;
using Kind = KakaoError::Kind;
using Hook = sim::Hook;

namespace {
// Most tests go through road, which searches, opens one of the found rows and carries out the
// action on the simulated clock. exportFailure runs the same road and hands back the kind of its
// KakaoError. Tests with a table call start() for each case, so that one case's faults and windows
// do not reach the next.
class KakaoExportTest : public testbed::Bed {
public:
    // Searches `name` and exports row `index`; the saved file.
    QString exportRoom(const QString& name = QStringLiteral("친구들"), int index = 0,
                       CancelToken token = {}) {
        return clock.run(road(name, index, KakaoTalk::RoomAction::exportTo(exportFolder), token));
    }
    // Takes its arguments by value: a coroutine can outlive the expression that called it, and
    // references to temporaries would dangle after a suspension. The one token goes to both steps,
    // so a cancellation reaches the search as well as the opening.
    QCoro::Task<QString> road(QString name, int index, KakaoTalk::RoomAction action, CancelToken token) {
        const auto results = co_await kakao->searchRooms(name, token);
        const auto result = co_await kakao->openRoom(results, index, action, token);
        if (const auto* exported = std::get_if<KakaoTalk::RoomResult::Exported>(&result.value))
            co_return exported->file;
        // An Opened result has no file and gives an empty string.
        co_return QString();
    }
    std::optional<Kind> exportFailure(const QString& name = QStringLiteral("친구들"),
                                      CancelToken token = {}) {
        return failure(road(name, 0, KakaoTalk::RoomAction::exportTo(exportFolder), token));
    }
    // System adds special files and links whose target is gone, so a stray one would show up in
    // the count too.
    QStringList exportedFiles() const { return QDir(exportFolder).entryList(QDir::Files | QDir::System); }
    // Nothing reached a room's message input: no key, no sent message.
    void expectNothingTypedIntoAChat() {
        EXPECT_TRUE(desk->sentMessages().isEmpty());
        for (const sim::KeyRecord& k : desk->keyLog()) {
            EXPECT_FALSE(k.receiver.startsWith(QStringLiteral("AXTextArea"))) << k.receiver.toStdString();
        }
    }
    bool roomWindowOpen(int roomId) { return messenger().roomWindow(roomId) != nullptr; }
};

// The saved file reads back and carries the saved-transcript name.
void expectTranscript(const QString& path, const QString& title) {
    // A failed ASSERT leaves this helper and not the calling test, which runs on to its own
    // checks.
    ASSERT_TRUE(QFileInfo(path).isFile());
    // completeBaseName cuts at the last dot, so dots inside a title stay in the stem. The title is
    // compared after safeTitle, because the file name carries it in that form and not as the
    // messenger shows it.
    const auto name = TranscriptFilename::fromStem(QFileInfo(path).completeBaseName());
    ASSERT_TRUE(name);
    EXPECT_EQ(name->title, TranscriptFilename::safeTitle(title));
    EXPECT_EQ(QFileInfo(path).suffix(), QStringLiteral("txt"));
    const ChatTranscript t = ChatTranscript::read(path, std::nullopt);
    EXPECT_EQ(t.messageCount, 2);
}
} // namespace

class KakaoExportRoadTest : public KakaoExportTest, public ::testing::WithParamInterface<sim::Language> {};

// Runs once per language and starts with the chat list closed, so the road has to open that window
// itself and must close it again at the end.
TEST_P(KakaoExportRoadTest, ARoomIsSavedIntoTheExportFolderAndEverythingOpenedIsClosed) {
    sim::Scenario s = testbed::scenario();
    s.language = GetParam();
    s.mainWindow = sim::MainWindowState::closed;
    start(s);
    // An arbitrary place for the pointer; the road has to end with it there, as checked below.
    desk->warpCursor({7, 7});
    QStringList calls;
    desk->on(Hook::axCall, [&](const sim::HookEvent& e) { calls << e.text; });
    // Two clocks run side by side: the simulated one measures the road's waits, the timer what the
    // test itself costs.
    const auto virtualStart = elapsed();
    QElapsedTimer wall;
    wall.start();
    const QString file = exportRoom();
    const auto wallTime = wall.elapsed();
    std::cout << "[ figures  ] one export road: " << (elapsed() - virtualStart).count() << " ms virtual, "
              << wallTime << " ms wall\n";

    // The exporter resolves links in the folder, so the expected path has to be the canonical one
    // too.
    EXPECT_EQ(QFileInfo(file).path(), QFileInfo(exportFolder).canonicalFilePath());
    expectTranscript(file, QStringLiteral("친구들"));
    EXPECT_EQ(exportedFiles().size(), 1);
    // The panel was steered into the export folder through its go-to sheet.
    EXPECT_EQ(messenger().writtenFiles(), QStringList{file});
    // Closed again: the settings window, the room window, and the chat list the search opened.
    EXPECT_FALSE(messenger().settingsWindow(2));
    EXPECT_FALSE(roomWindowOpen(2));
    EXPECT_FALSE(desk->isShown(messenger().mainWindow()));
    EXPECT_EQ(messenger().searchText(), QString());
    expectNothingTypedIntoAChat();
    EXPECT_TRUE(desk->lostKeys().isEmpty());
    EXPECT_EQ(desk->cursor(), (ax::Point{7, 7}));
    // No accessibility call ever wrote to or acted on a room's message input (reading it while searching a
    // room window is harmless); the query went in as the field's value.
    for (const QString& call : calls.filter(QStringLiteral("AXTextArea"))) {
        EXPECT_TRUE(call.startsWith(QStringLiteral("read "))) << call.toStdString();
    }
    EXPECT_FALSE(calls.filter(QStringLiteral("set AXValue of AXTextField")).isEmpty());
    // The location menu was closed once it had been read.
    EXPECT_EQ(calls.filter(QRegularExpression(QStringLiteral("^AXCancel AXMenu"))).size(), 1);
    // The keys went only to the text fields of the save panel in the settings window.
    ASSERT_FALSE(desk->keyLog().empty());
    for (const sim::KeyRecord& k : desk->keyLog())
        EXPECT_TRUE(k.receiver.startsWith(QStringLiteral("AXTextField")) &&
                    (k.receiver.endsWith(QStringLiteral("in '채팅방 설정'")) ||
                     k.receiver.endsWith(QStringLiteral("in 'Chat Room Settings'"))))
            << k.receiver.toStdString();

    // A second export a moment later takes the next free name; the first file is untouched.
    const QByteArray first = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    clock.advance(0ms);
    const QString second = exportRoom();
    // Room and folder are the same as before, so it takes a different file name to keep the first
    // export.
    EXPECT_NE(second, file);
    EXPECT_EQ(exportedFiles().size(), 2);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), first);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, KakaoExportRoadTest,
                         ::testing::Values(sim::Language::ko, sim::Language::en));

// Index 1 is the later of two rows with the same name. A road that went by the name and took the
// first match would leave room 4 closed.
TEST_F(KakaoExportTest, OpenLeavesTheRoomOpenAndRaised) {
    start();
    const auto results = run(kakao->searchRooms(QStringLiteral("가족")));
    const auto result = run(kakao->openRoom(results, 1, KakaoTalk::RoomAction::open()));
    EXPECT_TRUE(std::holds_alternative<KakaoTalk::RoomResult::Opened>(result.value));
    // The second of the two rooms named "가족".
    EXPECT_TRUE(roomWindowOpen(4));
    EXPECT_FALSE(roomWindowOpen(1));
    EXPECT_EQ(desk->focusedWindow(*desk->messengerPid()), messenger().roomWindow(4));
    EXPECT_FALSE(messenger().drawerWindow());
    EXPECT_EQ(messenger().searchText(), QString());
}

// openRoom receives the old results and must hold them against what the messenger shows now. After
// a refusal the search field is emptied if it still holds the road's own query; text the user
// typed meanwhile stays, and with the permission gone the field keeps 친구들.
TEST_F(KakaoExportTest, OpeningChecksTheSearchIsStillWhatItFound) {
    struct Case {
        const char* what;
        QString name;
        int index;
        std::function<void(KakaoExportTest&)> between; // after the search, before the opening
        std::function<void(sim::Scenario&)> set;
        Kind expected;
        QString fieldAfter; // what the search field holds at the end
    };
    const std::vector<Case> cases{
        {"index past the rows", "친구들", 1, {}, {}, Kind::searchChanged, ""},
        {"negative index", "친구들", -1, {}, {}, Kind::searchChanged, ""},
        {"the user typed into the field",
         "친구들",
         0,
         [](KakaoExportTest& t) { t.messenger().userSetSearchText(QStringLiteral("회사")); },
         {},
         Kind::searchChanged,
         "회사"},
        {"rows refuse selection",
         "친구들",
         0,
         {},
         [](sim::Scenario& s) { s.faults.rowsRejectSelection = true; },
         Kind::searchChanged,
         ""},
        {"two rows rebuilt", "가족", 0,
         [](KakaoExportTest& t) { t.messenger().userSetSearchText(QStringLiteral("가족")); },
         [](sim::Scenario& s) { s.faults.rebuildRowsOnFilter = true; }, Kind::searchChanged, ""},
        {"two rows re-sorted",
         "가족",
         0,
         [](KakaoExportTest& t) {
             // Room 4 moves to the front, so index 0 could now mean the other of two rooms with
             // equal names. The texts look the same as before, hence the rows themselves have to
             // be compared.
             t.messenger().reorderRooms({4, 1, 2, 3});
         },
         {},
         Kind::searchChanged,
         ""},
        {"no row menu",
         "친구들",
         0,
         {},
         [](sim::Scenario& s) { s.faults.rowMenuUnsupported = true; },
         Kind::openFailed,
         ""},
        {"row menu without its open item",
         "친구들",
         0,
         {},
         [](sim::Scenario& s) { s.faults.rowMenuLacksOpen = true; },
         Kind::openFailed,
         ""},
        {"room window never opens",
         "친구들",
         0,
         {},
         [](sim::Scenario& s) { s.faults.roomWindowNotOpening = true; },
         Kind::openFailed,
         ""},
        {"room window under another title",
         "친구들",
         0,
         {},
         [](sim::Scenario& s) { s.faults.roomTitleDiffers = true; },
         Kind::openFailed,
         ""},
        {"permission withdrawn",
         "친구들",
         0,
         [](KakaoExportTest& t) { t.desk->setTrusted(false); },
         {},
         Kind::permission,
         "친구들"},
        {"a settings window opened meanwhile",
         "친구들",
         0,
         [](KakaoExportTest& t) { t.messenger().userOpenSettingsWindow(1); },
         {},
         Kind::systemBusy,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Scenario s = testbed::scenario();
        if (c.set)
            c.set(s);
        start(s);
        const auto results = run(kakao->searchRooms(c.name));
        // The change falls between search and opening, and virtual time then runs so the messenger
        // can react before openRoom looks.
        if (c.between) {
            c.between(*this);
            clock.runFor(500ms);
        }
        const auto before = elapsed();
        EXPECT_EQ(failure(kakao->openRoom(results, c.index, KakaoTalk::RoomAction::open())), c.expected);
        // Told at the first check, not after the poll.
        if (c.expected == Kind::searchChanged && c.between && c.name == QStringLiteral("가족")) {
            EXPECT_LT(elapsed() - before, 1s);
        }
        desk->setTrusted(true);
        EXPECT_EQ(messenger().searchText(), c.fieldAfter);
        expectNothingTypedIntoAChat();
    }

    // One matching row re-sorted since the search is still the room: no identity test for one row.
    start();
    const auto results = run(kakao->searchRooms(QStringLiteral("친구들")));
    // The order changes and the user picks another row, yet the query still has one match.
    // openRoom selects that row again, so the selection ends on room 2.
    messenger().reorderRooms({2, 1, 3, 4});
    messenger().userSelectRow(1);
    clock.runFor(200ms);
    run(kakao->openRoom(results, 0, KakaoTalk::RoomAction::open()));
    EXPECT_TRUE(roomWindowOpen(2));
    EXPECT_EQ(messenger().selectedRows(), std::vector<int>{2});
}

// Cases without an expected kind are variants the export has to cope with and still save. For the
// others the test also checks how often save was pressed, that no key went astray, and whether the
// next search can clear up what was left.
TEST_F(KakaoExportTest, EachExportFailureGivesItsErrorAndLeavesTheMessengerClean) {
    struct Case {
        const char* what;
        std::function<void(sim::Scenario&)> set;
        std::optional<Kind> expected; // none: the export succeeds
        std::function<void(KakaoExportTest&)> hook = {};
        // The settings window is left with a sheet the messenger will not let go: the next road is refused.
        bool leavesSheet = false;
        // The failure comes after the save was pressed; every other one must stop before it.
        bool pressesSave = false;
    };
    using L = sim::SettingsLayout;
    // Both helpers build the setter for a case. fault takes a pointer to a bool member of Faults,
    // so one lambda can turn on whichever switch the case names.
    const auto layout = [](L l) { return [l](sim::Scenario& s) { s.faults.settingsLayout = l; }; };
    const auto fault = [](bool sim::Faults::*f) { return [f](sim::Scenario& s) { s.faults.*f = true; }; };
    const std::vector<Case> cases{
        {"explicit button on the first page", layout(L::explicitOnFirstPage), std::nullopt},
        {"unlabelled tabs", layout(L::unlabelledTabs), std::nullopt},
        {"heading and plain save", layout(L::headingPlusSave), std::nullopt},
        {"menu button refuses AXPress", fault(&sim::Faults::menuButtonAXPressUnsupported), std::nullopt},
        // Without its menu button the room window is not recognised: the export never starts, and the
        // window the messenger opened stays as it is.
        {"no menu button", fault(&sim::Faults::menuButtonMissing), Kind::openFailed},
        // A second press would close it again.
        {"the room menu already open",
         {},
         std::nullopt,
         [](KakaoExportTest& t) {
             // Acts as soon as the room window appears and presses its menu button ahead of the
             // export. The action is copied before the call, so the running function stays alive
             // even if the press changes the element's actions.
             t.desk->on(Hook::roomWindowOpened, [&t](const sim::HookEvent&) {
                 for (sim::SimElement* e : t.messenger().roomWindow(2)->children[1]->children)
                     if (e->description == QStringLiteral("메뉴"))
                         std::function<ax::Error()>(e->actions.at(ax::Action::press))();
             });
         }},
        {"menu button by click only, covered", fault(&sim::Faults::menuButtonAXPressUnsupported),
         Kind::interactionFailed,
         [](KakaoExportTest& t) {
             // With AXPress refused a click is what remains, and the cover is laid over the window
             // before it comes. The export has to give up with an error instead of clicking on
             // whatever lies on top.
             t.desk->on(Hook::roomWindowOpened, [&t](const sim::HookEvent&) {
                 t.desk->cover({830, 60, 50, 50});
             });
         }},
        {"no events and no AXPress",
         [](sim::Scenario& s) {
             // Takes away both ways to press the button: the accessibility action and the
             // synthetic click.
             s.faults.menuButtonAXPressUnsupported = true;
             s.faults.eventCreationFails = true;
         },
         Kind::interactionFailed},
        {"the messenger cannot come forward", fault(&sim::Faults::activationRefused), Kind::interactionFailed,
         [](KakaoExportTest& t) {
             // The focus is taken away just after the room opens, and activationRefused keeps the
             // messenger from getting it back.
             t.desk->on(Hook::roomWindowOpened, [&t](const sim::HookEvent&) { t.desk->stealFocus(); });
         }},
        {"no settings item", fault(&sim::Faults::settingsItemMissing), Kind::settingsUnavailable},
        {"settings window never opens", fault(&sim::Faults::settingsWindowNotOpening),
         Kind::settingsUnavailable},
        {"no save button", layout(L::noSaveButton), Kind::exportUnavailable},
        {"plain save without heading", layout(L::plainSaveNoHeading), Kind::exportUnavailable},
        {"three unlabelled tabs", layout(L::threeUnlabelledTabs), Kind::exportUnavailable},
        {"tab press ineffective", fault(&sim::Faults::tabPressIneffective), Kind::exportUnavailable},
        {"save panel never opens", fault(&sim::Faults::savePanelNotOpening), Kind::savePanelUnavailable},
        {"focus not in the panel", fault(&sim::Faults::focusNotInPanel), Kind::exportLocationUnverified},
        {"go-to shortcut ignored", fault(&sim::Faults::goToShortcutIgnored), Kind::exportLocationUnverified},
        {"path field not focused", fault(&sim::Faults::pathFieldNotFocused), Kind::exportLocationUnverified},
        {"completion selects nothing", fault(&sim::Faults::completionSelectsNothing),
         Kind::exportLocationUnverified},
        {"go-to sheet stays", fault(&sim::Faults::goToStaysOpen), Kind::exportLocationUnverified},
        {"no location pop-up", fault(&sim::Faults::wherePopupMissing), Kind::exportLocationUnverified},
        {"go-to lands elsewhere", fault(&sim::Faults::goToNavigatesElsewhere),
         Kind::exportLocationUnverified},
        {"wrong item marked", fault(&sim::Faults::markWrongItem), Kind::exportLocationUnverified},
        {"focus stolen while typing",
         {},
         Kind::exportLocationUnverified,
         [](KakaoExportTest& t) {
             // The event numbered 2 comes when typing is already under way, so a focus check made
             // once before the typing would not catch this.
             t.desk->on(Hook::textTyped, [&t](const sim::HookEvent& e) {
                 if (e.number == 2)
                     t.desk->stealFocus();
             });
         }},
        {"a room's input focused when the go-to sheet shows",
         {},
         Kind::exportLocationUnverified,
         [](KakaoExportTest& t) {
             // The keys for the path would now land in room 1's message input, where a draft is
             // waiting. The export has to notice that the focus left the panel; the draft is
             // compared further down.
             t.desk->on(Hook::goToShown, [&t](const sim::HookEvent&) {
                 t.messenger().userTypeDraft(1, QStringLiteral("보내지 않은 글"));
                 t.messenger().userFocusRoomInput(1);
             });
         }},
        {"no name field", fault(&sim::Faults::nameFieldMissing), Kind::exportWriteFailed},
        {"read-only name field", fault(&sim::Faults::nameFieldReadOnly), Kind::exportWriteFailed},
        {"save never enabled", fault(&sim::Faults::okNeverEnabled), Kind::exportWriteFailed},
        {"the panel rewrites the name", fault(&sim::Faults::panelRewritesNameAtOnce),
         Kind::exportWriteFailed},
        {"a replace question after the save",
         fault(&sim::Faults::sheetAfterSave),
         Kind::exportWriteFailed,
         {},
         false,
         true},
        {"never written", fault(&sim::Faults::writeNever), Kind::exportWriteFailed, {}, false, true},
        {"written empty", fault(&sim::Faults::writeEmpty), Kind::exportWriteFailed, {}, false, true},
        {"written elsewhere", fault(&sim::Faults::writeElsewhere), Kind::exportWriteFailed, {}, false, true},
        {"notice button disabled",
         fault(&sim::Faults::noticeButtonDisabled),
         Kind::exportWriteFailed,
         {},
         true,
         true},
        {"no notice", fault(&sim::Faults::noticeMissing), std::nullopt},
        {"notice before the write", fault(&sim::Faults::noticeBeforeWrite), std::nullopt},
        {"settings window closes itself", fault(&sim::Faults::settingsClosesAfterSave), std::nullopt},
        {"the user dismisses the notice",
         {},
         std::nullopt,
         [](KakaoExportTest& t) {
             t.desk->on(Hook::noticeShown,
                        [&t](const sim::HookEvent&) { t.messenger().userDismissNotice(); });
         }},
        {"localized location titles",
         [](sim::Scenario& s) { s.faults.locationTitles = sim::LocationTitles::localized; }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Scenario s = testbed::scenario();
        if (c.set)
            c.set(s);
        start(s);
        if (c.hook)
            c.hook(*this);
        // Counts presses of the save button, to tell a refusal before the save from a failure
        // after it.
        int saves = 0;
        desk->on(Hook::savePressed, [&](const sim::HookEvent&) { ++saves; });
        if (!c.expected) {
            const QString file = exportRoom();
            expectTranscript(file, QStringLiteral("친구들"));
            EXPECT_FALSE(messenger().settingsWindow(2));
        } else {
            EXPECT_EQ(exportFailure(), *c.expected);
            // A case that fails before the save must leave the button alone, since a press could
            // write a file after the export had already been reported as failed.
            EXPECT_EQ(saves, c.pressesSave ? 1 : 0);
        }
        EXPECT_EQ(messenger().searchText(), QString());
        expectNothingTypedIntoAChat();
        EXPECT_TRUE(desk->lostKeys().isEmpty());
        // Room 1 has a window where a hook left a draft in it. The text must be unchanged, neither
        // extended by the path nor sent.
        if (c.hook && c.expected == Kind::exportLocationUnverified && roomWindowOpen(1)) {
            EXPECT_EQ(messenger().roomDraft(1), QStringLiteral("보내지 않은 글"));
        }
        // The remaining checks are about what a failure leaves behind.
        if (!c.expected)
            continue;
        // A location menu that was looked at is closed again, also when it showed the wrong folder.
        if (sim::SimElement* panel = messenger().savePanel()) {
            EXPECT_FALSE(node(panel).find(8, [](const AXNode& n) {
                return n.attribute<QString>(ax::Attribute::role) == QLatin1String(ax::role::menu);
            }));
        }
        // The room window goes unless a save panel still shows (or the export never began).
        if (*c.expected != Kind::openFailed) {
            EXPECT_EQ(roomWindowOpen(2), messenger().savePanel() != nullptr);
        }
        // The next operation closes a settings window left behind, or refuses while a save panel shows.
        desk->setFrontmost(*desk->messengerPid());
        // The messenger is in front again here, so the follow-up search is judged by what is still
        // open: a save panel or a held sheet gives systemBusy, otherwise the search succeeds and
        // the old settings window is gone.
        const bool blocked = messenger().savePanel() || c.leavesSheet;
        const auto next = failure(kakao->searchRooms(QStringLiteral("가족")));
        EXPECT_EQ(next, blocked ? std::optional(Kind::systemBusy) : std::nullopt);
        if (!blocked) {
            EXPECT_FALSE(messenger().settingsWindow(2));
        }
    }
}

TEST_F(KakaoExportTest, AFileThatAppearsUnderTheChosenNameIsNeverOverwritten) {
    start();
    QString taken;
    // The file is put in place when the name has been set, so the name was still free when the
    // export chose it. taken keeps the full path for the check at the end.
    desk->on(Hook::nameFieldSet, [&](const sim::HookEvent& e) {
        taken = QDir(messenger().panelDirectory()).filePath(e.text);
        QFile f(taken);
        f.open(QIODevice::WriteOnly);
        f.write("someone else's");
    });
    int saves = 0;
    desk->on(Hook::savePressed, [&](const sim::HookEvent&) { ++saves; });
    EXPECT_EQ(exportFailure(), Kind::exportWriteFailed);
    // Refused before the save: the messenger is never asked whether to replace it.
    EXPECT_EQ(saves, 0);
    // The content is still the other file's: the export neither replaced it nor added to it.
    QFile f(taken);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("someone else's"));
}

TEST_F(KakaoExportTest, EveryLayoutTheMessengerWritesReadsBack) {
    for (const auto v :
         {sim::TranscriptVariant::utf16le, sim::TranscriptVariant::utf8bom, sim::TranscriptVariant::csv}) {
        sim::Scenario s = testbed::scenario();
        s.faults.transcript = v;
        start(s);
        // The folder is emptied between variants, so a file from an earlier one cannot influence
        // the next name or be read by mistake.
        QDir(exportFolder).removeRecursively();
        QDir().mkpath(exportFolder);
        const QString file = exportRoom();
        const ChatTranscript t = ChatTranscript::read(file, QStringLiteral("친구들"));
        EXPECT_EQ(t.messageCount, 2);
    }
}

TEST_F(KakaoExportTest, APausingWriterIsWaitedForUntilTheWholeFileIsThere) {
    sim::Scenario s = testbed::scenario();
    // Six chunks come one second apart, and no notice marks the end. The export has to judge by
    // the file itself and must not take a one-second pause for completion.
    s.faults.slowWritePauses = true;
    s.faults.noticeMissing = true;
    s.faults.writeChunks = 6;
    s.timing.slowChunkInterval = 1s;
    start(s);
    int chunks = 0;
    desk->on(Hook::transcriptChunkWritten, [&](const sim::HookEvent&) { ++chunks; });
    const QString file = exportRoom();
    // Fewer than six here would mean exportRoom returned while the messenger was still writing.
    EXPECT_EQ(chunks, 6);
    const ChatTranscript t = ChatTranscript::read(file, std::nullopt);
    EXPECT_EQ(t.messageCount, 2);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The last line of the transcript proves that the tail arrived, which the message count alone
    // might not show.
    EXPECT_TRUE(f.readAll().endsWith("둘째 줄\n"));
}

TEST_F(KakaoExportTest, TheExportFolderIsCheckedBeforeTheMessengerIsAskedAnything) {
    start();
    // Opening for writing creates the file, and the temporary QFile closes it again at the end of
    // the statement.
    QFile(dir.filePath(QStringLiteral("plain file"))).open(QIODevice::WriteOnly);
    QDir().mkpath(dir.filePath(QStringLiteral("with\ttab")));
    QDir().mkpath(dir.filePath(QStringLiteral("with\nline")));
    QDir().mkpath(dir.filePath(QStringLiteral("zero\u200Bwidth")));
    // The list covers a missing folder, a file in place of a folder, names with a tab, a line
    // break or the invisible U+200B, and a relative path. All of them must give the same error, so
    // the caller can ask for another folder whatever the reason.
    for (const QString& folder :
         {dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("plain file")),
          dir.filePath(QStringLiteral("with\ttab")), dir.filePath(QStringLiteral("with\nline")),
          dir.filePath(QStringLiteral("zero\u200Bwidth")), QStringLiteral("relative/folder")}) {
        SCOPED_TRACE(folder.toStdString());
        start();
        int settingsOpened = 0;
        desk->on(Hook::settingsOpened, [&](const sim::HookEvent&) { ++settingsOpened; });
        // The search in road still runs; it is openRoom that refuses, before a room, a settings
        // window or a key.
        EXPECT_EQ(failure(road(QStringLiteral("친구들"), 0, KakaoTalk::RoomAction::exportTo(folder), {})),
                  Kind::exportFolderUnavailable);
        EXPECT_EQ(settingsOpened, 0);
        EXPECT_TRUE(desk->keyLog().empty());
        EXPECT_FALSE(roomWindowOpen(2));
    }

    // A folder reached through a link is resolved first: the panel is steered to the link's target.
    start();
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(exportFolder, link));
    const QString file =
        clock.run(road(QStringLiteral("친구들"), 0, KakaoTalk::RoomAction::exportTo(link), {}));
    EXPECT_EQ(QFileInfo(file).path(), QFileInfo(exportFolder).canonicalFilePath());
    EXPECT_EQ(messenger().writtenFiles(), QStringList{file});
}

TEST_F(KakaoExportTest, ARoomOpenBeforeStaysOpenAndAFailedExportClosesOneItOpened) {
    start();
    // This window is the user's, open before the export began. The road has to know whether it
    // opened the room itself, since closing this one would take away something the user had on
    // screen.
    messenger().userOpenRoom(2);
    exportRoom();
    EXPECT_TRUE(roomWindowOpen(2));

    sim::Scenario s = testbed::scenario();
    s.faults.settingsLayout = sim::SettingsLayout::noSaveButton;
    // A new start, so the room window of the first half is gone and the export has to open one
    // itself.
    start(s);
    EXPECT_EQ(exportFailure(), Kind::exportUnavailable);
    EXPECT_FALSE(roomWindowOpen(2));
    // The settings window stays ours until the next operation closes it.
    EXPECT_TRUE(messenger().settingsWindow(2));
    run(kakao->searchRooms(QStringLiteral("가족")));
    EXPECT_FALSE(messenger().settingsWindow(2));
}

TEST_F(KakaoExportTest, OurSettingsWindowThatWouldNotCloseDoesNotBlockTheNextRoad) {
    sim::Scenario s = testbed::scenario();
    // The settings window ignores one press of its close button. The export still returns its
    // file, and the window is left for the next road to close.
    s.faults.settingsRefusesClose = 1;
    start(s);
    exportRoom();
    EXPECT_TRUE(messenger().settingsWindow(2));
    // A different room, so two settings windows are in play: the old one of room 2 and the new one
    // of room 4. Both must be gone at the end.
    const QString second = exportRoom(QStringLiteral("가족"), 1);
    expectTranscript(second, QStringLiteral("가족"));
    EXPECT_FALSE(messenger().settingsWindow(2));
    EXPECT_FALSE(messenger().settingsWindow(4));
}

// Once the file is confirmed the save is done: a cancellation that comes while the settings window is closed
// afterwards no longer turns it into a cancelled save.
TEST_F(KakaoExportTest, ACancellationWhileTheSettingsWindowClosesAfterTheSaveStillReportsTheFile) {
    struct Case {
        const char* what;
        int refusals;                    // presses of its close button the settings window ignores
        std::chrono::milliseconds delay; // from the close button's lookup to the cancellation
    };
    // The first case cancels inside the lookup itself, the second half a second later, while the
    // export waits for a window that ignored its close button.
    const Case cases[] = {
        {"as its close button is looked up", 0, 0ms},
        {"while a window that would not close is waited for", 1, 500ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Scenario s = testbed::scenario();
        s.faults.settingsRefusesClose = c.refusals;
        start(s);
        CancelSource cancel;
        // Close buttons may be looked up before the save as well, so the axCall hook stays idle
        // until saved is set. cancelling makes it act once.
        bool saved = false;
        bool cancelling = false;
        desk->on(Hook::savePressed, [&](const sim::HookEvent&) { saved = true; });
        desk->on(Hook::axCall, [&](const sim::HookEvent& e) {
            if (!saved || cancelling || !e.text.contains(QStringLiteral("AXCloseButton")))
                return;
            cancelling = true;
            // A delay of zero cancels right inside the accessibility call; a timer would have to
            // wait until the clock runs on.
            if (c.delay == 0ms)
                cancel.cancel();
            else
                clock.singleShot(c.delay, desk.get(), [&] { cancel.cancel(); });
        });
        QString file;
        try {
            file = exportRoom(QStringLiteral("친구들"), 0, cancel.token());
        } catch (const Cancelled&) {
            ADD_FAILURE() << "the saved file was reported as cancelled";
        }
        // Without this check the test could pass although no cancellation was sent.
        EXPECT_TRUE(cancelling);
        EXPECT_EQ(messenger().writtenFiles(), QStringList{file});
        expectTranscript(file, QStringLiteral("친구들"));
    }
}

TEST_F(KakaoExportTest, CancellationAtAnyWaitEndsTheRoadAndCleansUp) {
    struct Case {
        const char* what;
        Hook hook;
        std::function<void(sim::Scenario&)> set = {};
    };
    // Before the export began nothing is closed but the search; the room window the messenger opened stays.
    const std::vector<Case> cases{
        {"row menu", Hook::rowMenuShown},
        {"room window", Hook::roomWindowOpened},
        {"room menu", Hook::roomMenuOpened},
        {"settings window", Hook::settingsOpened},
        {"save panel", Hook::savePanelShown},
        {"go-to sheet", Hook::goToShown},
        {"location menu", Hook::locationMenuShown},
        {"name set", Hook::nameFieldSet},
        {"save pressed", Hook::savePressed},
        {"notice", Hook::noticeShown},
        {"a writer that never writes", Hook::savePressed,
         [](sim::Scenario& s) { s.faults.writeNever = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Scenario s = testbed::scenario();
        if (c.set)
            c.set(s);
        start(s);
        CancelSource cancel;
        // The case with a setter is the writer that does not write. Cancelling at once would
        // repeat the case before it in spirit, so this one lets 30 s of virtual time pass and
        // strikes deep in the wait for the file.
        const bool late = c.set != nullptr;
        desk->on(c.hook, [&](const sim::HookEvent&) {
            if (late)
                clock.singleShot(30s, desk.get(), [&] { cancel.cancel(); });
            else
                cancel.cancel();
        });
        // Cancelled and not a KakaoError: an aborted wait must not be reported as the failure it
        // might have led to.
        EXPECT_THROW(exportRoom(QStringLiteral("친구들"), 0, cancel.token()), Cancelled);
        EXPECT_EQ(messenger().searchText(), QString());
        expectNothingTypedIntoAChat();
        if (c.hook != Hook::roomWindowOpened) {
            // At the row menu no room window exists yet, so both sides are false. In the later
            // cases the room window is closed as well, unless a save panel still shows.
            EXPECT_EQ(roomWindowOpen(2), messenger().savePanel() != nullptr);
        }
    }
}
