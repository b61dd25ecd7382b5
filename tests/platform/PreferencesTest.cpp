#include "platform/Preferences.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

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
