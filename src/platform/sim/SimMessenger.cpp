/*
 * Plays a chat application on a simulated desktop by building element trees and hanging closures
 * on them as reactions. A press, click or attribute write enters through those closures, and slow
 * effects go through after(), which waits for the scenario's timing and drops the work once the
 * process has quit. For the chat list, listedIds() decides which ids appear and in what order, and
 * relist() brings the row elements in line. Scenario faults are read while building and again
 * inside reactions, to leave elements out or suppress effects. The user... methods and
 * reorderRooms() take the desktop lock and then call the internal methods, which take none.
 */
#include "platform/sim/SimMessenger.h"

#include "platform/Text.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/TranscriptWriter.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace sim {

using namespace std::chrono_literals;

namespace {
const char* const role_window = ax::role::window;
constexpr double rowHeight = 64;
constexpr int truncationGraphemes = 16;
const QString ellipsis = QStringLiteral("…");

// Counts grapheme boundaries instead of UTF-16 units, so the cut cannot split a character made of
// several code units. A name of 20 graphemes keeps its first 16 and gains the ellipsis; one of 10
// comes back unchanged, because the finder returns -1 first.
QString truncated(const QString& s) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        if (++count == truncationGraphemes)
            return s.left(finder.position()) + ellipsis;
    return s;
}
} // namespace

SimMessenger::SimMessenger(SimDesktop& desktop) : desk(desktop) {}
SimMessenger::~SimMessenger() = default;

// ---------------------------------------------------------------- helpers

QString SimMessenger::t(Text id) const {
    return text(id, desk.scenario().language);
}
const Faults& SimMessenger::faults() const {
    return desk.scenario().faults;
}

SimElement* SimMessenger::make(SimElement* parent, const char* role, const QString& title,
                               std::optional<QRectF> frame) {
    return desk.create(parent, QString::fromLatin1(role), title, frame);
}

// Wires one callback to both the accessibility press and the mouse click. A disabled button
// answers the press with failure but ignores a click silently. An empty callback leaves a button
// with no reaction at all. Callers may erase the press action from the returned element, which
// then reacts to clicks only.
SimElement* SimMessenger::button(SimElement* parent, const QString& title, std::optional<QRectF> frame,
                                 std::function<void()> press) {
    SimElement* b = make(parent, ax::role::button, title, frame);
    b->hasEnabled = true;
    if (press) {
        b->actions[ax::Action::press] = [b, press] {
            if (!b->enabled)
                return ax::Error::failure;
            press();
            return ax::Error::success;
        };
        b->onClick = [b, press] {
            if (b->enabled)
                press();
        };
    }
    return b;
}

// The window must already have a frame, since it is dereferenced to place the button: a window at
// (40, 60) gets its button at (48, 66). The button is also stored in closeButton, which
// buildMainContent() uses to spare it when clearing the window.
void SimMessenger::addCloseButton(SimElement* w, std::function<void()> close) {
    const QRectF f = *w->frame;
    SimElement* b = make(w, ax::role::button, {}, QRectF(f.x() + 8, f.y() + 6, 14, 16));
    b->hasEnabled = true;
    const auto attempt = [w, close] {
        // Refused while a sheet is attached.
        for (SimElement* c : w->children)
            if (c->role == QLatin1String(ax::role::sheet))
                return ax::Error::failure;
        close();
        return ax::Error::success;
    };
    b->actions[ax::Action::press] = attempt;
    // A click has no way to report an error, so a refused close simply leaves the window as it
    // was.
    b->onClick = [attempt] { attempt(); };
    w->closeButton = b;
}

// Menu items get no frame, so they are never hit by the mouse and respond through their press
// action alone. With an empty callback there is no press action either.
SimElement* SimMessenger::menuItem(SimElement* menu, const QString& title, std::function<void()> press) {
    SimElement* item = make(menu, ax::role::menuItem, title);
    if (press)
        item->actions[ax::Action::press] = [press] {
            press();
            return ax::Error::success;
        };
    return item;
}

// The pointer leads into the scenario's own list, so writing through it changes the scenario, as
// sendFromInput() and reorderRooms() do. An unknown id gives null.
Room* SimMessenger::room(int id) {
    for (Room& r : desk.scenario().rooms)
        if (r.id == id)
            return &r;
    return nullptr;
}

// The caller names the timing by member pointer, as in delay(&Timing::menu), so the value is read
// from the scenario at the moment of the call.
std::chrono::milliseconds SimMessenger::delay(std::chrono::milliseconds Timing::*field) const {
    return desk.scenario().timing.*field;
}

void SimMessenger::after(std::chrono::milliseconds d, std::function<void()> fn) {
    // A reaction of a process that quit in the meantime is dropped.
    const auto process = processId;
    desk.schedule(d, [this, process, fn = std::move(fn)] {
        // Each launch takes a new pid, so a callback from an earlier run fails this comparison
        // even after a relaunch. The second test covers work scheduled while no process was
        // running, when both sides are empty and would compare equal.
        if (processId == process && process)
            fn();
    });
}

void SimMessenger::removeChildMenus(SimElement* e) {
    // Loops over a copy of the children, so that removing one from the tree cannot disturb the
    // iteration.
    for (SimElement* c : std::vector<SimElement*>(e->children))
        if (c->role == QLatin1String(ax::role::menu))
            desk.remove(c);
}

// ---------------------------------------------------------------- life cycle

void SimMessenger::start() {
    // The view state is taken over before the running check, so a messenger that starts out closed
    // still shows the scenario's search and folder when it is launched later.
    const Scenario& s = desk.scenario();
    main.searchVisible = s.searchVisible;
    main.searchText = s.searchText;
    // Initial search text filters the list from the first build, without the filter delay. With
    // the search bar hidden the text has no effect on the list.
    main.filter = s.searchVisible ? s.searchText : QString();
    main.folder = s.selectedFolder;
    if (!s.running)
        return;
    // Must come before the window code below, because it sets the application element that windows
    // are built under and the pid that setFrontmost() needs.
    launch();
    // Already running: its windows are there from the start.
    if (s.mainWindow != MainWindowState::closed)
        showMainWindow(s.mainWindow != MainWindowState::friendsView);
    // Set after showMainWindow(), which clears the minimised flag each time it runs.
    if (s.mainWindow == MainWindowState::minimised)
        main.window->minimized = true;
    desk.setFrontmost(*processId);
}

// Pids count upward from the first messenger pid, one per launch. processId has to be set before
// after() is called, since after() captures it and drops work that has no process.
qint32 SimMessenger::launch() {
    const qint32 pid = SimDesktop::firstMessengerPid + launches++;
    processId = pid;
    app = desk.makeApplication(pid, t(Text::mainTitle));
    buildMenuBar();
    // A messenger already running at the start shows its initial windows at once (start()); a launch shows
    // its main window after the launch delay.
    const bool initial = launches == 1 && desk.scenario().running;
    if (!initial) {
        // A launch delay given among the faults takes precedence over the normal timing. Until the
        // callback runs the menu bar already exists without a main window, and launching tells its
        // items so.
        const auto wait = faults().launchDelay.value_or(delay(&Timing::launch));
        launching = true;
        after(wait, [this] {
            launching = false;
            desk.emitHook(Hook::launched);
            showMainWindow(desk.scenario().mainWindow != MainWindowState::friendsView);
        });
    }
    return pid;
}

// Does nothing when no process is running. Otherwise it removes the application's elements and
// then resets every record that pointed into them, so a later launch builds from nothing. Clearing
// processId also cancels all reactions still waiting in after().
void SimMessenger::quit() {
    if (!processId)
        return;
    desk.removeApplication(*processId);
    processId.reset();
    app = nullptr;
    menuBar = nullptr;
    // Search visibility and the selected folder outlive the process and shape the next launch. The
    // search text, the filter and the window pointers do not.
    const MainWindow old = main;
    main = MainWindow{};
    main.searchVisible = old.searchVisible;
    main.folder = old.folder;
    quiet = QuietWindow{};
    roomWindows.clear();
    roomInputs.clear();
    settingsWindows.clear();
    panel = SavePanel{};
    drawer = Drawer{};
}

// ---------------------------------------------------------------- menu bar

void SimMessenger::buildMenuBar() {
    menuBar = make(app, ax::role::menuBar);
    for (Text item : {Text::menuApp, Text::menuFile, Text::menuView, Text::menuWindow}) {
        SimElement* barItem = make(menuBar, ax::role::menuBarItem, t(item));
        SimElement* menu = make(barItem, ax::role::menu);
        // The other menus stay empty; the window menu alone carries items that do something.
        if (item != Text::menuWindow)
            continue;
        menuItem(menu, t(Text::menuFriends), [this] { showMainWindow(false); });
        if (!faults().chatsMenuItemMissing)
            menuItem(menu, t(Text::menuChats), [this] {
                // Under this fault the press still answers success while the launch is pending,
                // yet no window appears.
                if (launching && faults().chatsMenuItemWaitsForLaunch)
                    return;
                showMainWindow(true);
            });
    }
}

// ---------------------------------------------------------------- main window

void SimMessenger::showMainWindow(bool chatsView) {
    // The window is built on first use and then kept. Closing it only hides it, so a later call
    // usually finds it here and brings it back with its rows and filter intact.
    if (!main.window)
        buildMainWindow();
    // The two flags have opposite meanings, so equal values mean that the wrong view is up. With
    // friendsView true and chatsView true, for example, this calls switchView(false). A logged-out
    // window has no views to switch.
    if (!faults().loggedOut && main.friendsView == chatsView)
        switchView(!chatsView);
    main.window->minimized = false;
    main.shown = true;
    desk.showWindow(main.window);
    desk.emitHook(Hook::mainWindowShown);
}

void SimMessenger::buildMainWindow() {
    main.window = make(app, role_window, t(Text::mainTitle), QRectF(40, 60, 400, 760));
    main.window->hasMinimized = true;
    addCloseButton(main.window, [this] { closeMainWindow(); });
    // Has to be known before buildMainContent() runs, because that method builds either the
    // friends list or the chats view from it.
    main.friendsView = desk.scenario().mainWindow == MainWindowState::friendsView;
    if (!faults().loggedOut)
        buildMainContent();
}

// Hides the window and leaves its elements alive, unlike the quiet and room windows, which are
// removed when closed.
void SimMessenger::closeMainWindow() {
    desk.hideWindow(main.window);
    main.shown = false;
}

// Rebuilds everything in the main window except the close button. Used for the first build and for
// each change of view, so all row elements, and the selection stored in them, are replaced. The
// search state, folder and strip position live in main and carry over.
void SimMessenger::buildMainContent() {
    SimElement* w = main.window;
    for (SimElement* c : std::vector<SimElement*>(w->children))
        if (c != w->closeButton)
            desk.remove(c);
    // These pointers led to the elements just removed. Null also has a meaning elsewhere: relist()
    // and layoutTabs() return at once without a table or strip, as happens in the friends view.
    main.searchBar = main.searchField = main.strip = main.stripBar = main.table = nullptr;
    main.rows.clear();
    main.listed.clear();

    SimElement* sidebar = make(w, ax::role::group, {}, QRectF(40, 88, 60, 732));
    SimElement* friends = button(sidebar, {}, QRectF(50, 100, 40, 40), [this] { switchView(true); });
    friends->description = friends->help = t(Text::sidebarFriends);
    SimElement* chats = button(sidebar, {}, QRectF(50, 150, 40, 40), [this] { switchView(false); });
    // The help text is set in either case, so under this fault the button can be recognised by its
    // help but not by its description.
    if (!faults().sidebarLabelOnlyInHelp)
        chats->description = t(Text::sidebarChats);
    chats->help = t(Text::sidebarChats);
    // Erases only the accessibility press; the click handler from button() stays and still
    // switches the view.
    if (faults().chatsSidebarAXPressUnsupported)
        chats->actions.erase(ax::Action::press);
    button(sidebar, {}, QRectF(50, 200, 40, 40), {})->description = t(Text::sidebarMore);

    if (main.friendsView) {
        SimElement* area = make(w, ax::role::scrollArea, {}, QRectF(100, 88, 340, 732));
        SimElement* table = make(area, ax::role::table, {}, QRectF(100, 88, 340, 732));
        std::vector<SimElement*> rows;
        int i = 0;
        // The counter runs on across rooms, so rows stack without gaps: row 0 lies at y 88, row 1
        // at 136, row 2 at 184.
        for (const Room& r : desk.scenario().rooms)
            for (const QString& p : r.participants) {
                SimElement* row = make(table, ax::role::row, {}, QRectF(100, 88 + 48 * i, 340, 48));
                SimElement* cell = make(row, ax::role::cell, {}, row->frame);
                make(cell, ax::role::staticText, {}, QRectF(156, 98 + 48 * i, 260, 20))->value = p;
                rows.push_back(row);
                ++i;
            }
        // Answers with the list as built here. It stays right because the friends rows are not
        // changed until the whole view is rebuilt.
        table->rows = [rows] { return rows; };
        return;
    }

    SimElement* header = make(w, ax::role::group, {}, QRectF(100, 88, 340, 40));
    make(header, ax::role::staticText, {}, QRectF(116, 96, 100, 24))->value = t(Text::header);
    if (!faults().searchToggleMissing) {
        SimElement* toggle = button(header, {}, QRectF(404, 96, 24, 24), [this] {
            // The target state is fixed when the button is pressed, not when the delay ends. Two
            // quick presses therefore ask for the same state, and setSearchVisible() ignores the
            // second.
            const bool wanted = !main.searchVisible;
            after(delay(&Timing::searchToggle), [this, wanted] { setSearchVisible(wanted); });
        });
        toggle->description = t(Text::search);
    }
    // The old bar went with the rest of the content, but setSearchVisible() returns early if the
    // flag already matches. Clearing the flag first makes it build a new bar, filled with the kept
    // search text. At this point neither strip nor list exists, so the bar lands right behind the
    // header.
    if (main.searchVisible) {
        main.searchVisible = false;
        setSearchVisible(true);
    }

    const QStringList& folders = desk.scenario().folders;
    if (!folders.isEmpty()) {
        main.strip = make(w, ax::role::scrollArea, {}, QRectF(100, 164, 340, 32));
        SimElement* outer = make(main.strip, ax::role::list, {}, QRectF(100, 164, 340, 32));
        // Each tab takes 96 points, plus 6 of margin. Three folders need 294 and fit the 340-point
        // strip; four need 390 and bring in the scroll bar below.
        const double width = 96.0 * folders.size() + 6;
        SimElement* inner = make(outer, ax::role::list, {}, QRectF(100, 164, width, 32));
        for (int i = 0; i < folders.size(); ++i) {
            SimElement* tab = make(inner, ax::role::group, {}, QRectF(0, 168, 90, 24));
            make(tab, ax::role::staticText, {}, QRectF(0, 168, 90, 24));
            const auto press = [this, i] {
                // The hook reports the press at once, while the folder changes only after the
                // delay. The hook therefore fires even when the press is made ineffective.
                desk.emitHook(Hook::folderPressed, i);
                after(delay(&Timing::folderSwitch), [this, i] {
                    if (!faults().folderPressIneffective)
                        selectFolder(i);
                });
            };
            if (!faults().tabAXPressUnsupported)
                tab->actions[ax::Action::press] = [press] {
                    press();
                    return ax::Error::success;
                };
            // Set regardless of the fault above, so a tab that does not support the accessibility
            // press can still be clicked.
            tab->onClick = press;
        }
        if (width > 340) {
            main.stripBar = make(main.strip, ax::role::scrollBar, {}, QRectF(100, 192, 340, 4));
            main.stripBar->value = main.stripValue;
            main.stripBar->writers[ax::Attribute::value] =
                writer<double>(&Faults::stripScrollRejects, [this](double d) {
                    // Scroll positions run from 0 to 1, and a value outside is pulled to the
                    // nearer end: 1.4 becomes 1. The tabs are then laid out again, since their
                    // frames depend on this position.
                    main.stripValue = std::clamp(d, 0.0, 1.0);
                    main.stripBar->value = main.stripValue;
                    layoutTabs();
                });
            main.strip->horizontalScrollBar = main.stripBar;
        }
        layoutTabs();
    }

    if (!faults().chatTableMissing) {
        SimElement* area = make(w, ax::role::scrollArea, {}, QRectF(100, 200, 340, 620));
        main.table = make(area, ax::role::table, {}, QRectF(100, 200, 340, 620));
        SimElement* table = main.table;
        // Reads main.listed on each call, so the answer follows every relisting. at() throws for
        // an id that has no row; relist() avoids this by updating the row map and the listed ids
        // together.
        table->rows = [this] {
            std::vector<SimElement*> out;
            for (int id : main.listed)
                out.push_back(main.rows.at(id));
            return out;
        };
        table->selectedRows = [this] {
            std::vector<SimElement*> out;
            for (int id : main.listed)
                if (main.rows.at(id)->selected)
                    out.push_back(main.rows.at(id));
            return out;
        };
        table->writers[ax::Attribute::selectedRows] = writer<std::vector<ax::Element>>(
            &Faults::rowsRejectSelection, [this, table](const std::vector<ax::Element>& list) {
                std::vector<SimElement*> rows;
                for (const ax::Element& e : list)
                    if (SimElement* r = desk.element(e); r && r->parent == table)
                        rows.push_back(r);
                selectRows(table, rows);
            });
        relist(false);
    }
}

// Asking for the view already shown changes nothing, which spares the rows and their selection
// from a needless rebuild.
void SimMessenger::switchView(bool friendsView) {
    if (!main.window || faults().loggedOut || main.friendsView == friendsView)
        return;
    main.friendsView = friendsView;
    buildMainContent();
}

// Works in the chats view only. Hiding clears the text and the filter immediately and lists all
// chats again; showing only adds the bar, since the filter does not change until a value is set.
void SimMessenger::setSearchVisible(bool visible) {
    if (!main.window || main.friendsView || main.searchVisible == visible)
        return;
    main.searchVisible = visible;
    if (!visible) {
        if (main.searchBar)
            desk.remove(main.searchBar);
        main.searchBar = main.searchField = nullptr;
        main.searchText.clear();
        main.filter.clear();
        // Makes any filter run still waiting in scheduleFilter() out of date, so it cannot act on
        // the list after the bar has gone.
        ++main.filterGeneration;
        relist(false);
        return;
    }
    main.searchBar = make(main.window, ax::role::group, {}, QRectF(100, 128, 340, 32));
    // Keep the bar right after the header, before the strip and the list.
    auto& kids = main.window->children;
    // Relies on make() having appended the bar as the last child. It is taken off the end and put
    // in front of the first scroll area, which is the folder strip if there is one and the chat
    // list otherwise.
    kids.pop_back();
    auto at = std::find_if(kids.begin(), kids.end(), [this](SimElement* c) {
        return c == main.strip || (c->role == QLatin1String(ax::role::scrollArea));
    });
    kids.insert(at, main.searchBar);
    SimElement* field = make(main.searchBar, ax::role::textField, {}, QRectF(110, 132, 300, 24));
    field->placeholder = t(Text::searchPlaceholder);
    field->value = main.searchText;
    field->selectionStart = main.searchText.size();
    field->writers[ax::Attribute::value] =
        writer<QString>(&Faults::searchFieldRejectsValue, [this](const QString& s) { setSearchValue(s); });
    // Typed keys change the field through editText() and then arrive here, so typing and writing
    // the value attribute both lead to setSearchValue().
    field->onEdited = [this, field] { setSearchValue(std::get<QString>(field->value)); };
    main.searchField = field;
}

// The common path for each change of the search text. The new text is visible in the field at once
// with the caret at its end, but the list keeps its old filter until the scheduled run.
void SimMessenger::setSearchValue(const QString& value) {
    main.searchText = value;
    if (main.searchField) {
        main.searchField->value = value;
        main.searchField->selectionStart = value.size();
        main.searchField->selectionLength = 0;
    }
    desk.emitHook(Hook::searchValueSet, 0, value);
    scheduleFilter();
}

// Each call outdates the ones before it. If three quick edits get generations 5, 6 and 7, the
// callbacks for 5 and 6 find the counter at 7 and return, so the list is filtered once, with the
// latest text.
void SimMessenger::scheduleFilter() {
    const int generation = ++main.filterGeneration;
    const auto wait = faults().filterDelay.value_or(delay(&Timing::filter));
    after(wait, [this, generation] {
        if (generation != main.filterGeneration || !main.window)
            return;
        // When the query is ignored, the filter keeps its former value, but an emptied search text
        // still clears it. The hook below reports the filter in force, which can then differ from
        // the text in the field.
        if (!faults().filterIgnoresQuery || main.searchText.isEmpty())
            main.filter = main.searchText;
        relist(faults().rebuildRowsOnFilter);
        desk.emitHook(Hook::searchFiltered, 0, main.filter);
    });
}

// Computes the ids to show, top to bottom, without touching any element. Rooms with lower recency
// come first, and the stable sort leaves equal ones in scenario order.
std::vector<int> SimMessenger::listedIds() const {
    std::vector<const Room*> ordered;
    for (const Room& r : desk.scenario().rooms)
        ordered.push_back(&r);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Room* a, const Room* b) { return a->recency < b->recency; });
    std::vector<int> ids;
    // A search covers all rooms: it ignores the selected folder, includes quiet rooms under their
    // own names, and leaves out the collective quiet entry.
    if (!main.filter.isEmpty()) {
        // The canonical variant normalises both sides, so a letter stored as base plus combining
        // accent matches the same letter stored as one code point. The plain variant compares them
        // as stored and misses such a pair. Both ignore case.
        for (const Room* r : ordered)
            if (faults().canonicalFilter
                    ? text::nfc(r->displayName).contains(text::nfc(main.filter), Qt::CaseInsensitive)
                    : r->displayName.contains(main.filter, Qt::CaseInsensitive))
                ids.push_back(r->id);
        return ids;
    }
    const QStringList& folders = desk.scenario().folders;
    // Folder 0, like an index beyond the list, gives an empty name, which the loop below takes as
    // no restriction.
    const QString folder = main.folder > 0 && main.folder < folders.size() ? folders[main.folder] : QString();
    bool anyQuiet = false;
    for (const Room* r : ordered) {
        // Noted before the folder test, so the quiet entry appears whichever folder is selected.
        anyQuiet = anyQuiet || r->quiet;
        if (r->quiet)
            continue;
        if (folder.isEmpty() || std::any_of(r->folders.begin(), r->folders.end(),
                                            [&](const QString& f) { return text::same(f, folder); }))
            ids.push_back(r->id);
    }
    if (anyQuiet) {
        // Forces the position into the list: with three ids, an index of -1 becomes 0 and an index
        // of 10 becomes 3, which appends. quietEntry is a marker standing among room ids, and
        // makeRow() and showRowMenu() test for it before treating an id as a room.
        const auto at = std::min<std::size_t>(std::size_t(std::max(0, faults().quietEntryIndex)), ids.size());
        ids.insert(ids.begin() + std::ptrdiff_t(at), quietEntry);
    }
    return ids;
}

// Brings the row elements in line with listedIds(). Without rebuild, a row whose id is still
// listed stays the same element and keeps its selection and texts; with rebuild, every row is
// removed and made anew.
void SimMessenger::relist(bool rebuild) {
    if (!main.table)
        return;
    const std::vector<int> ids = listedIds();
    for (auto it = main.rows.begin(); it != main.rows.end();) {
        if (rebuild || std::find(ids.begin(), ids.end(), it->first) == ids.end()) {
            desk.remove(it->second);
            it = main.rows.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<SimElement*> ordered;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Indexing the map creates a null entry for an id that has no row yet. Because row is a
        // reference, the assignment below fills that entry directly.
        SimElement*& row = main.rows[ids[i]];
        if (!row)
            row = makeRow(main.table, ids[i], false);
        // Kept rows are placed again too, since their position may have changed. The third row,
        // index 2, lies at y 200 + 64 * 2 = 328.
        placeRow(row, 100, 200 + rowHeight * double(i), 340);
        ordered.push_back(row);
    }
    // New rows are appended in order of creation, so the children are replaced with the listed
    // order. Callers that walk the tree and callers that ask for the table's rows then see the
    // same sequence.
    main.table->children = ordered;
    main.listed = ids;
}

void SimMessenger::layoutTabs() {
    if (!main.strip)
        return;
    const QStringList& folders = desk.scenario().folders;
    const double width = 96.0 * folders.size() + 6;
    // The shift is the scroll position times the overhang. Five folders are 486 wide, 146 more
    // than the strip, so position 0.5 shifts by 73 and the first tab moves from x 106 to 33.
    // Without overhang the shift is 0.
    const double shift = main.stripValue * std::max(width - 340, 0.0);
    // Depends on the build order in buildMainContent(): the outer list is the strip's first child,
    // ahead of the scroll bar, and the inner list is the first child of the outer one.
    SimElement* inner = main.strip->children.front()->children.front();
    inner->frame = QRectF(100 - shift, 164, width, 32);
    for (int i = 0; i < int(inner->children.size()) && i < folders.size(); ++i) {
        SimElement* tab = inner->children[std::size_t(i)];
        const QRectF f(106 + 96.0 * i - shift, 168, 90, 24);
        tab->frame = f;
        SimElement* label = tab->children.front();
        label->frame = f;
        const QString marker =
            faults().englishFolderMarker ? QStringLiteral(" folder") : t(Text::folderMarker);
        QString name = folders[i] + (faults().unmarkedTab == i ? QString() : marker);
        // The label can depend on the selected folder, which is why selectFolder() lays out the
        // tabs although none of them moves.
        if (faults().tabLabelShowsSelected && i == main.folder)
            name += t(Text::selectedMarker);
        label->value = name;
    }
}

// While a filter is active the list stays as it is, because searching ignores folders; the new
// folder shows once the filter is cleared.
void SimMessenger::selectFolder(int index) {
    main.folder = index;
    layoutTabs();
    relist(false);
}

// Builds a row for a room or the quiet entry, for the main list as well as the quiet window. The
// frames are not final until placeRow() runs, and that method counts on the order made here: one
// cell holding image, name and last message.
SimElement* SimMessenger::makeRow(SimElement* table, int id, bool quietList) {
    SimElement* row = make(table, ax::role::row, {}, QRectF());
    row->hasSelected = true;
    // Writing true selects this row alone and drops the others. Writing false clears the selection
    // of the whole table, not just of this row.
    row->writers[ax::Attribute::selected] =
        writer<bool>(&Faults::rowsRejectSelection, [this, row, table](bool on) {
            selectRows(table, on ? std::vector<SimElement*>{row} : std::vector<SimElement*>{});
        });
    row->onClick = [this, row, table] { selectRows(table, {row}); };
    SimElement* cell = make(row, ax::role::cell);
    make(cell, ax::role::image);
    SimElement* name = make(cell, ax::role::staticText);
    SimElement* last = make(cell, ax::role::staticText);
    if (id == quietEntry) {
        name->value = t(Text::quiet);
        last->value = QString();
    } else if (Room* r = room(id)) {
        name->value = r->displayTruncation ? truncated(r->displayName) : r->displayName;
        // The visible text is cut short, but the character count and the range lookup answer for
        // the full name, so a reader can still fetch it. The closure holds its own copy of the
        // name and does not depend on the room.
        if (r->displayTruncation) {
            const QString full = r->displayName;
            name->numberOfCharacters = full.size();
            name->stringForRange = [full](ax::Range range) { return full.mid(range.location, range.length); };
        }
        // Shows just the first line of the newest message: "Hello\nBye" appears as "Hello". A room
        // without messages shows an empty text.
        last->value =
            r->messages.empty() ? QString() : r->messages.back().text.section(QLatin1Char('\n'), 0, 0);
    }
    // Answers success before any menu exists; the menu follows after the delay. A caller has to
    // wait for it to appear instead of looking right after the action.
    cell->actions[ax::Action::showMenu] = [this, cell, id] {
        if (faults().rowMenuUnsupported)
            return ax::Error::actionUnsupported;
        after(delay(&Timing::menu), [this, cell, id] { showRowMenu(cell, id); });
        return ax::Error::success;
    };
    Q_UNUSED(quietList);
    return row;
}

// Moves the row and everything in it together, since frames are absolute and children do not
// follow their parent. The texts are 80 narrower than the row: 260 in the main list and 280 in the
// quiet window.
void SimMessenger::placeRow(SimElement* row, double x, double y, double width) {
    row->frame = QRectF(x, y, width, rowHeight);
    SimElement* cell = row->children.front();
    cell->frame = row->frame;
    cell->children[0]->frame = QRectF(x + 8, y + 12, 40, 40);
    cell->children[1]->frame = QRectF(x + 56, y + 10, width - 80, 20);
    cell->children[2]->frame = QRectF(x + 56, y + 34, width - 80, 18);
}

// Replaces the selection: a row of this table that is not in the list is deselected, and an empty
// list clears everything.
void SimMessenger::selectRows(SimElement* table, const std::vector<SimElement*>& rows) {
    for (SimElement* r : table->children)
        r->selected = std::find(rows.begin(), rows.end(), r) != rows.end();
}

void SimMessenger::showRowMenu(SimElement* cell, int id) {
    // The cell may have gone with a relisting.
    bool alive = false;
    // The cell pointer is only compared with the cells of current rows, not followed, until a
    // match shows that it is still in use. Rows of the main list and the quiet window both count.
    for (auto& [rid, row] : main.rows)
        alive = alive || row->children.front() == cell;
    for (auto& [rid, row] : quiet.rows)
        alive = alive || row->children.front() == cell;
    if (!alive)
        return;
    // Keeps one menu per cell, so asking again replaces the open menu instead of adding a second.
    removeChildMenus(cell);
    SimElement* menu = make(cell, ax::role::menu);
    menu->actions[ax::Action::cancel] = [this, menu] {
        desk.remove(menu);
        return ax::Error::success;
    };
    const auto close = [this, menu] { desk.remove(menu); };
    if (id == quietEntry) {
        if (!faults().quietMenuItemMissing)
            menuItem(menu, t(Text::openQuiet), [this, close] {
                close();
                // The menu closes in either case. Under the fault nothing is scheduled, so the
                // press looks successful but no window follows.
                if (!faults().quietWindowNotOpening)
                    after(delay(&Timing::window), [this] { openQuietWindow(); });
            });
        menuItem(menu, t(Text::quietSettings), close);
    } else {
        if (!faults().rowMenuLacksOpen)
            menuItem(menu, t(Text::openRoom), [this, close, id] {
                close();
                if (!faults().roomWindowNotOpening)
                    after(delay(&Timing::window), [this, id] { openRoomWindow(id); });
            });
        // This and the next two items just close the menu; no room is renamed, silenced or left.
        menuItem(menu, t(Text::renameRoom), close);
        menuItem(menu, t(Text::makeQuiet), close);
        menuItem(menu, t(Text::leave), close);
    }
    desk.emitHook(Hook::rowMenuShown, id);
}

// ---------------------------------------------------------------- quiet chats and rooms

void SimMessenger::openQuietWindow() {
    // An open quiet window is brought up again as it is. Its rows are made once, when it opens,
    // and relist() does not touch them; closing removes the window and clears the record, so the
    // next opening reads the rooms afresh.
    if (quiet.window) {
        desk.showWindow(quiet.window);
        return;
    }
    quiet.window = make(app, role_window, t(Text::quiet), QRectF(460, 60, 360, 600));
    addCloseButton(quiet.window, [this] {
        desk.remove(quiet.window);
        quiet = QuietWindow{};
    });
    make(quiet.window, ax::role::staticText, {}, QRectF(476, 96, 200, 20))->value = t(Text::quiet);
    SimElement* area = make(quiet.window, ax::role::scrollArea, {}, QRectF(460, 124, 360, 536));
    quiet.table = make(area, ax::role::table, {}, QRectF(460, 124, 360, 536));
    std::vector<const Room*> ordered;
    for (const Room& r : desk.scenario().rooms)
        if (r.quiet)
            ordered.push_back(&r);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Room* a, const Room* b) { return a->recency < b->recency; });
    std::vector<SimElement*> rows;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        SimElement* row = makeRow(quiet.table, ordered[i]->id, true);
        placeRow(row, 460, 124 + rowHeight * double(i), 360);
        quiet.rows[ordered[i]->id] = row;
        rows.push_back(row);
    }
    SimElement* table = quiet.table;
    // The table's children are its rows, created in display order and never rearranged, so they
    // can serve directly as the answer.
    table->rows = [table] { return table->children; };
    table->selectedRows = [table] {
        std::vector<SimElement*> out;
        for (SimElement* r : table->children)
            if (r->selected)
                out.push_back(r);
        return out;
    };
    desk.showWindow(quiet.window);
    desk.emitHook(Hook::quietOpened);
}

SimElement* SimMessenger::roomWindow(int roomId) const {
    auto it = roomWindows.find(roomId);
    return it == roomWindows.end() ? nullptr : it->second;
}

// Keeps at most one window per room and shows the existing one on a repeated call; the hook fires
// both times. For an unknown id it returns without a window, so callers look the window up again
// afterwards.
void SimMessenger::openRoomWindow(int roomId) {
    if (SimElement* w = roomWindow(roomId)) {
        desk.showWindow(w);
        desk.emitHook(Hook::roomWindowOpened, roomId);
        return;
    }
    Room* r = room(roomId);
    if (!r)
        return;
    // The fault alters the window title only; the header text inside still carries the plain
    // display name.
    const QString title =
        faults().roomTitleDiffers ? r->displayName + QStringLiteral(" (2)") : r->displayName;
    SimElement* w = make(app, role_window, title, QRectF(460, 60, 420, 700));
    roomWindows[roomId] = w;
    addCloseButton(w, [this, roomId] {
        if (SimElement* win = roomWindow(roomId)) {
            // Both records are dropped before the element goes, so later lookups report the room
            // as closed and the input is no longer matched in handleKey().
            roomWindows.erase(roomId);
            roomInputs.erase(roomId);
            desk.remove(win);
        }
    });
    // Has to be the window's second child, right after the close button, because toggleRoomMenu()
    // fetches it by index.
    SimElement* header = make(w, ax::role::group, {}, QRectF(460, 60, 420, 48));
    make(header, ax::role::staticText, {}, QRectF(476, 72, 300, 24))->value = r->displayName;
    button(header, {}, QRectF(804, 70, 28, 28), {})->description = t(Text::search);
    if (!faults().menuButtonMissing) {
        SimElement* menuButton = button(header, {}, QRectF(840, 70, 28, 28), [this, roomId] {
            after(delay(&Timing::menu), [this, roomId] { toggleRoomMenu(roomId); });
        });
        // toggleRoomMenu() finds the button by this description, so the two must use the same
        // text.
        menuButton->description = t(Text::roomMenu);
        if (faults().menuButtonAXPressUnsupported)
            menuButton->actions.erase(ax::Action::press);
    }
    make(w, ax::role::scrollArea, {}, QRectF(460, 108, 420, 592));
    SimElement* input = make(w, ax::role::textArea, {}, QRectF(460, 700, 420, 60));
    // Starts as an empty string and not as an unset value, because sendFromInput() reads the value
    // as a string and would throw otherwise.
    input->value = QString();
    input->valueWritable = true;
    roomInputs[roomId] = input;
    desk.showWindow(w);
    desk.emitHook(Hook::roomWindowOpened, roomId);
}

// Opens the room menu, or closes it if it is already open. Does nothing if the window was closed
// during the menu delay. The hook at the end fires on opening only.
void SimMessenger::toggleRoomMenu(int roomId) {
    SimElement* w = roomWindow(roomId);
    if (!w)
        return;
    SimElement* header = w->children[1];
    SimElement* menuButton = nullptr;
    for (SimElement* c : header->children)
        if (c->description == t(Text::roomMenu))
            menuButton = c;
    if (!menuButton)
        return;
    for (SimElement* c : menuButton->children)
        if (c->role == QLatin1String(ax::role::menu)) {
            // Returning right after the removal matters, as the loop must not go on over a child
            // list that has just changed.
            desk.remove(c);
            return;
        }
    SimElement* menu = make(menuButton, ax::role::menu);
    const auto close = [this, menu] { desk.remove(menu); };
    menu->actions[ax::Action::cancel] = [close] {
        close();
        return ax::Error::success;
    };
    if (!faults().drawerItemMissing) {
        SimElement* drawerItem = menuItem(menu, t(Text::drawer), {});
        // Fills the submenu at most once: if the item already has a menu, a second opening leaves
        // it alone. Choosing a tab closes the entire room menu first and opens the drawer after
        // the window delay.
        const auto submenu = [this, drawerItem, close, roomId] {
            for (SimElement* c : drawerItem->children)
                if (c->role == QLatin1String(ax::role::menu))
                    return;
            SimElement* sub = make(drawerItem, ax::role::menu);
            const auto tab = [this, close, roomId](bool media) {
                close();
                // Under the fault the drawer opens on the other tab: choosing media passes false,
                // choosing files passes true.
                const bool opened = faults().drawerTabNotSelected ? !media : media;
                after(delay(&Timing::window), [this, roomId, opened] { openDrawer(roomId, opened); });
            };
            if (!faults().tabItemMissing) {
                menuItem(sub, t(Text::mediaTab), [tab] { tab(true); });
                menuItem(sub, t(Text::filesTab), [tab] { tab(false); });
            }
            menuItem(sub, t(Text::linksTab), close);
        };
        // Builds the submenu together with the menu, so its items are present before the drawer
        // item has been opened.
        if (faults().drawerSubmenuAlwaysPresent)
            submenu();
        // Shared by press and show-menu, so either one opens the submenu. Both answer success
        // before it exists.
        const auto open = [this, submenu] {
            after(delay(&Timing::menu), submenu);
            return ax::Error::success;
        };
        drawerItem->actions[ax::Action::showMenu] = open;
        drawerItem->actions[ax::Action::press] = open;
    }
    if (!faults().settingsItemMissing)
        menuItem(menu, t(Text::settings), [this, close, roomId] {
            close();
            if (!faults().settingsWindowNotOpening)
                after(delay(&Timing::window), [this, roomId] { openSettings(roomId); });
        });
    menuItem(menu, t(Text::invite), close);
    menuItem(menu, t(Text::leaveRoom), close);
    desk.emitHook(Hook::roomMenuOpened, roomId);
}

// An empty input sends nothing and leaves no trace. Otherwise the message goes into the sent list
// and the desktop's notes, then into the room if it is known, and the input is emptied at the end.
void SimMessenger::sendFromInput(SimElement* input, int roomId) {
    const QString message = std::get<QString>(input->value);
    if (message.isEmpty())
        return;
    sent << message;
    desk.note(QStringLiteral("message sent: %1").arg(message));
    if (Room* r = room(roomId)) {
        // Date and time come from the desktop's clock, so a message is stamped with simulated
        // time. The seconds are stored apart from the twelve-hour text.
        const QDateTime now = desk.clock().now().toLocalTime();
        const QString time = TranscriptWriter::twelveHour(now.time().hour(), now.time().minute());
        r->messages.push_back(
            Message{now.date(), time, desk.scenario().myName, message, now.time().second()});
        // The demo account keeps what was sent, so an accidental send stays visible.
        if (desk.scenario().changed)
            desk.scenario().changed(desk.scenario());
    }
    input->value = QString();
    input->selectionStart = input->selectionLength = 0;
}

// ---------------------------------------------------------------- keys

void SimMessenger::editText(SimElement* field, const QString& typed) {
    QString value = std::get_if<QString>(&field->value) ? std::get<QString>(field->value) : QString();
    // The stored selection may lie beyond a text that has since become shorter. For "abcd", a
    // start of 10 becomes 4 and the length 0, so the typing is appended.
    const qsizetype start = std::clamp<qsizetype>(field->selectionStart, 0, value.size());
    const qsizetype length = std::clamp<qsizetype>(field->selectionLength, 0, value.size() - start);
    value.replace(start, length, typed);
    field->value = value;
    field->selectionStart = start + typed.size();
    field->selectionLength = 0;
    // Runs last, so the callback sees the finished value and caret and may change them again, as
    // the search field's does.
    if (field->onEdited)
        field->onEdited();
}

// Sends a key to the focused element, and ignores it when there is none. The order of the tests
// matters little between keys, but the same letter key means select-all with command held and
// plain typing without modifiers.
void SimMessenger::handleKey(SimElement* focused, quint16 key, quint64 flags, const QString& typed) {
    if (!focused)
        return;
    const bool isText = focused->role == QLatin1String(ax::role::textField) ||
                        focused->role == QLatin1String(ax::role::textArea);
    const bool command = (flags & input::commandFlag) != 0;
    const bool shift = (flags & input::shiftFlag) != 0;
    if (key == input::keyG && command && shift) {
        // Opens the go-to sheet only with the focus inside the save panel and outside a go-to
        // sheet that is already up. In any other case the shortcut is used up without effect.
        if (panel.sheet && focused->isInside(panel.sheet) && !(panel.goTo && focused->isInside(panel.goTo)) &&
            !faults().goToShortcutIgnored)
            after(delay(&Timing::goTo), [this] { openGoTo(); });
        return;
    }
    if (key == input::keyA && command) {
        if (isText) {
            focused->selectionStart = 0;
            focused->selectionLength =
                std::get_if<QString>(&focused->value) ? std::get<QString>(focused->value).size() : 0;
        }
        return;
    }
    // The inserted text comes from typed, not from the key code, so one such event can carry a
    // whole string. Any modifier flag keeps it from counting as typing.
    if (key == input::keyA && flags == 0 && !typed.isEmpty()) {
        if (!isText)
            return;
        editText(focused, typed);
        // Counts the typing events in the path field, so the hook can tell the first piece of a
        // path from the later ones.
        if (focused == panel.pathField)
            desk.emitHook(Hook::textTyped, ++panel.typed, typed);
        return;
    }
    // What Return does depends on the focus: it confirms the path, saves if the button is enabled,
    // or sends the message of the room whose input is focused. Elsewhere it does nothing.
    if (key == input::keyReturn && flags == 0) {
        if (focused == panel.pathField) {
            confirmGoTo();
            return;
        }
        if (focused == panel.nameField) {
            if (panel.ok && panel.ok->enabled)
                pressSave();
            return;
        }
        for (auto& [roomId, input] : roomInputs)
            if (input == focused) {
                sendFromInput(input, roomId);
                return;
            }
    }
}

// ---------------------------------------------------------------- the user's own moves

void SimMessenger::userSetSearchText(const QString& value) {
    std::lock_guard guard(desk.lock());
    if (!main.window)
        return;
    // The bar comes first so that the field exists when setSearchValue() writes the text into it.
    // The list follows after the filter delay, just as when the field is edited directly.
    if (!main.searchVisible)
        setSearchVisible(true);
    setSearchValue(value);
}

void SimMessenger::userFocusRoomInput(int roomId) {
    std::lock_guard guard(desk.lock());
    // Calls openRoomWindow() and not userOpenRoom(), because the lock is already held here.
    if (!roomWindow(roomId))
        openRoomWindow(roomId);
    SimElement* w = roomWindow(roomId);
    if (!w)
        return;
    desk.showWindow(w);
    desk.setFocusedElement(*processId, roomInputs[roomId]);
}

void SimMessenger::userTypeDraft(int roomId, const QString& draft) {
    std::lock_guard guard(desk.lock());
    if (!roomWindow(roomId))
        openRoomWindow(roomId);
    auto it = roomInputs.find(roomId);
    if (it == roomInputs.end())
        return;
    // Replaces the whole input, including an earlier draft, and puts the caret at the end. Nothing
    // is sent until Return reaches the input through handleKey().
    it->second->value = draft;
    it->second->selectionStart = draft.size();
    it->second->selectionLength = 0;
    desk.note(QStringLiteral("draft typed: %1").arg(draft));
}

// Gives an empty string both for an empty input and for a room whose window is not open.
QString SimMessenger::roomDraft(int roomId) const {
    auto it = roomInputs.find(roomId);
    if (it == roomInputs.end())
        return {};
    const auto* s = std::get_if<QString>(&it->second->value);
    return s ? *s : QString();
}

void SimMessenger::userSelectRow(int roomId) {
    std::lock_guard guard(desk.lock());
    // A room that is filtered out, in another folder or quiet has no row in the main list, and the
    // call then leaves the selection alone.
    auto it = main.rows.find(roomId);
    if (!main.table || it == main.rows.end())
        return;
    selectRows(main.table, {it->second});
    desk.note(QStringLiteral("row selected: %1").arg(roomId));
}

// Returns ids in the order shown. The id of the quiet entry is included when that row is selected.
std::vector<int> SimMessenger::selectedRows() const {
    std::vector<int> out;
    for (int id : main.listed)
        if (main.rows.at(id)->selected)
            out.push_back(id);
    return out;
}

void SimMessenger::userOpenRoom(int roomId) {
    std::lock_guard guard(desk.lock());
    openRoomWindow(roomId);
}

void SimMessenger::userOpenQuietWindow() {
    std::lock_guard guard(desk.lock());
    openQuietWindow();
}

// Numbers the known rooms in the given order: 7, 3, 9 get recency 0, 1, 2. Unknown ids use up no
// number. Rooms left out keep their old recency and may tie with a new one, in which case scenario
// order decides. Existing rows are moved, not recreated, so the selection holds.
void SimMessenger::reorderRooms(const std::vector<int>& order) {
    std::lock_guard guard(desk.lock());
    int rank = 0;
    for (int id : order)
        if (Room* r = room(id))
            r->recency = rank++;
    relist(false);
}

} // namespace sim
