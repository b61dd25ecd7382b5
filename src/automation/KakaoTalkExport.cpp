// Saving a room's conversation as a text file: the room's settings window, the messenger's save panel, its
// go-to-folder sheet and location menu, and the wait for the written file.
#include "automation/KakaoError.h"
#include "automation/KakaoLabels.h"
#include "automation/KakaoTalk.h"
#include "automation/KakaoTalkElements.h"
#include "core/TranscriptFilename.h"
#include "platform/Fsx.h"
#include "platform/Text.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;
using kakao::hasIdentifier;
using kakao::hasRole;
using Kind = KakaoError::Kind;

namespace {
// These identifiers are compared exactly through hasIdentifier, so finding the panel's controls
// does not depend on the interface language, unlike the label sets below.
const QString nameFieldId = QStringLiteral("saveAsNameTextField");
const QString okButtonId = QStringLiteral("OKButton");
const QString pathFieldId = QStringLiteral("PathTextField");
const QString goToId = QStringLiteral("GoToWindow");
const QString wherePopupId = QStringLiteral("where popup");
const QString usersFolder = QStringLiteral("/Users");
const QString usersName = QStringLiteral("사용자");

// Built on first use and returned by reference, so a predicate that runs for many nodes does not
// build the set again.
const LabelSet& roomMenuLabels() {
    static const LabelSet set{QStringLiteral("메뉴"), QStringLiteral("Menu")};
    return set;
}
// Too general a word to trust alone: saveButton accepts it after it has found the save section's
// heading in the same window.
const LabelSet& plainSaveLabels() {
    static const LabelSet set{QStringLiteral("저장"), QStringLiteral("Save")};
    return set;
}
// A sheet without one of these texts is still a sheet: waitForExport then neither confirms it nor
// lets the quiet period end the wait.
const LabelSet& completionLabels() {
    static const LabelSet set{QStringLiteral("대화내용 내보내기가 완료되었습니다."),
                              QStringLiteral("Chat history export is complete.")};
    return set;
}
const LabelSet& noticeButtonLabels() {
    static const LabelSet set{QStringLiteral("확인"), QStringLiteral("OK")};
    return set;
}

// The Korean names under which the home folder's standard children appear.
QString koreanHomeFolderName(const QString& name) {
    // The left-hand names are the folder names on disk and are compared exactly, so "downloads" in
    // lower case finds nothing.
    static const std::pair<const char*, const char*> names[] = {
        {"Desktop", "데스크탑"}, {"Documents", "문서"}, {"Downloads", "다운로드"}, {"Library", "라이브러리"},
        {"Movies", "동영상"},    {"Music", "음악"},     {"Pictures", "그림"},
    };
    for (const auto& [folder, korean] : names)
        if (name == QLatin1String(folder))
            return QString::fromUtf8(korean);
    // Empty means there is no Korean name; breadcrumbNames tests for that before adding it.
    return {};
}

// Keys that drive the save panel.
constexpr quint16 goToKey = input::keyG;
constexpr quint16 selectAllKey = input::keyA;
// Shares its key code with selectAllKey. The calls differ in the flags, none here and command
// there, and in the text they carry.
constexpr quint16 typeKey = input::keyA;
constexpr quint16 returnKey = input::keyReturn;
// A typed chunk is sent once it holds more than this many UTF-16 units.
constexpr std::size_t chunkUnits = 11;

// The settings window's sidebar tabs, by geometry.
constexpr double tabMinWidth = 85, tabMinHeight = 26, tabMaxHeight = 70, edgeTolerance = 8,
                 alignTolerance = 4;

// The completion wait: its deadline, the pause between checks, and how long a file's size must stay the
// same, with no notice seen, before the file counts as complete. The messenger may pause while writing a
// large room; one unchanged pair of checks is not enough to tell that from the end.
constexpr auto exportDeadline = 120s;
constexpr auto exportCheckInterval = 350ms;
// With a check about every 350 ms, a file whose size stops changing is accepted around the ninth
// later check, since 8 × 350 ms is 2.8 s and 9 × 350 ms is 3.15 s.
constexpr auto exportQuietPeriod = 3s;

bool isSheet(const AXNode& n) {
    return hasRole(n, ax::role::sheet);
}
} // namespace

// ---------------------------------------------------------------- room settings and save button

QCoro::Task<KakaoTalk::PreparedExport> KakaoTalk::prepareExport(AXNode room, qint32 app, AXNode root,
                                                                CancelToken token) {
    // Nothing has been pressed yet, so an error thrown here leaves the room as it was.
    checkForBlockingWindow(root);
    const auto menuButton = room.find(
        4, [](const AXNode& n) { return hasRole(n, ax::role::button) && n.matches(roomMenuLabels()); });
    if (!menuButton)
        throw KakaoError(Kind::interactionFailed);
    if (!co_await env.poll([&] { return env.apps->isActive(app); }, token))
        throw KakaoError(Kind::interactionFailed);

    // Searches below the menu button again at every call, because the item may turn up there only
    // after the menu has been opened.
    const auto settingsItem = [&] {
        return menuButton->find(4, [](const AXNode& n) {
            return hasRole(n, ax::role::menuItem) && n.matches(KakaoLabels::settingsLabels());
        });
    };
    // Each step is tried only if the one before did not help: item already there, accessibility
    // press, a second look in case the press worked but reported an error, then pressControl. The
    // export stops here only when all four fail.
    if (!settingsItem() &&
        env.ax->performAction(menuButton->element, ax::Action::press) != ax::Error::success &&
        !settingsItem() && !co_await pressControl(*menuButton, app, false, token))
        throw KakaoError(Kind::interactionFailed);

    // Kept from the successful check, so the element pressed below is the very one that was found
    // and no second lookup can come up empty.
    std::optional<AXNode> item;
    if (!co_await env.poll(
            [&] {
                item = settingsItem();
                return item.has_value();
            },
            token))
        throw KakaoError(Kind::settingsUnavailable);
    if (env.ax->performAction(item->element, ax::Action::press) != ax::Error::success)
        throw KakaoError(Kind::settingsUnavailable);

    // The settings open as a separate window, so the search goes through the application's windows
    // and not below the room. The first one that passes isSettings is taken.
    std::optional<AXNode> settings;
    if (!co_await env.poll(
            [&] {
                for (const AXNode& window : root.nodes(ax::Attribute::windows))
                    if (isSettings(window)) {
                        settings = window;
                        return true;
                    }
                return false;
            },
            token))
        throw KakaoError(Kind::settingsUnavailable);
    // Ours from here on: the next operation closes it if this export does not.
    openedSettings = *settings;

    // The save button doubles as the test for the right tab: if it can be found already, no tab is
    // pressed.
    if (!saveButton(*settings)) {
        // The tab is accepted under any of five roles, so the label has to match as well; the role
        // alone would fit many other controls.
        auto tab = settings->find(8, [](const AXNode& n) {
            return (hasRole(n, ax::role::button) || hasRole(n, ax::role::radioButton) ||
                    hasRole(n, ax::role::row) || hasRole(n, ax::role::staticText) ||
                    hasRole(n, ax::role::tab)) &&
                   n.matches(KakaoLabels::contentLabels());
        });
        // Geometry is used only when no label matched. It yields nothing unless the layout is
        // unambiguous, and the export then stops instead of pressing a guess.
        if (!tab)
            tab = secondSettingsTab(*settings);
        if (!tab || !co_await pressControl(*tab, app, true, token))
            throw KakaoError(Kind::exportUnavailable);
    }
    // Looked up again even if it was found above, because pressing a tab may have replaced the
    // window's contents.
    std::optional<AXNode> save;
    if (!co_await env.poll(
            [&] {
                save = saveButton(*settings);
                return save.has_value();
            },
            token))
        throw KakaoError(Kind::exportUnavailable);
    if (!co_await pressControl(*save, app, true, token))
        throw KakaoError(Kind::exportUnavailable);

    // The panel is searched for from the settings window, which ties it to this export and not to
    // some other window.
    std::optional<AXNode> panel;
    if (!co_await env.poll(
            [&] {
                panel = savePanel(*settings);
                return panel.has_value();
            },
            token))
        throw KakaoError(Kind::savePanelUnavailable);
    // Both are needed later: the panel for folder and file name, the settings window for the
    // completion wait, which looks for sheets on it once the panel is gone.
    co_return PreparedExport{*settings, *panel};
}

// Prefers a button whose label names the export by itself and falls back to the plain one. A
// window with a "Save" button but no save heading gives nothing, so prepareExport goes on to
// switch the tab.
std::optional<AXNode> KakaoTalk::saveButton(const AXNode& window) {
    if (auto explicitSave = window.find(10, [](const AXNode& n) {
            return hasRole(n, ax::role::button) && n.matches(KakaoLabels::explicitSaveLabels());
        }))
        return explicitSave;
    // A plain "저장" counts only under the save section's heading.
    const bool heading =
        window
            .find(9,
                  [](const AXNode& n) {
                      return hasRole(n, ax::role::staticText) && n.matches(KakaoLabels::saveSectionLabels());
                  })
            .has_value();
    if (!heading)
        return std::nullopt;
    return window.find(
        9, [](const AXNode& n) { return hasRole(n, ax::role::button) && n.matches(plainSaveLabels()); });
}

// Finds the lower of two stacked tabs by position. With the scroll area's left edge at 120 and top
// at 50, two buttons 100 wide and 40 high at left 20, tops 60 and 100, both end at 120 and touch
// each other, so the second is returned. A third such button would make the result empty.
std::optional<AXNode> KakaoTalk::secondSettingsTab(const AXNode& window) {
    const auto children = window.nodes(ax::Attribute::children);
    // The first scroll area among the direct children is the reference for the geometry; without
    // it or its frame there is nothing to measure against.
    const auto area = std::find_if(children.begin(), children.end(),
                                   [](const AXNode& n) { return hasRole(n, ax::role::scrollArea); });
    if (area == children.end())
        return std::nullopt;
    const auto areaFrame = area->bounds();
    if (!areaFrame)
        return std::nullopt;
    // Each frame is kept beside its node, so sorting and the final comparison use the same
    // measurements as the filter.
    std::vector<std::pair<AXNode, QRectF>> candidates;
    for (const AXNode& child : children) {
        if (!hasRole(child, ax::role::button))
            continue;
        const auto frame = child.bounds();
        if (!frame)
            continue;
        // A tab has a plausible size, ends where the scroll area begins, give or take less than 8,
        // and has its centre below the area's top edge.
        if (frame->width() >= tabMinWidth && frame->height() >= tabMinHeight &&
            frame->height() <= tabMaxHeight && std::abs(frame->right() - areaFrame->left()) < edgeTolerance &&
            frame->center().y() > areaFrame->top())
            candidates.emplace_back(child, *frame);
    }
    // The children need not be listed in visual order, and "second" below means second from the
    // top.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.second.top() < b.second.top(); });
    // One candidate or three mean another layout than the expected one, where picking the second
    // would be a guess.
    if (candidates.size() != 2)
        return std::nullopt;
    const QRectF& first = candidates[0].second;
    const QRectF& second = candidates[1].second;
    // The two must also look like one column: left edges and heights differing by less than 4, and
    // a gap or overlap of less than 8 between them.
    if (std::abs(first.left() - second.left()) < alignTolerance &&
        std::abs(first.height() - second.height()) < alignTolerance &&
        std::abs(first.bottom() - second.top()) < edgeTolerance)
        return candidates[1].first;
    return std::nullopt;
}

// ---------------------------------------------------------------- save panel and completion

QCoro::Task<QString> KakaoTalk::exportRoom(AXNode room, QString name, QString folder, qint32 app, AXNode root,
                                           CancelToken token) {
    // The folder is checked before the messenger is touched: links resolved, an existing folder, and no
    // control character that the typed path would carry into the panel (a line end would confirm early).
    const QString resolved =
        QDir::isAbsolutePath(folder) ? QFileInfo(QDir::cleanPath(folder)).canonicalFilePath() : QString();
    // canonicalFilePath is empty for a path that does not exist, so relative and missing folders
    // both end in this test.
    if (resolved.isEmpty() || !QFileInfo(resolved).isDir() || text::containsControlOrFormat(resolved))
        throw KakaoError(Kind::exportFolderUnavailable);

    // Chosen once, before any window opens. The name set in the panel, the file waited for and the
    // path returned all come from this value and have to agree.
    const QString path = TranscriptFilename::availableURL(name, resolved, env.clock->now());
    const QString fileName = QFileInfo(path).fileName();

    // The order matters: the panel must be open before it can be moved to the folder, and the name
    // is set after the move and read back before the save.
    const PreparedExport prepared = co_await prepareExport(room, app, root, token);
    co_await navigateSavePanel(prepared.panel, resolved, app, root, token);

    const auto nameField =
        prepared.panel.find(5, [](const AXNode& n) { return hasIdentifier(n, nameFieldId); });
    if (!nameField ||
        env.ax->setAttributeValue(nameField->element, ax::Attribute::value, fileName) != ax::Error::success)
        throw KakaoError(Kind::exportWriteFailed);
    // The button may be found while still disabled, so the wait is for an enabled one, not merely
    // for its presence.
    std::optional<AXNode> ok;
    if (!co_await env.poll(
            [&] {
                ok = prepared.panel.find(5, [](const AXNode& n) {
                    return hasRole(n, ax::role::button) && hasIdentifier(n, okButtonId) &&
                           kakao::isEnabled(n);
                });
                return ok.has_value();
            },
            token))
        throw KakaoError(Kind::exportWriteFailed);
    // The exact name: the file lands under these very code units, and the wait looks for them.
    if (nameField->attribute<QString>(ax::Attribute::value) != fileName)
        throw KakaoError(Kind::exportWriteFailed);
    // Never over an existing entry.
    if (fsx::isOccupied(path))
        throw KakaoError(Kind::exportWriteFailed);
    // The last step that can be held back. Folder, name and the free place have been checked
    // before it, and after it the file may appear at any time.
    if (env.ax->performAction(ok->element, ax::Action::press) != ax::Error::success)
        throw KakaoError(Kind::exportWriteFailed);

    // Returns normally only for a finished file; a timeout or an unexpected sheet on the panel
    // throws and skips the closing below.
    co_await waitForExport(path, prepared.settings, token);
    // The file is saved: from here on nothing, a cancellation included, makes it a failed save. A settings
    // window that stays is closed by the next operation.
    try {
        co_await closePreviousSettings(root, token);
    } catch (const KakaoError&) {
    } catch (const Cancelled&) {
    }
    // Built on the resolved folder, so it can differ from the caller's spelling when that went
    // through a link.
    co_return path;
}

// Opens the go-to-folder sheet, types the path, confirms it, then reads the location menu to prove
// where the panel ended up. It has to finish before exportRoom presses the save button.
QCoro::Task<void> KakaoTalk::navigateSavePanel(AXNode panel, QString folder, qint32 app, AXNode root,
                                               CancelToken token) {
    // Every failure in this method is reported as the same error, and at that point the save
    // button has not been pressed.
    const auto unverified = [] { return KakaoError(Kind::exportLocationUnverified); };
    if (!co_await env.poll([&] { return focusIsIn(app, root, panel); }, token))
        throw unverified();
    // Command-Shift-G opens the go-to-folder sheet in a macOS save panel. Keys go to whatever has
    // the focus, hence the wait before it.
    if (!postKey(goToKey, input::commandShiftFlags, {}))
        throw unverified();

    std::optional<AXNode> pathField;
    if (!co_await env.poll(
            [&] {
                pathField = panel.find(5, [](const AXNode& n) {
                    return hasRole(n, ax::role::textField) && hasIdentifier(n, pathFieldId);
                });
                return pathField.has_value();
            },
            token))
        throw unverified();
    // Every key goes right after the test that the focus is where it belongs, with nothing in between: a
    // focus that moved elsewhere stops the export instead of typing into another window.
    if (!focusIsIn(app, root, *pathField) || !postKey(selectAllKey, input::commandFlag, {}))
        throw unverified();

    std::u16string chunk;
    // Repeats the focus test for each chunk, not once for the whole path. Clearing afterwards
    // leaves only unsent units for the next call.
    const auto send = [&] {
        if (!focusIsIn(app, root, *pathField) || !postKey(typeKey, 0, chunk))
            throw unverified();
        chunk.clear();
    };
    // Walks code points and not UTF-16 units, so the two halves of a surrogate pair always land in
    // the same chunk.
    for (const char32_t scalar : folder.toUcs4()) {
        if (scalar > 0xFFFF) {
            chunk.push_back(char16_t(QChar::highSurrogate(scalar)));
            chunk.push_back(char16_t(QChar::lowSurrogate(scalar)));
        } else {
            chunk.push_back(char16_t(scalar));
        }
        // An ASCII path of 30 characters goes out as 12, 12 and 6 units. A pair added to a chunk
        // of 11 makes it 13, the largest possible.
        if (chunk.size() > chunkUnits)
            send();
    }
    // Sends the remainder. A path of exactly 24 units has none, and no empty chunk is posted.
    if (!chunk.empty())
        send();

    // Return is held back until the field reads back exactly the folder and the sheet's table has
    // a selected row. A lost or altered character therefore ends in the timeout, not in another
    // folder.
    if (!co_await env.poll(
            [&] {
                if (pathField->attribute<QString>(ax::Attribute::value) != folder)
                    return false;
                const auto sheet = panel.find(6, [](const AXNode& n) { return hasIdentifier(n, goToId); });
                if (!sheet)
                    return false;
                const auto table =
                    sheet->find(5, [](const AXNode& n) { return hasRole(n, ax::role::table); });
                if (!table)
                    return false;
                const auto rows = table->attribute<std::vector<ax::Element>>(ax::Attribute::selectedRows);
                return rows && !rows->empty();
            },
            token))
        throw unverified();
    // The wait above gave other code time to run, so the focus is tested once more right before
    // Return.
    if (!focusIsIn(app, root, *pathField) || !postKey(returnKey, 0, {}))
        throw unverified();

    // While the sheet is still there the panel may show its old location, so the pop-up is not
    // looked at before the sheet is gone.
    std::optional<AXNode> popup;
    if (!co_await env.poll(
            [&] {
                if (panel.find(5, [](const AXNode& n) { return hasIdentifier(n, goToId); }))
                    return false;
                popup = panel.find(5, [](const AXNode& n) { return hasIdentifier(n, wherePopupId); });
                return popup.has_value();
            },
            token))
        throw unverified();
    if (env.ax->performAction(popup->element, ax::Action::press) != ax::Error::success)
        throw unverified();
    // A menu without children is passed over, since it may not be filled yet and locationMenu
    // would find no marked item.
    std::optional<AXNode> menu;
    if (!co_await env.poll(
            [&] {
                menu = panel.find(8, [](const AXNode& n) {
                    return hasRole(n, ax::role::menu) && !n.nodes(ax::Attribute::children).empty();
                });
                return menu.has_value();
            },
            token))
        throw unverified();
    // The items are read while the menu is open. It is then cancelled before the result is judged,
    // so it is dismissed on failure too and no entry is chosen.
    const bool confirmed = locationMenu(*menu, folder);
    env.ax->performAction(menu->element, ax::Action::cancel);
    if (!confirmed)
        throw unverified();
}

// Compares the menu from its marked item downwards with the folder and its parents. For
// "/Users/a/Documents" the marked item must match Documents, the next one a and the one after it
// Users; entries further down are not looked at.
bool KakaoTalk::locationMenu(const AXNode& menu, const QString& folder) const {
    const auto items = menu.nodes(ax::Attribute::children);
    const auto marked = std::find_if(items.begin(), items.end(), [](const AXNode& item) {
        const auto mark = item.attribute<QString>(ax::Attribute::menuItemMarkChar);
        return mark && !mark->isEmpty();
    });
    if (marked == items.end())
        return false;
    // Nearest folder first, up to but without "/" or "/Volumes": "/Volumes/Disk/Out" gives the
    // levels Out and Disk.
    std::vector<QStringList> levels;
    for (QString p = QDir::cleanPath(folder); p != QLatin1String("/") && p != QLatin1String("/Volumes");
         p = QFileInfo(p).path()) {
        const QSet<QString> names = breadcrumbNames(p);
        levels.emplace_back(names.begin(), names.end());
    }
    // Happens only for "/" or "/Volumes" itself, where the loop has no turn; the folder then forms
    // a single level.
    if (levels.empty())
        levels.push_back({env.services.displayName(folder), env.services.volumeName(folder)});
    // Also keeps the indexing below inside the list: a marked item at index 2 of 4 leaves two
    // entries, too few for three levels.
    if (std::size_t(items.end() - marked) < levels.size())
        return false;
    for (std::size_t j = 0; j < levels.size(); ++j) {
        const AXNode& item = *(marked + std::ptrdiff_t(j));
        // A separator or a differing name anywhere in the chain rejects the whole location, even
        // if the nearest folder matched.
        if (!hasRole(item, ax::role::menuItem) || !item.matches(LabelSet(levels[j])))
            return false;
    }
    return true;
}

// Collects the names under which one path component may be shown; locationMenu needs just one of
// them to match. It is a set because the file name and the display name are often equal.
QSet<QString> KakaoTalk::breadcrumbNames(const QString& path) const {
    const QFileInfo info(path);
    QSet<QString> names{info.fileName(), env.services.displayName(path)};
    if (path == usersFolder)
        names.insert(usersName);
    // Home is compared both as given and with links resolved, because exportRoom passes a resolved
    // folder while the configured home may go through a link.
    const auto isHome = [&](const QString& p) {
        return p == QDir::cleanPath(env.services.home) || p == fsx::resolveExisting(env.services.home);
    };
    if (isHome(path))
        names.insert(env.services.fullName);
    // Only direct children of home get a Korean name; a folder called Documents elsewhere does
    // not.
    if (isHome(info.path()))
        if (const QString korean = koreanHomeFolderName(info.fileName()); !korean.isEmpty())
            names.insert(korean);
    return names;
}

// Succeeds in two ways: a completion notice confirmed with a non-empty file present, or a
// non-empty file of steady size with no sheet in sight. Reaching the deadline or a sheet on the
// save panel is a failure.
QCoro::Task<void> KakaoTalk::waitForExport(QString path, AXNode settings, CancelToken token) {
    const auto deadline = env.clock->elapsed() + exportDeadline;
    std::optional<qint64> previous;
    auto steadySince = env.clock->elapsed();
    while (env.clock->elapsed() < deadline) {
        token.check();
        // Stays empty while no regular file is there, which keeps "missing" apart from "present
        // with size 0".
        std::optional<qint64> size;
        if (fsx::isRegularFile(path))
            size = QFileInfo(path).size();
        // Any change restarts the quiet period, including the file's first appearance or its
        // disappearance.
        if (size != previous)
            steadySince = env.clock->elapsed();

        // While the panel is still up, neither way to succeed is tried, whatever the file looks
        // like.
        if (const auto panel = savePanel(settings)) {
            // A sheet on the panel after the save was pressed: a question we will not answer.
            const auto children = panel->nodes(ax::Attribute::children);
            if (std::any_of(children.begin(), children.end(), isSheet))
                throw KakaoError(Kind::exportWriteFailed);
        } else {
            // Collected before they are examined, because the quiet-period test further down needs
            // to know of any sheet, not just a notice.
            std::vector<AXNode> sheets;
            for (const AXNode& child : settings.nodes(ax::Attribute::children))
                if (isSheet(child))
                    sheets.push_back(child);
            for (const AXNode& sheet : sheets) {
                const bool notice =
                    sheet
                        .find(5,
                              [](const AXNode& n) {
                                  return hasRole(n, ax::role::staticText) && n.matches(completionLabels());
                              })
                        .has_value();
                if (!notice)
                    continue;
                const auto button = sheet.find(5, [](const AXNode& n) {
                    return hasRole(n, ax::role::button) && n.matches(noticeButtonLabels()) &&
                           kakao::isEnabled(n);
                });
                // The press comes before the size test, so the notice is dismissed even if the
                // file is missing or empty. The loop then goes on and looks at the file again.
                if (button &&
                    env.ax->performAction(button->element, ax::Action::press) == ax::Error::success && size &&
                    *size > 0)
                    co_return;
                // Leaves only the loop over the sheets. The list is not empty, so the quiet period
                // cannot end the wait in this same round.
                break;
            }
            // Without any notice: a file whose size has stayed the same for the whole quiet period.
            if (sheets.empty() && size && *size > 0 && previous == size &&
                env.clock->elapsed() - steadySince >= exportQuietPeriod)
                co_return;
        }
        // Set after both comparisons; earlier, every size would equal its predecessor and a
        // growing file would look steady.
        previous = size;
        co_await env.sleep(exportCheckInterval, token);
    }
    // Reached when the deadline passes without either sign of a finished file.
    throw KakaoError(Kind::exportWriteFailed);
}
