#include "platform/Preferences.h"

#include "StoredShapes.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

TEST(PreferencesTest, DataAndStringsKeepTheirKindAcrossReopen) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("prefs.ini"));
    {
        Preferences prefs(file);
        QStringList keys;
        QObject::connect(&prefs, &Preferences::changed, [&](const QString& key) { keys << key; });
        prefs.setValue(QStringLiteral("savedRoomRecords"), QByteArray("[{\"a\":1}]"));
        prefs.setValue(QStringLiteral("savedChats"), QStringLiteral("가족\n친구"));
        prefs.remove(QStringLiteral("nothing"));
        EXPECT_EQ(keys, (QStringList{QStringLiteral("savedRoomRecords"), QStringLiteral("savedChats"),
                                     QStringLiteral("nothing")}));
    }
    Preferences prefs(file);
    EXPECT_EQ(prefs.data(QStringLiteral("savedRoomRecords")), QByteArray("[{\"a\":1}]"));
    EXPECT_FALSE(prefs.string(QStringLiteral("savedRoomRecords")));
    EXPECT_EQ(prefs.string(QStringLiteral("savedChats")), QStringLiteral("가족\n친구"));
    EXPECT_FALSE(prefs.data(QStringLiteral("savedChats")));
    EXPECT_FALSE(prefs.contains(QStringLiteral("missing")));
}

TEST(PreferencesTest, TheStandardFileIsWhereQSettingsKeepsTheApplicationsOwnSettings) {
    EXPECT_EQ(Preferences::standardFile(),
              QSettings(QStringLiteral("Quillary"), QStringLiteral("Quillary")).fileName());
    Preferences prefs;
    EXPECT_EQ(prefs.stored(), Preferences::Stored::read);
    EXPECT_EQ(prefs.fileName(), Preferences::standardFile());
    EXPECT_EQ(prefs.settings().fileName(), Preferences::standardFile());
}

TEST(PreferencesTest, AStoredFileThatCannotBeReadStartsWithDefaultsAndIsNeverWritten) {
    using storedShapes::Shape;
    using Stored = Preferences::Stored;
    const std::pair<Shape, Stored> cases[] = {{Shape::pipe, Stored::notAFile},
                                              {Shape::zeroDevice, Stored::notAFile},
                                              {Shape::folder, Stored::notAFile},
                                              {Shape::oversized, Stored::tooLarge}};
    for (const auto& [shape, stored] : cases) {
        SCOPED_TRACE(storedShapes::nameOf(shape));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("prefs.ini"));
        if (!storedShapes::make(shape, file, Preferences::maxFileBytes))
            continue;
        {
            Preferences prefs(file);
            EXPECT_EQ(prefs.stored(), stored);
            EXPECT_EQ(prefs.fileName(), file);
            EXPECT_TRUE(prefs.settings().allKeys().isEmpty());
            // Changes hold for the run, in step between the run's objects, and reach no file of the user's.
            // (Nothing is written at all beside a device: a write there would reach the device itself.)
            if (shape != Shape::zeroDevice) {
                prefs.setValue(QStringLiteral("chatExportFolder"), QStringLiteral("/x"));
                prefs.settings().sync();
                EXPECT_EQ(prefs.string(QStringLiteral("chatExportFolder")), QStringLiteral("/x"));
                EXPECT_EQ(Preferences(file).string(QStringLiteral("chatExportFolder")), QStringLiteral("/x"));
            }
        }
        EXPECT_TRUE(storedShapes::intact(shape, file, Preferences::maxFileBytes));
    }
}

TEST(PreferencesTest, AFileThatCannotBeOpenedIsNotReplaced) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root opens whatever the permissions say";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("prefs.ini"));
    {
        Preferences prefs(file);
        prefs.setValue(QStringLiteral("chatPDFMyName"), QStringLiteral("김민수"));
    }
    // Writable but not readable: QSettings alone would read nothing and write its few keys over it.
    QFile::setPermissions(file, QFileDevice::WriteOwner);
    {
        Preferences prefs(file);
        EXPECT_EQ(prefs.stored(), Preferences::Stored::unreadable);
        prefs.setValue(QStringLiteral("appearanceMode"), QStringLiteral("dark"));
    }
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Preferences prefs(file);
    EXPECT_EQ(prefs.string(QStringLiteral("chatPDFMyName")), QStringLiteral("김민수"));
    EXPECT_FALSE(prefs.contains(QStringLiteral("appearanceMode")));
}
