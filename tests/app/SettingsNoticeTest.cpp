// Settings that this run does not store are told: a settings file that was not read (it is left as it is)
// over the main window, whatever it shows; a write that would have waited on the file's lock, once, or did
// not reach the file, once for each spell of failed writes, over the window the user works in. ctest runs
// the placement once more under a window manager.

#include "AppScene.h"
#include "Watchdog.h"
#include "WindowManagerWait.h"
#include "kit/look/ArchiveButtonStyle.h"
#include "kit/settings/ProductSettingsWindow.h"
#include "platform/FileSystemError.h"

#include "rooms/RoomBoard.h"
#include "window/BoardSheetHost.h"
#include "window/SettingsNotice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

namespace {

ProductAlert* notice(const AppScene& scene) {
    return scene.app->settingsNotice().notice();
}

// What the user does in a run: names themself, registers a room, picks a look.
void useTheApplication(AppScene& scene) {
    scene.settings->setValue(QuillaryApp::ownNameKey, QStringLiteral("김민수"));
    AppScene::settle();
    ASSERT_NE(scene.app->boardModel(), nullptr);
    RoomsState& rooms = scene.app->boardModel()->rooms;
    rooms.setDraft(QStringLiteral("가족"));
    rooms.saveName();
    scene.settings->setValue(QuillaryApp::appearanceKey, QStringLiteral("dark"));
    AppScene::settle();
    EXPECT_EQ(rooms.rooms().size(), 1);
}

// The entry at `path` as the file system has it: a rewrite, in place or by a new file renamed over it, shows.
struct Entry {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    QByteArray head;

    static Entry of(const QString& path) {
        Entry e;
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return e;
        e = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, {}};
        QFile f(path);
        if (S_ISREG(st.st_mode) && f.open(QIODevice::ReadOnly))
            e.head = f.read(64 * 1024);
        return e;
    }
    bool operator==(const Entry& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               head == o.head;
    }
};

void PrintTo(const Entry& e, std::ostream* os) {
    *os << "{inode " << e.inode << ", size " << e.size << ", modified " << e.modified.tv_sec << "."
        << e.modified.tv_nsec << "}";
}

} // namespace

TEST(SettingsNoticeTest, ASettingsFileThatWasNotReadIsToldOnceAndLeftAsItIs) {
    struct Case {
        const char* what;
        std::function<bool(const QString&)> make;
        QString detail;
    };
    const Case cases[] = {
        {"a pipe",
         [](const QString& file) { return ::mkfifo(QFile::encodeName(file).constData(), 0600) == 0; },
         SettingsNotice::unreadDetail},
        // Settings of an earlier run, past the bound: an own name, then zeros.
        {"a file past the bound",
         [](const QString& file) {
             QFile f(file);
             return f.open(QIODevice::WriteOnly) &&
                    f.write(QStringLiteral("[General]\nchatPDFMyName=김민수\n").toUtf8()) > 0 &&
                    f.resize(Preferences::maxFileBytes + 1);
         },
         SettingsNotice::tooLargeDetail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppScene scene;
        const QString file = scene.dir.filePath(QStringLiteral("settings.ini"));
        ASSERT_TRUE(c.make(file));
        const Entry before = Entry::of(file);
        {
            Preferences unread(file);
            scene.settings = &unread;
            scene.start();
            // The run starts as a first run, and says why.
            ASSERT_NE(scene.app->setup(), nullptr);
            ProductAlert* box = notice(scene);
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->isVisible());
            EXPECT_EQ(box->parentWidget(), scene.app->mainWindow());
            EXPECT_EQ(box->title(), SettingsNotice::unreadTitle);
            EXPECT_EQ(box->message(), c.detail + QStringLiteral("\n\n") + file);
            QTest::mouseClick(box->button(), Qt::LeftButton);
            AppScene::settle();
            EXPECT_EQ(notice(scene), nullptr);

            // Told once: nothing more is said as the run goes on, on the board as on the setup.
            useTheApplication(scene);
            EXPECT_EQ(notice(scene), nullptr);
            scene.app.reset();
        }
        EXPECT_EQ(Entry::of(file), before);
    }
}

// The window comes up, and the start's one write (a copy of a stored list that does not read) does not
// wait on a lock that is a pipe.
TEST(SettingsNoticeTest, ALockThatWouldMakeAWriteWaitIsToldOnceAndTheStartGoesOn) {
    AppScene scene;
    const QString id = QStringLiteral("11111111-2222-3333-4444-555555555555");
    const QJsonArray stored{
        QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), QStringLiteral("가족")}},
        QJsonObject{{QStringLiteral("id"), 5}, {QStringLiteral("name"), QStringLiteral("친구들")}}};
    scene.prefs.setValue(SavedRoom::recordsKey, QJsonDocument(stored).toJson(QJsonDocument::Compact));
    scene.prefs.setValue(QuillaryApp::ownNameKey, QStringLiteral("나"));
    const QString file = scene.prefs.fileName();
    const QString lock = file + QStringLiteral(".lock");
    ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
    const QByteArray before = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    {
        fixtures::Watchdog watchdog(20, "the start");
        scene.start();
    }
    ASSERT_NE(scene.app->board(), nullptr);
    EXPECT_TRUE(scene.app->mainWindow()->isVisible());
    EXPECT_EQ(scene.app->board()->model().rooms.rooms().size(), 1);
    ProductAlert* box = notice(scene);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->title(), SettingsNotice::unwrittenTitle);
    EXPECT_EQ(box->message(), SettingsNotice::lockDetail + QStringLiteral("\n\n") + lock);
    // The room left out is told of too: its copy could not be kept, and the stored list is not replaced.
    ASSERT_NE(scene.app->sheets()->leftOutNotice(), nullptr);
    EXPECT_EQ(scene.app->sheets()->leftOutNotice()->message(), BoardSheetHost::leftOutUnkeptDetail);
    QTest::mouseClick(box->button(), Qt::LeftButton);
    AppScene::settle();
    EXPECT_EQ(notice(scene), nullptr);

    {
        fixtures::Watchdog watchdog(20, "the run's writes");
        RoomsState& rooms = scene.app->boardModel()->rooms;
        rooms.setDraft(QStringLiteral("회사"));
        rooms.saveName();
        scene.prefs.setValue(QuillaryApp::appearanceKey, QStringLiteral("dark"));
        AppScene::settle();
        EXPECT_EQ(rooms.rooms().size(), 2);
        EXPECT_EQ(notice(scene), nullptr);
        scene.app.reset();
    }
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(lock).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A regular file where the settings folder should be fails every write without a look finding anything in
// the way: the first-run name does not reach the file. That is told over the board the name brings, once
// for the spell, with the file in the way and the system's reason. Once the file goes, the next change
// stores everything of the run, silently; a later spell of failures is told again. The next start claims
// nothing that was not stored.
TEST(SettingsNoticeTest, AWriteThatDoesNotReachTheFileIsToldOncePerSpellWithTheEntryAndTheReason) {
    AppScene scene;
    const QString folder = scene.dir.filePath(QStringLiteral("Quillary"));
    const QString file = folder + QStringLiteral("/Quillary.conf");
    const auto fileAtTheFolder = [&] {
        QFile f(folder);
        return f.open(QIODevice::WriteOnly) && f.write("notes\n") == 6;
    };
    ASSERT_TRUE(fileAtTheFolder());
    const Entry before = Entry::of(folder);
    const QString notADirectory = FileSystemError::systemReason(ENOTDIR);
    {
        Preferences unwritable(file);
        scene.settings = &unwritable;
        scene.start();
        ASSERT_NE(scene.app->setup(), nullptr);
        EXPECT_EQ(notice(scene), nullptr);

        QLineEdit* field = scene.app->setup()->nameField();
        typeText(field, QStringLiteral("김민수"));
        QTest::keyClick(field, Qt::Key_Return);
        AppScene::settle();
        ASSERT_NE(scene.app->board(), nullptr);
        EXPECT_EQ(unwritable.string(QuillaryApp::ownNameKey), QStringLiteral("김민수"));
        ProductAlert* box = notice(scene);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->parentWidget(), scene.app->mainWindow());
        EXPECT_EQ(box->title(), SettingsNotice::unwrittenTitle);
        EXPECT_EQ(box->message(), SettingsNotice::unwritableDetail + QStringLiteral("\n\n") + folder +
                                      QStringLiteral("\n") + notADirectory);
        QTest::mouseClick(box->button(), Qt::LeftButton);
        AppScene::settle();
        EXPECT_EQ(notice(scene), nullptr);

        useTheApplication(scene);
        EXPECT_EQ(notice(scene), nullptr);
        EXPECT_EQ(unwritable.string(QuillaryApp::appearanceKey), QStringLiteral("dark"));
        EXPECT_EQ(Entry::of(folder), before);

        // The obstacle goes: the next change stores the whole run.
        ASSERT_TRUE(QFile::remove(folder));
        RoomsState& rooms = scene.app->boardModel()->rooms;
        rooms.setDraft(QStringLiteral("회사"));
        rooms.saveName();
        AppScene::settle();
        EXPECT_EQ(unwritable.stored(), Preferences::Stored::read);
        EXPECT_EQ(notice(scene), nullptr);
        {
            QSettings onDisk(file, QSettings::IniFormat);
            EXPECT_EQ(onDisk.value(QuillaryApp::ownNameKey).toString(), QStringLiteral("김민수"));
            EXPECT_EQ(onDisk.value(QuillaryApp::appearanceKey).toString(), QStringLiteral("dark"));
        }

        // A later spell is told again.
        ASSERT_TRUE(QDir(scene.dir.path()).rename(QStringLiteral("Quillary"), QStringLiteral("stored")));
        ASSERT_TRUE(fileAtTheFolder());
        rooms.setDraft(QStringLiteral("동기"));
        rooms.saveName();
        AppScene::settle();
        box = notice(scene);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->message(), SettingsNotice::unwritableDetail + QStringLiteral("\n\n") + folder +
                                      QStringLiteral("\n") + notADirectory);
        QTest::mouseClick(box->button(), Qt::LeftButton);
        AppScene::settle();
        EXPECT_EQ(rooms.rooms().size(), 3);
        scene.app.reset();
    }

    // The next start has what was stored: two rooms, not the third.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir(scene.dir.path()).rename(QStringLiteral("stored"), QStringLiteral("Quillary")));
    Preferences next(file);
    scene.settings = &next;
    scene.start();
    ASSERT_NE(scene.app->board(), nullptr);
    EXPECT_EQ(scene.app->board()->model().rooms.rooms().size(), 2);
    EXPECT_EQ(notice(scene), nullptr);
    scene.app.reset();
}

// A change the run cannot store, made while the settings window is open, is told over the window the user
// works in, window-modal to it and centred on it; after 확인 that window is in front again and has the keys.
// Told over the main window it raised the main window above the settings window the change was made in,
// and left it there.
TEST(SettingsNoticeTest, AChangeThatIsNotStoredIsToldOverTheWindowInUseWhichStaysInFront) {
    QuillaryApp::setUpApplication();
    struct Case {
        const char* what;
        // The window the user works in; none: no window of the application is active.
        std::function<QWidget*(QuillaryApp&)> inUse;
    };
    const Case cases[] = {
        {"the settings window", [](QuillaryApp& app) { return app.settingsWindow().window(); }},
        {"the main window", [](QuillaryApp& app) { return app.mainWindow(); }},
        {"no window of the application", [](QuillaryApp&) { return nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppScene scene;
        const QString folder = scene.dir.filePath(QStringLiteral("Quillary"));
        ASSERT_TRUE(QDir().mkpath(folder));
        Preferences settings(folder + QStringLiteral("/Quillary.conf"));
        scene.settings = &settings;
        scene.start(QStringLiteral("김민수"));
        QuillaryApp& app = *scene.app;
        QWidget* main = app.mainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        fixtures::waitUntilFramed(main);
        app.showSettings();
        QMainWindow* settingsWindow = app.settingsWindow().window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(settingsWindow));
        fixtures::waitUntilFramed(settingsWindow);

        QWidget* inUse = c.inUse(app);
        if (inUse) {
            inUse->raise();
            inUse->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(inUse));
        }
        AppScene::settle();
        if (!inUse)
            QApplication::setActiveWindow(nullptr);
        QWidget* over = inUse ? inUse : main;
        QWidget* other = over == main ? static_cast<QWidget*>(settingsWindow) : main;

        // The settings folder becomes a file under the run: the change does not reach the file.
        ASSERT_TRUE(
            QDir(scene.dir.path()).rename(QStringLiteral("Quillary"), QStringLiteral("Quillary.moved")));
        QFile inTheWay(folder);
        ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
        inTheWay.close();
        settings.setValue(QuillaryApp::appearanceKey, QStringLiteral("dark"));
        ASSERT_NE(settings.stored(), Preferences::Stored::read);

        ASSERT_TRUE(QTest::qWaitFor([&] { return notice(scene) != nullptr; }, 5000));
        ProductAlert* box = notice(scene);
        EXPECT_EQ(box->title(), SettingsNotice::unwrittenTitle);
        EXPECT_EQ(box->parentWidget(), over);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        fixtures::waitUntilFramed(box);
        AppScene::settle();
        ASSERT_NE(box->windowHandle(), nullptr);
        EXPECT_EQ(box->windowHandle()->transientParent(), over->windowHandle());
        const QPoint offset = frameGeometryOf(box).center() - frameGeometryOf(over).center();
        EXPECT_LE(std::abs(offset.x()), 4);
        EXPECT_LE(std::abs(offset.y()), 4);

        QTest::mouseClick(box->button(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitForWindowActive(over));
        AppScene::settle();
        EXPECT_EQ(notice(scene), nullptr);
        EXPECT_EQ(QApplication::activeWindow(), over);
        // In front of the other window where the two overlap, as the window system stacks them (offscreen,
        // windows are not stacked).
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            const QRect both = frameGeometryOf(over) & frameGeometryOf(other);
            ASSERT_FALSE(both.isEmpty());
            QWidget* front = nullptr;
            EXPECT_TRUE(QTest::qWaitFor([&] {
                front = QApplication::topLevelAt(both.center());
                return front == over;
            }));
            EXPECT_EQ(front, over);
        }
        scene.app.reset();
    }
}
