#pragma once

#include "automation/KakaoPlatform.h"
#include "kit/controls/ProductControls.h"
#include "platform/Binding.h"
#include "rooms/RoomBoard.h"
#include "setup/OwnNameSetup.h"

#include <QLocale>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class Preferences;
class ProductSettingsWindow;
class QAction;

class QuillAccessibilityAccess;
class BoardSheetHost;
class RoomBoard;
class RoomBoardModel;
class ThemeManager;
class UpdateController;
class OwnNameSetup;
class Desktop;
class PdfWindowRegistry;
class SettingsNotice;

// The application: the state that lives as long as the process (the add-room flag, the update controller,
// the settings window, the permission state), the main window "rooms" with its menus, and the choice of its
// content: the first-run own-name setup while no own name is stored, the room board otherwise.
class QuillaryApp : public QObject {
    Q_OBJECT
public:
    static inline const QString displayName = QStringLiteral("Quillary");
    static inline const QString slug = QStringLiteral("quillary");
    static inline const QString windowIdentifier = QStringLiteral("rooms");
    static inline const QString ownNameKey = QStringLiteral("chatPDFMyName");
    static inline const QString appearanceKey = QStringLiteral("appearanceMode");
    static inline const QString addRoomCommand = QStringLiteral("채팅방 추가");
    static inline const QString quitCommand = QStringLiteral("Quillary 종료");
    static inline const QString fileMenu = QStringLiteral("파일");
    // One face for Hangul and Latin alike, so that a line mixing them is not drawn in two.
    static inline const QString interfaceFamily = QStringLiteral("Noto Sans CJK KR");
    static constexpr int defaultWidth = 980, defaultHeight = 640;
    static constexpr int minimumWidth = 760, minimumHeight = 500;

    // What the application is given by the platform.
    struct Environment {
        Preferences* preferences = nullptr;
        // The user's Downloads folder.
        QString downloads;
        // The Accessibility trust check, without a prompt.
        std::function<bool()> isTrusted;
        // Opens a folder, file or web address in the desktop's default handler.
        OpenLink open;
        // The update controller; none makes the application's own.
        UpdateController* updates = nullptr;
        // What the messenger automation drives; none leaves the board without automation.
        std::optional<KakaoPlatform> platform;
    };

    explicit QuillaryApp(Environment environment, QObject* parent = nullptr);
    ~QuillaryApp() override;

    // The application's name, icon, interface font and locale; call once after the QApplication exists.
    static void setUpApplication();
    // Qt's own texts (standard buttons, file dialogs, message boxes) in Korean; false when Qt's translations
    // are not installed, which leaves them in English.
    static bool installStandardTranslations();
    // The locale dates and numbers are shown in: the system's, or Korean when the process names no
    // language (the C or POSIX locale), so a Korean interface never shows the C locale's "16 12 2026".
    static QLocale interfaceLocale(const QLocale& system);
    // The application's icon: the gold tile with its speech bubble.
    static QIcon icon();

    // Shows the main window.
    void show();
    // Brings the main window to the front, raised and activated, and with it the dialog that stands over it
    // (a sheet, an alert, a notice), which then has the focus: what a second start of the application asks.
    void bringToFront();

    // The stored own name, trimmed, is not empty.
    bool hasOwnName() const;
    void showSettings();
    // Ends the application at once, whatever windows are open and whatever runs: every event loop ends, no
    // window is asked to close. The jobs stop as the windows that started them go (see main).
    void quit();

    QMainWindow* mainWindow() const { return window; }
    // None while the first-run setup shows.
    RoomBoard* board() const { return roomBoard; }
    RoomBoardModel* boardModel() const { return state.get(); }
    // The sheets over the board; none while the first-run setup shows.
    BoardSheetHost* sheets() const;
    // The one notice of settings that are not stored, over either content.
    SettingsNotice& settingsNotice() const { return *unstored; }
    OwnNameSetup* setup() const { return ownNameSetup; }
    QAction* addRoomAction() const { return addRoom; }
    QAction* quitAction() const { return quitItem; }
    State<bool>& showingAdd() { return addFlag; }
    QuillAccessibilityAccess& accessibility() const { return *access; }
    UpdateController& updates() const { return *updater; }
    ProductSettingsWindow& settingsWindow() const { return *settings; }
    ThemeManager& theme() const { return *themeManager; }
    // The "chat-pdf" windows, one per PDF file.
    PdfWindowRegistry& pdfWindows() const { return *pdfWindowRegistry; }

signals:
    // The main window's content was replaced (setup or board).
    void contentChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildContent();
    QWidget* settingsContent();

    Environment env;
    Preferences& prefs;
    std::unique_ptr<ThemeManager> themeManager;
    State<bool> addFlag{false};
    std::unique_ptr<UpdateController> ownUpdater;
    UpdateController* updater;
    std::unique_ptr<ProductSettingsWindow> settings;
    std::unique_ptr<QuillAccessibilityAccess> access;
    std::unique_ptr<RoomBoardModel> state;
    QPointer<QMainWindow> window;
    QPointer<RoomBoard> roomBoard;
    QPointer<BoardSheetHost> sheetHost;
    QPointer<OwnNameSetup> ownNameSetup;
    QAction* addRoom = nullptr;
    QAction* quitItem = nullptr;
    std::unique_ptr<Desktop> desktop;
    PdfWindowRegistry* pdfWindowRegistry = nullptr;
    SettingsNotice* unstored = nullptr;
    bool started = false;
    std::optional<bool> contentHasName;
};
