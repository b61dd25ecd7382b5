// Registered rooms that cannot be read are left out of the list, and the main window says so once: a
// record of another program's making, or a stored list no longer of a form this version reads.

#include "AppScene.h"

#include "kit/look/ArchiveButtonStyle.h"

#include "rooms/RoomBoard.h"
#include "rooms/RoomSidebar.h"
#include "window/BoardSheetHost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString familyID = QStringLiteral("11111111-2222-3333-4444-555555555555");

QByteArray json(const QJsonArray& array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QJsonObject record(const QJsonValue& id, const QString& name) {
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
}

QStringList shownRooms(const AppScene& scene) {
    QStringList names;
    const QAbstractItemModel* rows = scene.app->board()->sidebar()->list()->model();
    for (int i = 0; i < rows->rowCount(); ++i)
        names << rows->index(i, 0).data().toString();
    return names;
}

ProductAlert* notice(const AppScene& scene) {
    return scene.app->sheets()->leftOutNotice();
}

// The notice opens once the window is on the screen, which a window system may take a moment for.
ProductAlert* awaitedNotice(const AppScene& scene) {
    QTest::qWaitFor([&] { return notice(scene) != nullptr; }, 2000);
    return notice(scene);
}

TEST(LeftOutRoomsTest, RoomsThatCannotBeReadAreToldOfOnceAndTheOthersShown) {
    struct Case {
        const char* what;
        QVariant stored;
        QStringList shown;
        bool told;
    };
    const QJsonObject family = record(familyID, QStringLiteral("가족"));
    const std::vector<Case> cases{
        {"every record reads", json({family}), {QStringLiteral("가족")}, false},
        {"a record with a number for its id",
         json({family, record(5, QStringLiteral("친구들"))}),
         {QStringLiteral("가족")},
         true},
        {"a record that is no object",
         json({QStringLiteral("친구들"), family}),
         {QStringLiteral("가족")},
         true},
        {"no JSON", QByteArray("[{\"id\":"), {}, true},
        {"a list of names", QStringList{QStringLiteral("가족"), QStringLiteral("친구들")}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppScene scene;
        scene.prefs.setValue(SavedRoom::recordsKey, c.stored);
        scene.start(QStringLiteral("나"));
        EXPECT_EQ(shownRooms(scene), c.shown);
        if (!c.told) {
            EXPECT_EQ(notice(scene), nullptr);
            continue;
        }
        ProductAlert* box = awaitedNotice(scene);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->title(), BoardSheetHost::leftOutTitle);
        EXPECT_EQ(box->message(), BoardSheetHost::leftOutDetail);
        // The stored list is kept aside as it was.
        EXPECT_EQ(scene.prefs.value(SavedRoom::recordsBackupKey), c.stored);

        QTest::mouseClick(box->button(), Qt::LeftButton);
        AppScene::settle();
        EXPECT_EQ(notice(scene), nullptr);

        // Started again on the same settings: the same rooms, and nothing said a second time.
        scene.app.reset();
        scene.start(QStringLiteral("나"));
        EXPECT_EQ(shownRooms(scene), c.shown);
        EXPECT_EQ(notice(scene), nullptr);
    }
}

TEST(LeftOutRoomsTest, ABackupThatCannotBeWrittenIsToldOf) {
    AppScene scene;
    // A settings folder that cannot be made: a plain file stands where it would be.
    QFile blocker(scene.dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Preferences blocked(scene.dir.filePath(QStringLiteral("blocked/defaults.ini")));
    blocked.setValue(SavedRoom::recordsKey, json({record(familyID, QStringLiteral("가족")), 5}));
    scene.settings = &blocked;
    scene.start(QStringLiteral("나"));
    EXPECT_EQ(shownRooms(scene), QStringList{QStringLiteral("가족")});
    ProductAlert* box = awaitedNotice(scene);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), BoardSheetHost::leftOutTitle);
    EXPECT_EQ(box->message(), BoardSheetHost::leftOutUnkeptDetail);
    scene.app.reset();
}

// A settings file that is a pipe is not waited on: the window opens on the defaults.
TEST(LeftOutRoomsTest, ASettingsFileThatIsAPipeStartsOnTheDefaults) {
    AppScene scene;
    const QString pipe = scene.dir.filePath(QStringLiteral("pipe.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    Preferences piped(pipe);
    scene.settings = &piped;
    scene.start(QStringLiteral("나"));
    ASSERT_NE(scene.app->board(), nullptr);
    EXPECT_TRUE(scene.app->mainWindow()->isVisible());
    EXPECT_TRUE(shownRooms(scene).isEmpty());
    EXPECT_EQ(notice(scene), nullptr);
    scene.app.reset();
}

} // namespace
