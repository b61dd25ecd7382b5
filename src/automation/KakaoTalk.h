#pragma once

#include "automation/AXNode.h"
#include "automation/ChatFolder.h"
#include "automation/ChatNameOption.h"
#include "automation/KakaoDrawer.h"
#include "automation/KakaoPlatform.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

struct KakaoTalkTestAccess;
struct KakaoListingTestAccess;

// The messenger automation: connects to the messenger (launching it when needed), finds a room by its exact
// name, opens it and saves its conversation as a text file through the messenger's own save panel, opens
// its drawer or downloads it, and lists the chat list's folders and room names. One object per main window,
// used on the main thread only; every wait is a sleep on the platform's clock that ends with Cancelled when
// the token given to the operation fires.
class KakaoTalk : public QObject {
    Q_OBJECT
public:
    enum class DrawerTab { media, files };

    // What a search changed in the messenger, so that it can be undone.
    struct SearchSession {
        qint32 app = 0;          // the messenger's process
        AXNode root;             // its application element
        AXNode window;           // the chat-list window the search used
        bool openedList = false; // the search had to open the chat list
    };

    struct SearchResults {
        QString name; // the query that matched: the name asked for, or it without the team-chat prefix
        SearchSession session;
        AXNode table;
        std::vector<AXNode> rows; // top to bottom; never empty
    };

    struct RoomAction {
        struct Export {
            QString folder; // receives the TXT
        };
        struct Drawer {
            DrawerTab tab;
        };
        struct Download {
            DrawerTab tab;
            std::optional<QString> parent; // the room folder is made below it; none leaves files in Downloads
        };
        struct Open {};
        std::variant<Export, Drawer, Download, Open> value;

        static RoomAction exportTo(QString folder) { return {Export{std::move(folder)}}; }
        static RoomAction drawer(DrawerTab tab) { return {Drawer{tab}}; }
        static RoomAction download(DrawerTab tab, std::optional<QString> parent) {
            return {Download{tab, std::move(parent)}};
        }
        static RoomAction open() { return {Open{}}; }
    };

    struct RoomResult {
        struct Exported {
            QString file; // the saved TXT
        };
        struct Downloaded {
            KakaoDrawer::DownloadResult result;
        };
        struct Opened {};
        struct DrawerShown {};
        std::variant<Exported, Downloaded, Opened, DrawerShown> value;
    };

    // `folders`: the tabs left to right; `reading`: the folder being read when known; `quietAvailable`: none
    // until the quiet-chats entry has been looked for.
    using FoldersCallback =
        std::function<void(const std::vector<ChatFolder>& folders, const std::optional<ChatFolder>& reading,
                           std::optional<bool> quietAvailable)>;
    using BatchCallback = std::function<void(const std::vector<ChatNameOption>& names)>;

    explicit KakaoTalk(KakaoPlatform platform, QObject* parent = nullptr);
    ~KakaoTalk() override;

    // Brings the messenger's chat list forward, sets its search field to `name` (and, for a team-chat name
    // that finds nothing, to the name without its prefix) and returns the rows of that exact name. Leaves
    // the query in the field for `openRoom` or `finishSearch`. Throws KakaoError (permission, unavailable,
    // systemBusy, chatListUnavailable, searchUnavailable, noMatch) or Cancelled.
    QCoro::Task<SearchResults> searchRooms(QString name, CancelToken token = {});

    // Opens row `index` of `results` and runs `action`; ends the search whatever happens. Throws KakaoError
    // or Cancelled.
    QCoro::Task<RoomResult> openRoom(SearchResults results, int index, RoomAction action,
                                     CancelToken token = {});

    // Ends a search: clears the field when it still holds `query` (an empty field too is left alone), then
    // closes a chat list that the search opened unless a save panel shows. Never throws.
    void finishSearch(const SearchSession& session, const std::optional<QString>& query);
    // Ends a held search (the choice among same-name rooms was dismissed).
    void finishSearch(const SearchResults& results) { finishSearch(results.session, results.name); }

    // Streams the folder tabs and the room names of `folder` (none: the folder shown now). One listing at a
    // time: a new one cancels the previous and waits for it to end. Throws KakaoError or Cancelled.
    QCoro::Task<void> listRoomNames(std::optional<ChatFolder> folder, FoldersCallback onFolders,
                                    BatchCallback onBatch, CancelToken token = {});

    // Optionally asks for the accessibility permission (only while it is missing), then opens the system's
    // page for it.
    static void openPermissionSettings(const KakaoPlatform& platform, bool requestAccess);

    const KakaoPlatform& platform() const { return env; }
    int roomListRevision() const { return listRevision; }

private:
    friend struct KakaoDrawer;
    friend struct ::KakaoTalkTestAccess;
    friend struct ::KakaoListingTestAccess;

    struct Connection {
        qint32 app = 0;
        AXNode root;
    };

    // ---- connection, windows and input
    bool isTrusted() const;
    // The application element of `pid` with the automation's messaging time-out.
    AXNode applicationElement(qint32 pid) const;
    QCoro::Task<Connection> connect(CancelToken token);
    QCoro::Task<void> closePreviousSettings(AXNode root, CancelToken token);
    void checkForBlockingWindow(const AXNode& root) const;
    static std::optional<AXNode> mainChatWindow(const std::vector<AXNode>& windows);
    void closeWindow(const AXNode& window, const AXNode& root) const;
    QCoro::Task<AXNode> revealChatWindow(AXNode root, qint32 app, CancelToken token);
    QCoro::Task<void> setSearchVisibility(bool visible, AXNode window, qint32 app, CancelToken token);
    QCoro::Task<bool> pressControl(AXNode control, qint32 app, bool tryAXPress, CancelToken token);
    bool postKey(quint16 keyCode, quint64 flags, const std::u16string& text);
    // Whether the messenger is active and its focused element is `node` or lies within seven levels of it.
    bool focusIsIn(qint32 app, const AXNode& root, const AXNode& node) const;
    static std::optional<AXNode> searchField(const AXNode& window);
    static std::optional<AXNode> chatsSidebar(const AXNode& window);
    static std::optional<AXNode> chatTable(const AXNode& window);
    static std::optional<AXNode> chatsMenuItem(const AXNode& root);
    static std::optional<AXNode> savePanel(const AXNode& window);
    static bool anySavePanel(const AXNode& root);
    static bool isSettings(const AXNode& window);
    static bool sameElement(const AXNode& a, const AXNode& b) { return a.element == b.element; }

    // ---- search
    static std::optional<std::pair<AXNode, QString>> chatCell(const AXNode& row);
    static std::vector<AXNode> exactMatches(const AXNode& table, const QString& name);
    static std::optional<QString> recoverTeamChatTitle(const QString& name);
    void earlyCleanUp(const AXNode& root, bool openedList);

    // ---- opening a room
    static std::optional<AXNode> roomMenuButton(const AXNode& window);
    QCoro::Task<RoomResult> runOpenRoom(const SearchResults& results, int index, const RoomAction& action,
                                        CancelToken token);
    // The drawer and download actions on the opened room window (with `openDrawer`).
    QCoro::Task<RoomResult> runDrawerAction(SearchResults results, int index, AXNode room, RoomAction action,
                                            CancelToken token);
    QCoro::Task<AXNode> openDrawer(DrawerTab tab, AXNode room, qint32 app, AXNode root, CancelToken token);

    // ---- export: room settings and save button
    struct PreparedExport {
        AXNode settings;
        AXNode panel;
    };
    QCoro::Task<PreparedExport> prepareExport(AXNode room, qint32 app, AXNode root, CancelToken token);
    static std::optional<AXNode> saveButton(const AXNode& window);
    static std::optional<AXNode> secondSettingsTab(const AXNode& window);

    // ---- export: save panel and completion
    QCoro::Task<QString> exportRoom(AXNode room, QString name, QString folder, qint32 app, AXNode root,
                                    CancelToken token);
    QCoro::Task<void> navigateSavePanel(AXNode panel, QString folder, qint32 app, AXNode root,
                                        CancelToken token);
    bool locationMenu(const AXNode& menu, const QString& folder) const;
    QSet<QString> breadcrumbNames(const QString& path) const;
    QCoro::Task<void> waitForExport(QString path, AXNode settings, CancelToken token);

    // ---- chat-list folders and the room-name listing (KakaoTalkListing.cpp)
    struct FolderStrip {
        AXNode scrollArea;                                  // moves the tabs
        std::vector<std::pair<ChatFolder, AXNode>> entries; // the tabs left to right; never empty
    };
    struct QuietFolder {
        AXNode window;
        bool openedByUs = false; // the listing closes it after reading
    };
    struct QuietEntry {
        int index = 0; // among the table's rows
        AXNode row;
        AXNode cell;
    };
    // The list a background reader reads: the main chat list without the quiet-chats entry's row, or the
    // quiet-chats window's list.
    struct CatalogSource {
        bool quiet = false;
        std::optional<int> excluding;
    };
    static std::optional<FolderStrip> folderStrip(const AXNode& window);
    static std::optional<QString> folderName(const QString& label);
    QCoro::Task<void> selectFolder(AXNode tab, AXNode scrollArea, AXNode window, qint32 app,
                                   CancelToken token);
    static std::optional<QuietEntry> quietFolderEntry(const AXNode& table);
    static std::optional<AXNode> quietFolder(const AXNode& root);
    QCoro::Task<QuietFolder> revealQuietFolder(AXNode row, AXNode cell, AXNode table, AXNode root,
                                               CancelToken token);
    QCoro::Task<void> loadRoomNames(std::optional<ChatFolder> folder, FoldersCallback onFolders,
                                    BatchCallback onBatch, CancelToken token);
    QCoro::Task<void> streamRoomNames(qint32 pid, CatalogSource source, BatchCallback onBatch,
                                      CancelToken token);

    KakaoPlatform env;
    // The room-settings window this object opened for an export and has not seen close yet.
    std::optional<AXNode> openedSettings;
    // The running room-name listing.
    struct RoomListing;
    std::shared_ptr<RoomListing> roomListTask;
    int listRevision = 0;
};
