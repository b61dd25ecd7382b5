#pragma once

#include "platform/sim/Scenario.h"
#include "platform/sim/SimElement.h"
#include "platform/sim/SimTexts.h"

#include <QStringList>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace sim {

class SimDesktop;

// The simulated messenger: builds its windows as elements of the desktop and reacts to presses, writes,
// keys and clicks on them after its reaction times, on the desktop's clock. It writes real files: the
// transcripts it saves and the drawer items it downloads.
class SimMessenger {
public:
    static constexpr int quietEntry = -1; // the row id of the quiet-chats entry

    explicit SimMessenger(SimDesktop& desktop);
    ~SimMessenger();

    // Applies the scenario's initial state (launched or not, windows shown).
    void start();
    // Starts a new process; its first window shows after the launch delay.
    qint32 launch();
    void quit();
    std::optional<qint32> pid() const { return processId; }
    void handleKey(SimElement* focused, quint16 key, quint64 flags, const QString& text);
    QStringList sentMessages() const { return sent; }

    // ---- what tests observe
    SimElement* mainWindow() const { return main.window; }
    SimElement* quietWindow() const { return quiet.window; }
    SimElement* roomWindow(int roomId) const;
    SimElement* settingsWindow(int roomId) const;
    SimElement* drawerWindow() const { return drawer.window; }
    SimElement* savePanel() const { return panel.sheet; }
    QString searchText() const { return main.searchText; }
    bool searchVisible() const { return main.searchVisible; }
    int selectedFolder() const { return main.folder; }
    QString panelDirectory() const { return panel.currentDir; }
    QStringList writtenFiles() const { return written; }
    std::vector<int> drawerSelection() const { return drawer.selection; }

    // ---- the user's own moves
    void userOpenRoom(int roomId);
    void userOpenQuietWindow();
    void userOpenDrawer(int roomId, bool media);
    void userSetSearchText(const QString& text);
    void userOpenSettingsWindow(int roomId);
    void userLeaveSavePanelOpen(int roomId);
    void userFocusRoomInput(int roomId);
    // Types a draft into a room's message input (opening the room when needed), without sending it.
    void userTypeDraft(int roomId, const QString& draft);
    QString roomDraft(int roomId) const;
    // Selects the room's row in the chat list, as a click on it does.
    void userSelectRow(int roomId);
    std::vector<int> selectedRows() const;
    // Presses the completion notice's button in every settings window that shows one.
    void userDismissNotice();
    // The drawer items at these positions of the open tab get selected, as by clicks.
    void userSelect(bool media, const std::vector<int>& positions);
    void reorderRooms(const std::vector<int>& order);
    void resizeDrawer(double width);
    void addItem(int roomId, bool media);

private:
    struct MainWindow {
        SimElement* window = nullptr;
        bool shown = false;
        bool friendsView = false;
        bool searchVisible = false;
        QString searchText;
        QString filter; // the query the rows show
        int filterGeneration = 0;
        int folder = 0;
        double stripValue = 0;
        SimElement* searchBar = nullptr;
        SimElement* searchField = nullptr;
        SimElement* strip = nullptr;
        SimElement* stripBar = nullptr;
        SimElement* table = nullptr;
        std::map<int, SimElement*> rows; // room id (or quietEntry) → row
        std::vector<int> listed;
    };
    struct QuietWindow {
        SimElement* window = nullptr;
        SimElement* table = nullptr;
        std::map<int, SimElement*> rows;
    };
    struct SettingsWindow {
        SimElement* window = nullptr;
        SimElement* page = nullptr;
        std::vector<SimElement*> tabs;
        int pageIndex = 0;
    };
    struct SavePanel {
        SimElement* sheet = nullptr;
        SimElement* settings = nullptr;
        int roomId = 0;
        QString currentDir;
        SimElement* nameField = nullptr;
        SimElement* popup = nullptr;
        SimElement* ok = nullptr;
        SimElement* goTo = nullptr;
        SimElement* pathField = nullptr;
        SimElement* completion = nullptr;
        std::vector<SimElement*> completionRows;
        std::vector<SimElement*> completionSelected;
        int typed = 0;
    };
    struct Drawer {
        SimElement* window = nullptr;
        int roomId = 0;
        bool media = true;
        std::vector<int> selection; // item positions in selection order
        int batch = 0;
        double width = 520;
        double scroll = 0; // the grid's scroll bar value, 0..1
        SimElement* area = nullptr;
        SimElement* list = nullptr;
        SimElement* scrollBar = nullptr;
        std::map<int, SimElement*> sections; // by section index
        std::map<int, SimElement*> tiles;    // by item position
        std::set<int> hovered;
        std::vector<SimElement*> chrome; // counts, clear, selection text, select all, icon buttons
        SimElement* result = nullptr;
        SimElement* viewer = nullptr;
    };
    struct Item {
        bool media = true;
        MediaKind kind = MediaKind::photo;
        QString fileName; // files tab
        QString sizeText;
        QString extension;
        bool expired = false;
        bool failDownload = false;
        QString month;
        QByteArray content;
    };

    QString t(Text id) const;
    const Faults& faults() const;
    SimElement* make(SimElement* parent, const char* role, const QString& title = {},
                     std::optional<QRectF> frame = std::nullopt);
    SimElement* button(SimElement* parent, const QString& title, std::optional<QRectF> frame,
                       std::function<void()> press);
    void addCloseButton(SimElement* window, std::function<void()> close);
    // An attribute writer: a value of another type is an illegal argument, and while the fault switch
    // `refuses` is on the write fails; otherwise `apply` takes the value.
    template <typename T, typename Apply>
    std::function<ax::Error(const ax::Value&)> writer(bool Faults::*refuses, Apply apply) {
        return [this, refuses, apply = std::move(apply)](const ax::Value& v) {
            const T* value = std::get_if<T>(&v);
            if (!value)
                return ax::Error::illegalArgument;
            if (faults().*refuses)
                return ax::Error::failure;
            apply(*value);
            return ax::Error::success;
        };
    }
    SimElement* menuItem(SimElement* menu, const QString& title, std::function<void()> press);
    Room* room(int id);
    std::chrono::milliseconds delay(std::chrono::milliseconds Timing::*field) const;
    void after(std::chrono::milliseconds delay, std::function<void()> fn);
    void removeChildMenus(SimElement* e);

    // main window and chat list
    void buildMenuBar();
    void showMainWindow(bool chatsView);
    void buildMainWindow();
    void buildMainContent();
    void closeMainWindow();
    void switchView(bool friendsView);
    void setSearchVisible(bool visible);
    void setSearchValue(const QString& value);
    void scheduleFilter();
    std::vector<int> listedIds() const;
    void relist(bool rebuild);
    void layoutTabs();
    void selectFolder(int index);
    SimElement* makeRow(SimElement* table, int id, bool quietList);
    void placeRow(SimElement* row, double x, double y, double width);
    void selectRows(SimElement* table, const std::vector<SimElement*>& rows);
    void showRowMenu(SimElement* cell, int id);

    // quiet chats and rooms
    void openQuietWindow();
    void openRoomWindow(int roomId);
    void toggleRoomMenu(int roomId);
    void sendFromInput(SimElement* input, int roomId);

    // settings, save panel, transcript
    void openSettings(int roomId);
    void buildSettingsPage(int roomId);
    void pressSettingsTab(int roomId, int index);
    void openSavePanel(int roomId);
    void closeSavePanel();
    QString locationTitle(const QString& path) const;
    // Where a new save panel starts: the scenario's folder, else Documents in the home folder, else home.
    QString initialPanelDirectory() const;
    void updatePopup();
    void showLocationMenu();
    void updateOk();
    void setName(const QString& name);
    void openGoTo();
    void updateCompletion();
    void confirmGoTo();
    void pressSave();
    void startWriter(int roomId, const QString& path, SimElement* settings);
    void showNotice(SimElement* settings);
    void editText(SimElement* field, const QString& typed);

    // drawer
    void openDrawer(int roomId, bool media);
    void closeDrawer();
    void buildDrawer();
    void updateDrawerChrome();
    void placeGrid();
    std::vector<Item> items() const;
    int itemCount() const;
    void toggleItem(int position, bool fromClick);
    void setSelected(int position, bool on);
    void clearSelection();
    void showCheckbox(int position, bool shown);
    void startDownload();
    void finishDownload();
    void showResult(int saved, int failed);
    void closeResult();

    SimDesktop& desk;
    std::optional<qint32> processId;
    int launches = 0;
    bool launching = false; // from a launch until its first window
    SimElement* app = nullptr;
    SimElement* menuBar = nullptr;
    MainWindow main;
    QuietWindow quiet;
    std::map<int, SimElement*> roomWindows;
    std::map<int, SimElement*> roomInputs;
    std::map<int, SettingsWindow> settingsWindows;
    SavePanel panel;
    Drawer drawer;
    QStringList sent;
    QStringList written;
};

} // namespace sim
