// The messenger's room settings, the save panel with its go-to sheet and location menu, the transcript
// writer and the completion notice.
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimMessenger.h"
#include "platform/sim/TranscriptWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace sim {

namespace {
// Simulates a messenger's chat export by building fake window elements on a shared desktop model,
// one settings window per room and at most one save panel at a time. Control runs from a settings
// button to the save panel, then to a writer that creates the file, appends the transcript in
// pieces and puts up a notice. The open panel's state sits in one shared struct, and most steps
// run later through delayed callbacks, so a callback checks that its window or sheet is still the
// current one before touching it. Fault switches, read along the way, make single steps misbehave
// on purpose.
const QString savePanelId = QStringLiteral("save-panel");
const QString nameFieldId = QStringLiteral("saveAsNameTextField");
const QString okButtonId = QStringLiteral("OKButton");
const QString cancelButtonId = QStringLiteral("CancelButton");
const QString pathFieldId = QStringLiteral("PathTextField");
const QString goToId = QStringLiteral("GoToWindow");
const QString wherePopupId = QStringLiteral("where popup");
const QString defaultName = QStringLiteral("KakaoTalk_Chat_%1.txt");
const QString textSuffix = QStringLiteral(".txt");
const QString checkMark = QStringLiteral("✓");
const QString usersFolder = QStringLiteral("/Users");
const QString usersTitle = QStringLiteral("사용자");

// Returns a null string for a name outside the table, which locationTitle takes as the sign to
// fall back to the system's display name. "Documents" gives "문서", while "Projects" gives nothing.
QString localizedHomeChild(const QString& name) {
    static const std::pair<const char*, const char*> names[] = {
        {"Desktop", "데스크탑"}, {"Documents", "문서"}, {"Downloads", "다운로드"}, {"Library", "라이브러리"},
        {"Movies", "동영상"},    {"Music", "음악"},     {"Pictures", "그림"},
    };
    for (const auto& [english, korean] : names)
        if (name == QLatin1String(english))
            return QString::fromUtf8(korean);
    return {};
}

QString stripSlash(QString path) {
    // The size test keeps the root: "/Users//" becomes "/Users", but "/" stays "/" and an empty
    // path stays empty.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}
} // namespace

// Null means the room has no open settings window. Delayed callbacks also compare the result with
// a pointer they kept, to learn whether the same window is still there.
SimElement* SimMessenger::settingsWindow(int roomId) const {
    auto it = settingsWindows.find(roomId);
    return it == settingsWindows.end() ? nullptr : it->second.window;
}

void SimMessenger::openSettings(int roomId) {
    // A room has one settings window at most; opening it again shows the existing one, on
    // whichever page it was, and still emits the hook.
    if (SimElement* w = settingsWindow(roomId)) {
        desk.showWindow(w);
        desk.emitHook(Hook::settingsOpened, roomId);
        return;
    }
    SettingsWindow& s = settingsWindows[roomId];
    s.window = make(app, ax::role::window, t(Text::settings), QRectF(900, 80, 600, 520));
    // The handler looks the room up by id at press time, so a press after the entry has been
    // erased does nothing.
    addCloseButton(s.window, [this, roomId] {
        auto it = settingsWindows.find(roomId);
        if (it == settingsWindows.end())
            return;
        // The fault is a countdown: with a value of 2, the first two presses are refused and the
        // third closes the window.
        if (desk.faults().settingsRefusesClose > 0) {
            --desk.faults().settingsRefusesClose;
            desk.note(QStringLiteral("settings window refused to close"));
            return;
        }
        // The save panel is a child of its settings window. Its state is reset along with that
        // window, or the struct would keep pointers to removed elements and block the next panel.
        // A panel that belongs to another room's window is left alone.
        if (panel.settings == it->second.window)
            panel = SavePanel{};
        // The element has to go before the map entry, because erasing the entry ends the iterator
        // that leads to the window.
        desk.remove(it->second.window);
        settingsWindows.erase(it);
    });
    const SettingsLayout layout = faults().settingsLayout;
    // These layouts give the tabs empty titles, so they can be told apart only by position.
    const bool unlabelled =
        layout == SettingsLayout::unlabelledTabs || layout == SettingsLayout::threeUnlabelledTabs;
    const int tabCount = layout == SettingsLayout::threeUnlabelledTabs ? 3 : 2;
    for (int i = 0; i < tabCount; ++i) {
        const QString title = unlabelled ? QString() : i == 0 ? t(Text::general) : t(Text::content);
        s.tabs.push_back(button(s.window, title, QRectF(900, 120 + 42.0 * i, 150, 40),
                                [this, roomId, i] { pressSettingsTab(roomId, i); }));
    }
    SimElement* area = make(s.window, ax::role::scrollArea, {}, QRectF(1050, 110, 450, 490));
    // The page group stays for the life of the window; changing tabs replaces only its children.
    s.page = make(area, ax::role::group, {}, QRectF(1050, 110, 450, 490));
    buildSettingsPage(roomId);
    desk.showWindow(s.window);
    desk.emitHook(Hook::settingsOpened, roomId);
}

void SimMessenger::buildSettingsPage(int roomId) {
    SettingsWindow& s = settingsWindows[roomId];
    // The loop runs over a copy of the child list, since removing elements while walking the live
    // list would upset the iteration.
    for (SimElement* c : std::vector<SimElement*>(s.page->children))
        desk.remove(c);
    const SettingsLayout layout = faults().settingsLayout;
    const auto label = [&](const QString& text, double y) {
        make(s.page, ax::role::staticText, {}, QRectF(1070, y, 300, 20))->value = text;
    };
    // The panel test here catches a press while a panel is already up. Two quick presses can both
    // pass it before the delay ends, so openSavePanel tests again.
    const auto save = [this, roomId] {
        if (panel.sheet || faults().savePanelNotOpening)
            return;
        after(delay(&Timing::panel), [this, roomId] { openSavePanel(roomId); });
    };
    if (s.pageIndex == 0) {
        label(t(Text::roomName), 130);
        SimElement* field = make(s.page, ax::role::textField, {}, QRectF(1070, 152, 300, 22));
        // A room id that isn't known leaves the field empty.
        field->value = room(roomId) ? room(roomId)->displayName : QString();
        label(t(Text::notifications), 190);
        button(s.page, t(Text::change), QRectF(1380, 188, 80, 24), {});
        if (layout == SettingsLayout::explicitOnFirstPage)
            button(s.page, t(Text::explicitSave), QRectF(1080, 240, 200, 28), save);
        return;
    }
    switch (layout) {
    // The layout with the button on the first page gets it here as well, so both of its pages can
    // open the save panel.
    case SettingsLayout::explicitOnFirstPage:
    case SettingsLayout::explicitOnContentTab:
    case SettingsLayout::unlabelledTabs:
    case SettingsLayout::threeUnlabelledTabs:
        label(t(Text::saveSection), 150);
        button(s.page, t(Text::explicitSave), QRectF(1080, 180, 200, 28), save);
        break;
    // The button says only a plain "save" here, so the heading above it is what tells its purpose;
    // the next layout drops that heading too.
    case SettingsLayout::headingPlusSave:
        label(t(Text::saveSection), 150);
        button(s.page, t(Text::plainSave), QRectF(1080, 180, 80, 28), save);
        break;
    case SettingsLayout::plainSaveNoHeading:
        button(s.page, t(Text::plainSave), QRectF(1080, 180, 80, 28), save);
        break;
    // Only the save part is left out; the delete section below is still added.
    case SettingsLayout::noSaveButton:
        break;
    }
    label(t(Text::deleteSection), 230);
    button(s.page, t(Text::deleteAll), QRectF(1080, 260, 120, 28), {});
}

void SimMessenger::pressSettingsTab(int roomId, int index) {
    after(delay(&Timing::settingsTab), [this, roomId, index] {
        // The window is looked up after the delay, because it may have been closed since the
        // press. The fault is also read at this point, not at the press.
        auto it = settingsWindows.find(roomId);
        if (it == settingsWindows.end() || faults().tabPressIneffective)
            return;
        // There are just two pages, so a third tab (index 2) is clamped to 1 and shows the content
        // page again.
        it->second.pageIndex = std::min(index, 1);
        buildSettingsPage(roomId);
    });
}

// ---------------------------------------------------------------- save panel

void SimMessenger::openSavePanel(int roomId) {
    // Does nothing if the settings window closed during the delay or a panel is already open for
    // any room, since all rooms share the one panel struct.
    SimElement* settings = settingsWindow(roomId);
    if (!settings || panel.sheet)
        return;
    panel = SavePanel{};
    panel.settings = settings;
    panel.roomId = roomId;
    panel.currentDir = initialPanelDirectory();
    SimElement* sheet = make(settings, ax::role::sheet, {}, QRectF(920, 110, 560, 300));
    sheet->identifier = savePanelId;
    // A set sheet pointer is what marks the panel as open for the other methods, and delayed
    // callbacks compare against it to recognise this very panel.
    panel.sheet = sheet;
    if (!faults().nameFieldMissing) {
        SimElement* name = make(sheet, ax::role::textField, {}, QRectF(1000, 130, 300, 22));
        name->identifier = nameFieldId;
        // A room shown as "Team" gets a name ending in "_Chat_Team.txt"; an unknown room leaves
        // that place empty.
        name->value = defaultName.arg(room(roomId) ? room(roomId)->displayName : QString());
        // The whole name starts out selected, so that typing replaces it instead of adding to it.
        name->selectionStart = 0;
        name->selectionLength = std::get<QString>(name->value).size();
        // A write of the value attribute goes to setName, which also moves the caret, emits a hook
        // and may rewrite the name. An edit reported through onEdited only refreshes the OK
        // button.
        name->writers[ax::Attribute::value] =
            writer<QString>(&Faults::nameFieldReadOnly, [this](const QString& s) { setName(s); });
        name->onEdited = [this] { updateOk(); };
        panel.nameField = name;
    }
    if (!faults().wherePopupMissing) {
        SimElement* group = make(sheet, ax::role::group, {}, QRectF(1000, 160, 300, 22));
        panel.popup = make(group, ax::role::popUpButton, {}, QRectF(1000, 160, 300, 22));
        panel.popup->identifier = wherePopupId;
        panel.popup->actions[ax::Action::press] = [this] {
            showLocationMenu();
            return ax::Error::success;
        };
        updatePopup();
    }
    SimElement* cancel =
        button(sheet, t(Text::cancel), QRectF(1300, 380, 80, 24), [this] { closeSavePanel(); });
    cancel->identifier = cancelButtonId;
    panel.ok = button(sheet, t(Text::plainSave), QRectF(1390, 380, 80, 24), [this] { pressSave(); });
    panel.ok->identifier = okButtonId;
    // Sets the button's first state from the default name. It must follow both the name field and
    // the button, as it reads one and changes the other.
    updateOk();
    // The name field takes the focus; without one, the panel itself has it.
    if (!faults().focusNotInPanel)
        desk.setFocusedElement(*processId, panel.nameField ? panel.nameField : sheet);
    desk.emitHook(Hook::savePanelShown, roomId);
}

// The scenario's folder wins if one is set; otherwise it is Documents in the home folder, or the
// home folder itself where Documents is not a directory. Cleaning the path removes trailing
// slashes and ".." parts that would disturb the walk up the parents in showLocationMenu.
QString SimMessenger::initialPanelDirectory() const {
    QString start = desk.scenario().panelInitialDir;
    if (start.isEmpty()) {
        const QString documents = QDir(desk.services().home).filePath(QStringLiteral("Documents"));
        start = QFileInfo(documents).isDir() ? documents : desk.services().home;
    }
    return QDir::cleanPath(start);
}

void SimMessenger::closeSavePanel() {
    if (panel.sheet)
        desk.remove(panel.sheet);
    // The fresh struct clears every panel pointer at once, so callbacks still waiting find that
    // their sheet or field no longer matches and stop.
    panel = SavePanel{};
}

// Gives the title shown for a folder in the popup and its menu. The root takes the volume's name
// in every mode; the localized special cases come next, and whatever they don't cover ends at the
// system's display name.
QString SimMessenger::locationTitle(const QString& path) const {
    const os::Services& os = desk.services();
    const QString clean = QDir::cleanPath(path);
    if (clean == QLatin1String("/"))
        return os.volumeName(clean);
    if (faults().locationTitles == LocationTitles::localized) {
        if (clean == QDir::cleanPath(os.home))
            return os.fullName;
        if (clean == usersFolder)
            return usersTitle;
        // Only direct children of the home folder are translated. With home "/Users/a",
        // "/Users/a/Music" becomes "음악", but "/Users/a/old/Music" goes to the display name.
        if (QFileInfo(clean).path() == QDir::cleanPath(os.home))
            if (const QString korean = localizedHomeChild(QFileInfo(clean).fileName()); !korean.isEmpty())
                return korean;
    }
    return os.displayName(clean);
}

void SimMessenger::updatePopup() {
    if (panel.popup)
        panel.popup->value = locationTitle(panel.currentDir);
}

void SimMessenger::showLocationMenu() {
    if (!panel.popup)
        return;
    // Clears an earlier menu first, so that pressing the popup twice doesn't stack two menus.
    removeChildMenus(panel.popup);
    SimElement* menu = make(panel.popup, ax::role::menu);
    menu->actions[ax::Action::cancel] = [this, menu] {
        desk.remove(menu);
        return ax::Error::success;
    };
    QStringList chain;
    // Collects the current folder and its parents, nearest first: "/Users/a/Documents" gives
    // itself, "/Users/a" and "/Users", and the root is added after the loop. The walk ends on
    // reaching "/", so the current folder has to be an absolute path.
    for (QString p = panel.currentDir; p != QLatin1String("/") && !p.isEmpty(); p = QFileInfo(p).path())
        chain << p;
    chain << QStringLiteral("/");
    for (int i = 0; i < chain.size(); ++i) {
        const QString path = chain[i];
        SimElement* item = menuItem(menu, locationTitle(path), [this, menu, path] {
            desk.remove(menu);
            panel.currentDir = path;
            updatePopup();
        });
        // Index 0 is the current folder and normally carries the mark. The fault moves it to the
        // parent, except at the root, where the list has a single entry.
        const int marked = faults().markWrongItem && chain.size() > 1 ? 1 : 0;
        if (i == marked)
            item->markChar = checkMark;
    }
    // The untitled item and the recents item have no handler, so choosing them leaves the current
    // folder as it is.
    menuItem(menu, QString(), {});
    menuItem(menu, t(Text::recents), {});
    desk.emitHook(Hook::locationMenuShown);
}

void SimMessenger::updateOk() {
    if (!panel.ok)
        return;
    // As a real panel: a name holding "/" is no file name in this folder.
    const QString name = panel.nameField ? std::get<QString>(panel.nameField->value) : QString();
    // "." and ".." are refused because they stand for folders, not for a file in this one.
    const bool named = !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
                       name != QLatin1String("..");
    panel.ok->enabled = named && !faults().okNeverEnabled;
}

void SimMessenger::setName(const QString& name) {
    if (!panel.nameField)
        return;
    panel.nameField->value = name;
    panel.nameField->selectionStart = name.size();
    panel.nameField->selectionLength = 0;
    updateOk();
    // Emitted before any rewriting below, so a listener gets the name exactly as it was set.
    desk.emitHook(Hook::nameFieldSet, 0, name);
    // The immediate rewrite imitates a panel that hides the suffix: "a.txt" is stored and then
    // reads back as "a". Saving uses the field's text, so the file would be named "a" as well.
    if (faults().panelRewritesNameAtOnce && name.endsWith(textSuffix)) {
        panel.nameField->value = name.chopped(textSuffix.size());
        updateOk();
    } else if (faults().panelRewritesName) {
        SimElement* field = panel.nameField;
        // The delayed rewrite acts only if the same field is still in the panel, as the panel may
        // have been closed or reopened meanwhile. It reads the value afresh, so edits made during
        // the delay are kept.
        after(delay(&Timing::nameRewrite), [this, field] {
            if (panel.nameField != field)
                return;
            QString value = std::get<QString>(field->value);
            if (value.endsWith(textSuffix))
                value.chop(textSuffix.size());
            field->value = value;
            updateOk();
        });
    }
}

void SimMessenger::openGoTo() {
    // Needs an open save panel and allows a single go-to sheet on it.
    if (!panel.sheet || panel.goTo)
        return;
    SimElement* sheet = make(panel.sheet, ax::role::sheet, {}, QRectF(960, 120, 480, 160));
    sheet->identifier = goToId;
    panel.goTo = sheet;
    SimElement* field = make(sheet, ax::role::textField, {}, QRectF(980, 140, 440, 22));
    field->identifier = pathFieldId;
    field->value = panel.currentDir;
    field->selectionStart = panel.currentDir.size();
    // Each edit schedules its own refresh, and each refresh reads the text as it stands then, so
    // several in a row end with the same result.
    field->onEdited = [this] { after(delay(&Timing::completion), [this] { updateCompletion(); }); };
    field->valueWritable = true;
    panel.pathField = field;
    SimElement* area = make(sheet, ax::role::scrollArea, {}, QRectF(980, 170, 440, 100));
    SimElement* table = make(area, ax::role::table, {}, QRectF(980, 170, 440, 100));
    // The table asks for its rows through these callbacks, so updateCompletion only has to change
    // the panel's lists and need not touch the table.
    table->rows = [this] { return panel.completionRows; };
    table->selectedRows = [this] { return panel.completionSelected; };
    panel.completion = table;
    panel.typed = 0;
    if (!faults().pathFieldNotFocused)
        desk.setFocusedElement(*processId, field);
    updateCompletion();
    desk.emitHook(Hook::goToShown);
}

void SimMessenger::updateCompletion() {
    if (!panel.completion || !panel.pathField)
        return;
    // Old rows leave the desktop and both lists before new ones are made, or the table would go on
    // reporting removed elements.
    for (SimElement* r : panel.completionRows)
        desk.remove(r);
    panel.completionRows.clear();
    panel.completionSelected.clear();
    const QString typed = stripSlash(std::get<QString>(panel.pathField->value));
    QStringList found;
    // A path that is already a directory is offered as the single match; its contents are not
    // listed.
    if (!typed.isEmpty() && QFileInfo(typed).isDir()) {
        found << QDir::cleanPath(typed);
    } else if (!typed.isEmpty()) {
        // Otherwise the last part of the path is a prefix to match, with case, against the entries
        // of its parent. "/Users/a/Do" can offer "Documents" and "Downloads", in name order, and
        // files are offered as well as folders.
        const QFileInfo info(typed);
        QDir parent(info.path());
        if (QFileInfo(info.path()).isDir()) {
            QStringList names = parent.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
            for (const QString& n : names)
                if (n.startsWith(info.fileName()))
                    found << parent.filePath(n);
        }
    }
    for (int i = 0; i < found.size(); ++i) {
        SimElement* row = make(panel.completion, ax::role::row, {}, QRectF(980, 170 + 20.0 * i, 440, 20));
        row->hasSelected = true;
        SimElement* cell = make(row, ax::role::cell, {}, row->frame);
        make(cell, ax::role::staticText, {}, row->frame)->value = QFileInfo(found[i]).fileName();
        panel.completionRows.push_back(row);
    }
    if (!panel.completionRows.empty() && !faults().completionSelectsNothing) {
        // The selection is kept twice, as a flag on the row and in the table's selected list, and
        // the two must agree.
        panel.completionRows.front()->selected = true;
        panel.completionSelected.push_back(panel.completionRows.front());
    }
}

void SimMessenger::confirmGoTo() {
    if (!panel.goTo || !panel.pathField)
        return;
    // Uses the text in the field, not the selected completion row. If the text is no existing
    // directory, the sheet stays open and the current folder doesn't change.
    const QString typed = stripSlash(std::get<QString>(panel.pathField->value));
    if (typed.isEmpty() || !QFileInfo(typed).isDir())
        return;
    QString target = QDir::cleanPath(typed);
    // The fault lands one level too high: "/Users/a/Documents" takes the panel to "/Users/a", and
    // the popup shows that folder.
    if (faults().goToNavigatesElsewhere)
        target = QFileInfo(target).path();
    panel.currentDir = target;
    updatePopup();
    desk.emitHook(Hook::goToConfirmed, 0, target);
    if (faults().goToStaysOpen)
        return;
    SimElement* sheet = panel.goTo;
    // The folder has changed already, but the sheet stays until this delay ends, and pressSave
    // refuses to act while it is there. The comparison skips a sheet that has gone in the
    // meantime.
    after(delay(&Timing::goToClose), [this, sheet] {
        if (panel.goTo != sheet)
            return;
        for (SimElement* r : panel.completionRows)
            desk.remove(r);
        desk.remove(sheet);
        // Clearing the pointer to the sheet is what lets openGoTo work again on this panel.
        panel.goTo = panel.pathField = panel.completion = nullptr;
        panel.completionRows.clear();
        panel.completionSelected.clear();
        if (panel.nameField)
            desk.setFocusedElement(*processId, panel.nameField);
    });
}

void SimMessenger::pressSave() {
    if (!panel.sheet || !panel.ok || !panel.ok->enabled || !panel.nameField)
        return;
    // A sheet on the panel (the go-to sheet, a replace question) blocks it.
    for (SimElement* c : panel.sheet->children)
        if (c->role == QLatin1String(ax::role::sheet))
            return;
    desk.emitHook(Hook::savePressed);
    const QString name = std::get<QString>(panel.nameField->value);
    const QString path = QDir(panel.currentDir).filePath(name);
    // The separate link test is needed because the existence check follows links: a link whose
    // target is gone counts as not existing, yet its name is taken.
    if (faults().sheetAfterSave || QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        SimElement* replace = make(panel.sheet, ax::role::sheet, {}, QRectF(960, 160, 480, 120));
        make(replace, ax::role::staticText, {}, QRectF(980, 180, 440, 40))->value = t(Text::replaceQuestion);
        button(replace, t(Text::cancel), QRectF(1240, 240, 80, 24),
               [this, replace] { desk.remove(replace); });
        // Replace has no handler, so an existing file is not overwritten from here. Cancel removes
        // the question and returns to the panel.
        button(replace, t(Text::replace), QRectF(1340, 240, 80, 24), {});
        return;
    }
    // The room, the settings window and the target are copied now, because closing the panel
    // resets the struct they come from.
    const int roomId = panel.roomId;
    SimElement* settings = panel.settings;
    // The fault keeps the chosen file name but puts it in the panel's starting folder, whatever
    // folder was picked.
    const QString target = faults().writeElsewhere ? QDir(initialPanelDirectory()).filePath(name) : path;
    SimElement* sheet = panel.sheet;
    after(delay(&Timing::panelClose), [this, sheet, settings, roomId, target] {
        if (panel.sheet == sheet)
            closeSavePanel();
        // Focus is cleared only if the same settings window is still open. The writer starts
        // either way.
        if (settingsWindow(roomId) == settings)
            desk.setFocusedElement(*processId, nullptr);
        startWriter(roomId, target, settings);
    });
}

void SimMessenger::startWriter(int roomId, const QString& path, SimElement* settings) {
    if (faults().writeNever)
        return;
    Room* r = room(roomId);
    if (!r)
        return;
    // The time and the whole transcript are fixed before the write delay, so later changes to the
    // room don't reach the file.
    const QDateTime savedAt = desk.clock().now().toLocalTime();
    const QByteArray bytes =
        TranscriptWriter::bytes(*r, desk.scenario().myName, savedAt, faults().transcript);
    after(delay(&Timing::transcriptWrite), [this, path, bytes, roomId, settings] {
        QFile file(path);
        // NewOnly makes the open fail if the file has appeared since the check in pressSave.
        // Nothing is written then, and no notice follows.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return;
        // Closing here leaves an empty file on disk, which can be seen before any content arrives.
        file.close();
        written << path;
        desk.note(QStringLiteral("file created: %1").arg(path));
        const bool slow = faults().slowWritePauses;
        const bool noticeFirst = faults().noticeBeforeWrite;
        // Runs once the writing is over. It shows the notice unless that was scheduled ahead of
        // the content, and drops it if the settings window has been closed or replaced by then.
        const auto finish = [this, roomId, settings, noticeFirst] {
            if (!faults().noticeMissing && !noticeFirst)
                after(delay(&Timing::notice), [this, roomId, settings] {
                    if (settingsWindow(roomId) == settings)
                        showNotice(settings);
                });
            // Closing goes through the window's own close button, so its refusals and cleanup
            // apply. The handler is copied before the call, because running it can remove the
            // button that holds it.
            if (faults().settingsClosesAfterSave)
                if (SimElement* w = settingsWindow(roomId); w == settings && w->closeButton)
                    std::function<ax::Error()>(w->closeButton->actions[ax::Action::press])();
        };
        if (noticeFirst && !faults().noticeMissing)
            after(delay(&Timing::notice), [this, roomId, settings] {
                if (settingsWindow(roomId) == settings)
                    showNotice(settings);
            });
        // The file stays empty, yet the export still ends as a finished one would.
        if (faults().writeEmpty) {
            finish();
            return;
        }
        const QList<QByteArray> pieces =
            TranscriptWriter::chunks(bytes, faults().writeChunks, faults().transcript);
        const auto interval = slow ? delay(&Timing::slowChunkInterval) : delay(&Timing::chunkInterval);
        // A notice shown first finds the file still empty: the content comes only after it.
        const auto start = noticeFirst && !faults().noticeMissing
                               ? delay(&Timing::notice) + delay(&Timing::writeAfterNotice)
                               : std::chrono::milliseconds(0);
        for (int i = 0; i < pieces.size(); ++i) {
            const QByteArray piece = pieces[i];
            const bool last = i == pieces.size() - 1;
            // All pieces are scheduled up front at even steps: with an interval of 200 ms and no
            // start delay, three pieces go out at 0, 200 and 400 ms.
            after(start + interval * i, [this, path, piece, last, finish, i] {
                QFile f(path);
                // Each piece opens the file again and appends, so it grows in visible steps, and
                // the order of the pieces rests on their delays.
                if (f.open(QIODevice::Append))
                    f.write(piece);
                f.close();
                desk.note(QStringLiteral("file written: %1 (%2 bytes)").arg(path).arg(piece.size()));
                // Pieces are numbered from 1 for the hook.
                desk.emitHook(Hook::transcriptChunkWritten, i + 1);
                if (last)
                    finish();
            });
        }
    });
}

// The notice is a sheet directly on the settings window and isn't recorded anywhere else, which is
// why userDismissNotice has to find it by its role.
void SimMessenger::showNotice(SimElement* settings) {
    SimElement* notice = make(settings, ax::role::sheet, {}, QRectF(920, 110, 560, 140));
    make(notice, ax::role::staticText, {}, QRectF(940, 130, 520, 40))->value = t(Text::notice);
    SimElement* ok =
        button(notice, t(Text::ok), QRectF(1390, 210, 80, 24), [this, notice] { desk.remove(notice); });
    ok->enabled = !faults().noticeButtonDisabled;
    desk.emitHook(Hook::noticeShown);
}

// ---------------------------------------------------------------- the user's own moves

void SimMessenger::userOpenSettingsWindow(int roomId) {
    openSettings(roomId);
}

void SimMessenger::userDismissNotice() {
    std::lock_guard guard(desk.lock());
    // Goes through every open settings window and removes its sheets. The save panel is such a
    // sheet too, so it has to be left out by pointer. The child list is copied because sheets are
    // removed during the loop.
    for (auto& [roomId, s] : settingsWindows)
        for (SimElement* sheet : std::vector<SimElement*>(s.window->children))
            if (sheet->role == QLatin1String(ax::role::sheet) && sheet != panel.sheet) {
                desk.note(QStringLiteral("notice dismissed"));
                desk.remove(sheet);
            }
}

void SimMessenger::userLeaveSavePanelOpen(int roomId) {
    // The settings window must exist first, or openSavePanel returns at once. Calling that method
    // directly skips the button, its delay and the fault that keeps the panel from opening.
    openSettings(roomId);
    openSavePanel(roomId);
}

} // namespace sim
