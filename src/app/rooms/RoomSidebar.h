#pragma once

#include <QWidget>

#include <functional>

class QListView;
class QVBoxLayout;
class RoomListModel;
class RoomsState;
class WindowState;
class ProductSettingsButton;

// The main window's left column: the application header with the settings button, the all-rooms row, the
// registered rooms with their add button, and the export folder bar at the bottom.
class RoomSidebar : public QWidget {
    Q_OBJECT
public:
    static inline const QString allRoomsTitle = QStringLiteral("전체 채팅방");
    static inline const QString sectionTitle = QStringLiteral("등록한 채팅방");
    static inline const QString addTitle = QStringLiteral("채팅방 추가");
    static inline const QString renameTitle = QStringLiteral("이름 수정");
    static inline const QString removeTitle = QStringLiteral("등록 목록에서 제거");
    static constexpr int width = 226;

    // `showSettings` opens the settings window.
    RoomSidebar(RoomsState& state, WindowState& window, std::function<void()> showSettings,
                QWidget* parent = nullptr);

    QListView* list() const { return rooms; }
    RoomListModel* model() const { return listModel; }
    QWidget* allRoomsRow() const { return allRooms; }
    QWidget* addButton() const { return add; }
    ProductSettingsButton* settingsButton() const { return settings; }

    // Puts the export folder bar at the bottom of the column, in place of any earlier one.
    void setExportFolderBar(QWidget* bar);
    QWidget* exportFolderBar() const { return folderBar; }

    // The menu of a row: rename and remove.
    void showRowMenu(const QModelIndex& index, const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshFlags();

    RoomsState& state;
    WindowState& windowState;
    RoomListModel* listModel;
    QListView* rooms;
    QWidget* allRooms;
    QWidget* add;
    ProductSettingsButton* settings;
    QVBoxLayout* folderSlot;
    QWidget* folderBar = nullptr;
};
