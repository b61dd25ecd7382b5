// The drawer and download actions of `openRoom`: open the room's drawer on a tab through the room window's
// menu and, for a download, run the drawer download into the room's attachment folder.
#include "automation/KakaoError.h"
#include "automation/KakaoLabels.h"
#include "automation/KakaoTalk.h"
#include "automation/KakaoTalkElements.h"
#include "core/TranscriptFilename.h"
#include "platform/Fsx.h"
#include "platform/Text.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString quillaryFolder = QStringLiteral("Quillary");
const QString attachmentFolder = QStringLiteral("첨부");

const LabelSet& tabLabels(KakaoTalk::DrawerTab tab) {
    static const LabelSet media{QStringLiteral("사진/동영상"), QStringLiteral("사진 / 동영상"),
                                QStringLiteral("Photos/Videos"), QStringLiteral("Photos & Videos")};
    static const LabelSet files{QStringLiteral("파일"), QStringLiteral("Files")};
    return tab == KakaoTalk::DrawerTab::media ? media : files;
}

// The folder below which the room folder is made, checked as the export checks its folder: an absolute
// path, links resolved, an existing folder, no control or format character in its path. A missing folder
// is not made anew, one reached through a link is used where it really lies, and a relative path never
// depends on the process's working folder.
QString checkedParent(const QString& parent) {
    const QString resolved =
        QDir::isAbsolutePath(parent) ? fsx::resolveExisting(QDir::cleanPath(parent)) : QString();
    if (resolved.isEmpty() || !QFileInfo(resolved).isDir() || text::containsControlOrFormat(resolved))
        throw KakaoError(KakaoError::Kind::exportFolderUnavailable);
    return resolved;
}

} // namespace

QCoro::Task<KakaoTalk::RoomResult> KakaoTalk::runDrawerAction(SearchResults results, int index, AXNode room,
                                                              RoomAction action, CancelToken token) {
    const qint32 app = results.session.app;
    const AXNode root = results.session.root;
    if (const auto* drawer = std::get_if<RoomAction::Drawer>(&action.value)) {
        co_await openDrawer(drawer->tab, room, app, root, token);
        co_return RoomResult{RoomResult::DrawerShown{}};
    }
    const auto& download = std::get<RoomAction::Download>(action.value);
    // Rooms that share a name get their position among the search's rows, from 1.
    QString roomName = results.name;
    if (results.rows.size() >= 2)
        roomName += QLatin1Char(' ') + QString::number(index + 1);
    std::optional<QString> destination;
    if (download.parent)
        destination = QDir::cleanPath(checkedParent(*download.parent) + QLatin1Char('/') + quillaryFolder +
                                      QLatin1Char('/') + TranscriptFilename::safeTitle(roomName) +
                                      QLatin1Char('/') + attachmentFolder);
    const AXNode window = co_await openDrawer(download.tab, room, app, root, token);
    KakaoDrawer drawer;
    drawer.platform = env;
    drawer.app = app;
    drawer.root = root;
    drawer.window = window;
    drawer.roomName = roomName;
    drawer.matchedName = results.name;
    drawer.media = download.tab == DrawerTab::media;
    drawer.destination = destination;
    drawer.token = token;
    const KakaoDrawer::DownloadResult result = co_await drawer.downloadAll();
    co_return RoomResult{RoomResult::Downloaded{result}};
}

QCoro::Task<AXNode> KakaoTalk::openDrawer(DrawerTab tab, AXNode room, qint32 app, AXNode root,
                                          CancelToken token) {
    const auto button = roomMenuButton(room);
    if (!button)
        throw KakaoError(KakaoError::Kind::interactionFailed);
    if (!co_await env.poll([&] { return env.apps->isActive(app); }, token))
        throw KakaoError(KakaoError::Kind::interactionFailed);

    const auto drawerItem = [&] {
        return button->find(5, [](const AXNode& n) {
            return kakao::hasRole(n, ax::role::menuItem) && n.matches(KakaoLabels::drawerLabels());
        });
    };
    if (!drawerItem()) {
        // Some versions open the menu only on a real click.
        if (env.ax->performAction(button->element, ax::Action::press) != ax::Error::success &&
            !drawerItem() && !co_await pressControl(*button, app, false, token))
            throw KakaoError(KakaoError::Kind::interactionFailed);
    }
    if (!co_await env.poll([&] { return drawerItem().has_value(); }, token))
        throw KakaoError(KakaoError::Kind::drawerUnavailable);
    const AXNode item = *drawerItem();

    const LabelSet& labels = tabLabels(tab);
    const auto tabItem = [&] {
        return item.find(
            3, [&](const AXNode& n) { return kakao::hasRole(n, ax::role::menuItem) && n.matches(labels); });
    };
    if (!tabItem() && env.ax->performAction(item.element, ax::Action::showMenu) != ax::Error::success)
        env.ax->performAction(item.element, ax::Action::press);
    if (!co_await env.poll([&] { return tabItem().has_value(); }, token))
        throw KakaoError(KakaoError::Kind::drawerUnavailable);
    const auto chosen = tabItem();
    if (!chosen || env.ax->performAction(chosen->element, ax::Action::press) != ax::Error::success)
        throw KakaoError(KakaoError::Kind::drawerUnavailable);

    // The focused window shows the tab selected and is the drawer.
    std::optional<AXNode> drawer;
    const bool shown = co_await env.poll(
        [&] {
            const auto focused = root.attribute<ax::Element>(ax::Attribute::focusedWindow);
            if (!focused)
                return false;
            const auto children = AXNode(*focused).nodes(ax::Attribute::children);
            const auto selectedTab = std::find_if(children.begin(), children.end(), [&](const AXNode& c) {
                return c.matches(labels) && c.attribute<bool>(ax::Attribute::selected) == true;
            });
            if (selectedTab == children.end() ||
                std::none_of(children.begin(), children.end(),
                             [](const AXNode& c) { return c.matches(KakaoLabels::drawerLabels()); }))
                return false;
            drawer = AXNode(*focused);
            return true;
        },
        token);
    if (!shown || !drawer)
        throw KakaoError(KakaoError::Kind::drawerUnavailable);
    co_return *drawer;
}
