/*
 * Builds the main window with its menu, settings, updater and permission access, and swaps the
 * window's central widget between the name setup and the room board. The stored own name decides
 * which one stands: a change to that preference runs rebuildContent(), which creates or drops the
 * board and its model, or just passes on a new name. The menu's quit item and the application-wide
 * key filter both end in quit(). The updater starts with the first show(), not with construction.
 */
#include "window/QuillaryApp.h"

#include "appmodel/Desktop.h"
#include "appmodel/TrimmedName.h"
#include "appmodel/permission/QuillAccessibilityAccess.h"
#include "appmodel/window/RoomBoardModel.h"
#include "automation/KakaoTalk.h"
#include "kit/appearance/ProductAppearance.h"
#include "kit/appearance/ProductAppearancePicker.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/appearance/ThemeManager.h"
#include "kit/controls/ProductCommands.h"
#include "kit/controls/ProductSymbol.h"
#include "kit/controls/WindowPlacement.h"
#include "kit/look/ArchivePalette.h"
#include "kit/settings/ProductSettings.h"
#include "kit/settings/ProductSettingsGroup.h"
#include "kit/settings/ProductSettingsView.h"
#include "kit/settings/ProductSettingsWindow.h"
#include "pdf/ChatPDFWindow.h"
#include "platform/Preferences.h"
#include "rooms/RoomBoard.h"
#include "settings/QuillSettings.h"
#include "setup/OwnNameSetup.h"
#include "update/UpdateController.h"
#include "updater/ProductUpdateStatus.h"
#include "window/ArchiveFeature.h"
#include "window/BoardSheetHost.h"
#include "window/FontWarmUp.h"
#include "window/RoomActionsFeature.h"
#include "window/SettingsNotice.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QTranslator>
#include <QVBoxLayout>

#include <algorithm>

QuillaryApp::QuillaryApp(Environment environment, QObject* parent)
    : QObject(parent), env(std::move(environment)), prefs(*env.preferences) {
    themeManager = std::make_unique<ThemeManager>();
    themeManager->follow(ProductAppearance::stored(prefs, appearanceKey));
    // An updater from the environment is used but not owned; one is created here only when none
    // was given.
    if (!env.updates)
        ownUpdater = std::make_unique<UpdateController>();
    updater = env.updates ? env.updates : ownUpdater.get();
    settings = std::make_unique<ProductSettingsWindow>(prefs);
    QuillAccessibilityAccess::OpenSettings openPermission;
    Clock* clock = nullptr;
    // Without a platform the access object gets an empty open function and a null clock.
    if (env.platform) {
        const KakaoPlatform platform = *env.platform;
        openPermission = [platform](bool request) { KakaoTalk::openPermissionSettings(platform, request); };
        clock = platform.clock;
    }
    access = std::make_unique<QuillAccessibilityAccess>(env.isTrusted, std::move(openPermission), clock);

    // Every window, the main window, its sheets, the settings, update and PDF windows and the file choosers,
    // opens within the screen's work area and stays there as the interface size changes.
    keepWindowsWithinScreen(this);
    // The window has no parent, so the destructor deletes it.
    window = new QMainWindow;
    window->setObjectName(windowIdentifier);
    window->setWindowTitle(displayName);
    // Closing only hides the window, so bringToFront() can show the same one again.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->resize(defaultWidth, defaultHeight);
    window->setMinimumSize(minimumWidth, minimumHeight);
    productInterfaceScale(window, prefs);
    unstored = new SettingsNotice(prefs, window, this);

    ProductCommands commands(
        slug, [this] { showSettings(); }, [this] { updater->checkNow(); },
        env.open ? env.open : systemOpenLink());
    const ProductCommands::Items items = commands.install(window->menuBar());
    // The application menu ends with quitting, as the system's own application menu does.
    items.application->addSeparator();
    quitItem = items.application->addAction(quitCommand);
    quitItem->setObjectName(QStringLiteral("quit-command"));
    // The platform's quit key; Ctrl+Q, the Linux desktops' own, where the platform names none.
    QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    if (quitKeys.isEmpty())
        quitKeys = {QKeySequence(Qt::CTRL | Qt::Key_Q)};
    // The key filter reads this same list back from the action, so the menu and the filter agree
    // on what quits.
    quitItem->setShortcuts(quitKeys);
    quitItem->setShortcutContext(Qt::ApplicationShortcut);
    quitItem->setMenuRole(QAction::QuitRole);
    connect(quitItem, &QAction::triggered, this, &QuillaryApp::quit);
    // The menu's shortcut does not reach past a sheet or prompt that blocks the main window, nor a hidden
    // main window: the quit key is also taken wherever it lands.
    qApp->installEventFilter(this);
    QMenu* file = new QMenu(fileMenu, window->menuBar());
    // Placed before the help menu; with no help menu, the null action makes Qt append it at the
    // end.
    window->menuBar()->insertMenu(items.help ? items.help->menuAction() : nullptr, file);
    addRoom = file->addAction(addRoomCommand);
    addRoom->setObjectName(QStringLiteral("add-room-command"));
    addRoom->setShortcut(QKeySequence::New);
    // Only the flag: the window shows its add pane once no room action runs.
    connect(addRoom, &QAction::triggered, this, [this] { addFlag.setValue(true); });

    connect(&prefs, &Preferences::changed, this, [this](const QString& key) {
        if (key == ownNameKey)
            rebuildContent();
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState phase) {
        // Both are null while the name setup stands, and then there is no model to tell.
        if (phase == Qt::ApplicationActive && state && roomBoard)
            state->applicationBecameActive();
    });
    // Made before the PDF registry and the first content, since both are handed it.
    desktop = std::make_unique<LinkDesktop>(env.open ? env.open : systemOpenLink());
    pdfWindowRegistry = new PdfWindowRegistry(&prefs, desktop.get(), this);
    // The PDF sheet's fonts load on a worker while the window comes up, not when the first sheet opens.
    fontWarmUp::start();
    // Comes last because it uses the add-room action, the desktop and the PDF registry made above.
    rebuildContent();
}

QuillaryApp::~QuillaryApp() {
    // The board holds references to the model and the desktop, which are destroyed as members
    // after this body. Deleting the window here takes the board away first.
    delete window.data();
    fontWarmUp::wait();
}

BoardSheetHost* QuillaryApp::sheets() const {
    return sheetHost.data();
}

void QuillaryApp::setUpApplication() {
    QApplication::setOrganizationName(displayName);
    QApplication::setApplicationName(displayName);
    QApplication::setApplicationDisplayName(displayName);
    QGuiApplication::setDesktopFileName(slug);
    QApplication::setWindowIcon(icon());
    QFont font = QApplication::font();
    // Only the family is replaced; the size and weight of the platform's font stay.
    font.setFamilies({interfaceFamily});
    QApplication::setFont(font);
    QLocale::setDefault(interfaceLocale(QLocale::system()));
    installStandardTranslations();
}

bool QuillaryApp::installStandardTranslations() {
    // The translator belongs to the application object, so this pointer turns null when that goes,
    // and a later application in the same process installs its own. A failed attempt leaves it
    // null too, so the next call tries again.
    static QPointer<QTranslator> installed;
    if (installed)
        return true;
    auto* translator = new QTranslator(qApp);
    // The interface is Korean whatever the system's language, and so are Qt's own dialogs and buttons.
    if (!translator->load(QStringLiteral("qtbase_ko"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    installed = translator;
    return true;
}

QLocale QuillaryApp::interfaceLocale(const QLocale& system) {
    // The C locale names no language or region, so Korean stands in for it; any other locale, such
    // as en_US, is kept with its own number and date formats.
    if (system.language() == QLocale::C)
        return QLocale(QLocale::Korean, QLocale::SouthKorea);
    return system;
}

QIcon QuillaryApp::icon() {
    QIcon out;
    // Each size is drawn afresh rather than scaled from one picture, which keeps the edges sharp.
    // At side 64 the corner radius is 15.04 and the symbol is 35.84 wide, with a margin of (64 -
    // 35.84) / 2 = 14.08 around it.
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        const double radius = side * 0.235;
        tile.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
        p.fillPath(tile, ArchivePalette::gold());
        const double symbol = side * 0.56;
        productSymbol::paint(p, QRectF((side - symbol) / 2, (side - symbol) / 2, symbol, symbol),
                             QStringLiteral("text.bubble.fill"), ArchivePalette::buttonInk());
        // The painter must let go of the pixmap before the icon takes it.
        p.end();
        out.addPixmap(pixmap);
    }
    return out;
}

void QuillaryApp::show() {
    window->show();
    if (!started) {
        started = true;
        updater->start();
    }
}

void QuillaryApp::bringToFront() {
    if (!window)
        return;
    // Clears just the minimized bit, so a maximized window comes back maximized.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    // The dialogs that stand over the main window, the ones over other dialogs last; the last of them takes
    // the focus, since the window below it takes no input while it stands.
    const auto depth = [this](const QWidget* dialog) {
        int levels = 0;
        // Climbs from a dialog to the window that holds its parent. A sheet whose parent is the
        // board reaches the main window in one step and gets 1, and a file chooser over that sheet
        // gets 2. A window whose chain never reaches the main window gets -1.
        for (const QWidget* w = dialog; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
            if (w == window)
                return levels;
            ++levels;
        }
        return -1;
    };
    QList<QWidget*> over;
    // Windows that are not modal, and modal ones that stand over some other window, are left where
    // they are.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != window && top->isVisible() && top->isModal() && depth(top) > 0)
            over.append(top);
    // Stable, so dialogs of equal depth keep the order in which Qt listed them.
    std::stable_sort(over.begin(), over.end(), [&](QWidget* a, QWidget* b) { return depth(a) < depth(b); });
    for (QWidget* dialog : over) {
        dialog->raise();
        dialog->activateWindow();
    }
}

bool QuillaryApp::hasOwnName() const {
    return !trimmedName(prefs.value(ownNameKey).toString()).isEmpty();
}

void QuillaryApp::rebuildContent() {
    const bool named = hasOwnName();
    addRoom->setEnabled(named);
    // A changed name keeps the board; only the presence of a name swaps the content.
    if (contentHasName == named) {
        if (state)
            state->setOwnName(prefs.value(ownNameKey).toString());
        return;
    }
    contentHasName = named;
    // Taken out rather than replaced, so the old widget's deletion can be timed below. On the
    // first call there is none and this is null.
    QWidget* old = window->takeCentralWidget();
    if (named) {
        // The order matters: the board refers to the model, the sheet host and the archive feature
        // refer to the board, and the room actions need all three.
        state = std::make_unique<RoomBoardModel>(
            addFlag.binding(), prefs.value(ownNameKey).toString(), [this] { showSettings(); },
            [this](bool busy) { updater->setWorking(busy); }, prefs, env.downloads, *access, env.platform);
        roomBoard = new RoomBoard(*state, env.open ? env.open : systemOpenLink());
        // The board is the host's parent, so the host goes with it and sheets() answers null
        // afterwards.
        sheetHost = new BoardSheetHost(*state, roomBoard, pdfWindowRegistry, *desktop, &prefs, roomBoard);
        auto* archive = new ArchiveFeature(*roomBoard, *desktop);
        if (state->action.kakao())
            new RoomActionsFeature(*roomBoard, *archive, *sheetHost);
        window->setCentralWidget(roomBoard);
        ownNameSetup = nullptr;
    } else {
        // Storing the name makes the preferences report the change, and that leads back into
        // rebuildContent(), which puts the board in place of this setup.
        ownNameSetup = new OwnNameSetup([this](const QString& name) { prefs.setValue(ownNameKey, name); },
                                        prefs, env.downloads);
        window->setCentralWidget(ownNameSetup);
        roomBoard = nullptr;
    }
    // The old content may be the setup whose button stored the name: it goes once its click is over.
    if (old)
        old->deleteLater();
    if (!named && state) {
        // The old board was queued for deletion just above and the model is queued after it, so
        // the board goes first and never outlives what it refers to. Releasing the pointer now
        // means that state is already null for the code that tests it.
        QObject* stale = state.release();
        stale->deleteLater();
    }
    // Sent once the new content stands, so listeners can ask for the board or the setup. A mere
    // change from one name to another returns earlier and sends nothing.
    emit contentChanged();
}

void QuillaryApp::quit() {
    // Ends the event loop directly, without asking the windows to close first, so an open sheet
    // cannot hold it up.
    QCoreApplication::exit(0);
}

bool QuillaryApp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad and group-switch flags are removed because they would make an otherwise equal
        // key compare as different. Shift and the rest stay: Ctrl+Shift+Q does not match Ctrl+Q.
        const QKeySequence pressed(QKeyCombination(
            key->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier), Qt::Key(key->key())));
        if (quitItem->shortcuts().contains(pressed)) {
            quit();
            // The key is used up here, so the window it was meant for does not see it as well.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void QuillaryApp::showSettings() {
    // Hands over a function that builds the content, not a finished widget.
    settings->show(displayName, [this] { return settingsContent(); });
}

// The settings window's content: the built-in panes, the display mode, the permission pane, and the pane of
// the own name and the save folder.
QWidget* QuillaryApp::settingsContent() {
    // The settings model and its view are made as children of this widget, so deleting it removes
    // them together.
    auto* host = new QWidget;
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    // The functions below run after this method has returned, so they capture these pointers and
    // copies by value, not the locals by reference.
    Preferences* preferences = &prefs;
    QuillAccessibilityAccess* accessibility = access.get();
    const QString downloads = env.downloads;
    const OpenLink open = env.open ? env.open : systemOpenLink();
    Binding<bool> automatic;
    // The binding stores no value of its own: it asks the updater each time and writes straight to
    // it.
    automatic.get = [this] { return updater->automaticChecks(); };
    automatic.set = [this](const bool& on) { updater->setAutomaticChecks(on); };
    automatic.observe = [this](QObject* context, std::function<void()> fn) {
        // Tied to the observer's context object, so the connection ends when that goes.
        connect(updater, &UpdateController::automaticChecksChanged, context, [fn = std::move(fn)] { fn(); });
    };
    QList<ProductSettingsPane> panes{
        {QStringLiteral("exports"), QStringLiteral("채팅 PDF 및 저장"), QStringLiteral("doc.richtext.fill"),
         QStringLiteral("채팅 PDF에 표시할 이름과 파일을 저장할 폴더를 선택합니다."),
         QStringLiteral("이름 카카오톡 내보내기 다운로드 기본 저장 폴더 export PDF"), nullptr,
         [preferences, downloads, open] {
             // The key is the archive state's own, so the pane edits the same stored folder that
             // the archive uses.
             return static_cast<QWidget*>(new QuillExportSettings(
                 *preferences, ownNameKey, ArchiveState::exportFolderKey, downloads, open));
         }}};
    auto* model = new ProductSettings(
        prefs, displayName, slug, automatic, true, [this] { updater->checkNow(); }, std::nullopt,
        QStringLiteral("화면 모드 시스템 라이트 다크 appearance theme"),
        QStringLiteral("손쉬운 사용 카카오톡 TXT 자동화"),
        [preferences] {
            // Resetting stores the system mode as an explicit value instead of removing the key.
            preferences->setValue(appearanceKey, ProductAppearance(ProductAppearance::system).rawValue());
        },
        panes,
        [preferences] {
            return static_cast<QWidget*>(
                new QuillGeneralSettings(ProductAppearance::stored(*preferences, appearanceKey)));
        },
        [accessibility] { return static_cast<QWidget*>(new QuillPermissionSettings(*accessibility)); }, open,
        &ProductUpdateStatus::shared(), host);
    layout->addWidget(new ProductSettingsView(*model, host));
    return host;
}
