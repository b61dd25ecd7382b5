#pragma once

#include "automation/ChatFolder.h"
#include "automation/ChatNameOption.h"
#include "platform/KeyedTask.h"

#include <QDialog>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ArchiveButton;
class ChatNameModel;
class KakaoTalk;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QuillAccessibilityAccess;
class QScrollArea;
class QStackedWidget;
class QWidget;

// The sheet that lists the rooms of the messenger's chat list, folder tab by folder tab, so that the user can
// pick a room's exact name for the add-room pane. Names arrive batch by batch while the list is read; a
// search text filters those received. Without the permission it shows the permission card instead. It never
// closes itself: `pick` and `cancel` tell the owner.
class ChatPicker : public QDialog {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("실제 채팅방에서 고르기");
    static inline const QString subtitle = QStringLiteral("선택한 채팅방 이름으로 입력란을 채워요.");
    static inline const QString cancelTitle = QStringLiteral("취소");
    static inline const QString reason = QStringLiteral("카카오톡의 채팅방 목록을 읽는 데 사용해요.");
    static inline const QString stripName = QStringLiteral("채팅방 폴더");
    static inline const QString quietTitle = QStringLiteral("조용한 채팅방");
    static inline const QString searchPlaceholder = QStringLiteral("채팅방 이름 검색");
    static inline const QString reloadTitle = QStringLiteral("목록 새로고침");
    static inline const QString loadingText = QStringLiteral("채팅방을 불러오는 중…");
    static inline const QString moreLoading = QStringLiteral("나머지 채팅방을 불러오는 중");
    static inline const QString noRooms = QStringLiteral("표시할 채팅방이 없어요.");
    static inline const QString noMatches = QStringLiteral("검색에 맞는 채팅방이 없어요.");

    // The key of one load: the folder to read (none: the tab the messenger shows) and a revision that every
    // load raises, so a reload of the same folder is a new key.
    struct LoadRequest {
        std::optional<ChatFolder> folder;
        int revision = 0;
        bool operator==(const LoadRequest&) const = default;
    };

    // `kakao` is the window's messenger connection; a running listing holds it until the listing ends.
    ChatPicker(std::shared_ptr<KakaoTalk> kakao, QuillAccessibilityAccess& access,
               std::function<void(const QString&)> pick, std::function<void()> cancel,
               QWidget* parent = nullptr);
    ~ChatPicker() override;

    // ---- state, as shown
    const std::vector<ChatFolder>& folders() const { return folderTabs; }
    bool hasQuietFolder() const { return quietAvailable; }
    const std::optional<ChatFolder>& selectedFolder() const { return selected; }
    const std::vector<ChatNameOption>& rooms() const;
    bool loading() const { return isLoading; }
    const std::optional<QString>& error() const { return failure; }
    const LoadRequest& request() const { return current; }
    // The tabs, with the quiet chats after them when the messenger has them.
    std::vector<ChatFolder> visibleFolders() const;
    // The names that hold the search text (trimmed; case and diacritics ignored), in arrival order.
    std::vector<ChatNameOption> filteredRooms() const;
    // The names received, as the list's rows.
    ChatNameModel* names() const { return nameModel; }

    // ---- user actions
    void setQuery(const QString& query);
    // A folder tab was pressed: loads it, unless it is the selected tab and no error is shown.
    void pressFolder(const ChatFolder& folder);
    // Reads the selected folder again.
    void reload();
    // The application became active: the permission is read again.
    void applicationBecameActive();

    // ---- views, for tests
    QLineEdit* searchField() const { return search; }
    ArchiveButton* reloadButton() const { return reloadBtn; }
    ArchiveButton* cancelButton() const { return cancelBtn; }
    QListView* list() const { return roomList; }
    QLabel* errorLine() const { return errorLabel; }
    QLabel* emptyLine() const { return emptyLabel; }
    QWidget* guide() const { return permissionCard; }
    QScrollArea* folderStrip() const { return strip; }

    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load(const std::optional<ChatFolder>& folder);
    // Starts the loading job for the current request while the permission is granted, else stops it.
    void keyChanged();
    static QCoro::Task<void> loadJob(QPointer<ChatPicker> self, std::shared_ptr<KakaoTalk> kakao,
                                     LoadRequest request, CancelToken token);
    void renderStrip();
    void renderState();

    std::shared_ptr<KakaoTalk> kakao;
    QuillAccessibilityAccess& access;
    std::function<void(const QString&)> onPick;
    std::function<void()> onCancel;

    std::vector<ChatFolder> folderTabs;
    bool quietAvailable = false;
    std::optional<ChatFolder> selected;
    ChatNameModel* nameModel;
    QString query;
    bool isLoading = true;
    std::optional<QString> failure;
    LoadRequest current;
    KeyedTask<LoadRequest> job;

    ArchiveButton* cancelBtn;
    QStackedWidget* pages;
    QWidget* listPage;
    QWidget* permissionCard;
    QScrollArea* strip;
    QWidget* stripHolder;
    QHBoxLayout* stripRow;
    QLineEdit* search;
    ArchiveButton* reloadBtn;
    QWidget* errorBox;
    QLabel* errorLabel;
    QWidget* loadingBox;
    QLabel* emptyLabel;
    QListView* roomList;
    QWidget* moreIndicator;
};
