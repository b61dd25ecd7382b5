/*
 * Checks the generated demo account from its contents to its use by the simulated messenger. An
 * account is loaded from a folder, generated when nothing usable is there, and written back when
 * it changes. The tests therefore open a second DemoAccount on the same folder to see what really
 * reached the disk. Rooms are addressed by their position in the generated list, so the order
 * checked in the first test is one the later tests rely on.
 */
#include "platform/sim/DemoAccount.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimMessenger.h"

#include "FileSizeLimit.h"
#include "StoredShapes.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using sim::DemoAccount;

TEST(DemoAccountTest, GeneratedAccountHasTheDemoRooms) {
    const sim::Scenario s = DemoAccount::generate();
    EXPECT_EQ(s.folders, (QStringList{"전체", "친구", "업무", "동호회"}));
    QStringList names;
    std::vector<int> counts;
    for (const sim::Room& r : s.rooms) {
        names << r.displayName;
        counts.push_back(int(r.messages.size()));
    }
    EXPECT_EQ(names, (QStringList{"가족", "친구들", "회사 동기", "가족",
                                  "2024 봄 제주 여행 준비방 (3박 4일 일정 공유)", "프로젝트 알파",
                                  "Book Club", "알림 봇", "동네 모임"}));
    // Matched to the names above by position: the two rooms named "가족" are told apart only by
    // their place, with 320 messages at index 0 and 60 at index 3.
    EXPECT_EQ(counts, (std::vector<int>{320, 180, 120, 60, 90, 1500, 40, 30, 50}));
    EXPECT_TRUE(s.rooms[7].quiet && s.rooms[8].quiet);
    EXPECT_TRUE(s.rooms[4].displayTruncation);
    EXPECT_EQ(s.rooms[0].media.size(), 16u);
    EXPECT_EQ(std::count_if(s.rooms[0].media.begin(), s.rooms[0].media.end(),
                            [](const auto& m) { return m.expired; }),
              1);
    EXPECT_EQ(s.rooms[5].media.size(), 46u);

    bool deleted = false, longMessage = false;
    for (const sim::Room& r : s.rooms) {
        SCOPED_TRACE(r.displayName.toStdString());
        EXPECT_EQ(r.messages.front().text,
                  QStringLiteral("%1님이 들어왔습니다.").arg(r.participants.first()));
        int mine = 0, photos = 0, videos = 0;
        QStringList files;
        // One message can stand for several photos: "사진 3장" adds three to the count, a plain "사진"
        // adds one.
        static const QRegularExpression many(QStringLiteral("^사진 (\\d+)장$"));
        for (const sim::Message& m : r.messages) {
            // A fixed last day keeps the account independent of the date on which the test runs.
            EXPECT_LE(m.date, QDate(2024, 5, 1));
            mine += m.sender == QStringLiteral("김민수");
            deleted = deleted || m.text == QStringLiteral("메시지가 삭제되었습니다.");
            // More than 60 line breaks means a message of at least 62 lines.
            longMessage = longMessage || m.text.count(QLatin1Char('\n')) > 60;
            if (m.text == QStringLiteral("사진"))
                ++photos;
            else if (const auto match = many.match(m.text); match.hasMatch())
                photos += match.captured(1).toInt();
            else if (m.text == QStringLiteral("동영상"))
                ++videos;
            else if (m.text.startsWith(QStringLiteral("파일: ")))
                files << m.text.mid(4);
        }
        int drawerPhotos = 0, drawerVideos = 0;
        for (const sim::MediaItem& m : r.media)
            (m.kind == sim::MediaKind::photo ? drawerPhotos : drawerVideos)++;
        // The chat and the drawer describe the same items, so their totals must agree in each
        // room. For files the names and their order must agree too.
        EXPECT_EQ(photos, drawerPhotos);
        EXPECT_EQ(videos, drawerVideos);
        QStringList drawerFiles;
        for (const sim::FileItem& f : r.files)
            drawerFiles << f.fileName;
        EXPECT_EQ(files, drawerFiles);
        // Shorter rooms are left out of the share check. Both bounds are exclusive: a room of 320
        // messages needs 65 to 159 of its own, one of 90 needs 19 to 44.
        if (r.messages.size() >= 90) {
            EXPECT_GT(mine, int(r.messages.size()) / 5);
            EXPECT_LT(mine, int(r.messages.size()) / 2);
        }
    }
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(longMessage);
    // The same account every time.
    EXPECT_EQ(DemoAccount::toJson(s), DemoAccount::toJson(DemoAccount::generate()));
}

TEST(DemoAccountTest, MadeOnFirstUseKeptAndReplacedWhenUnreadable) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(DemoAccount::folderName);
    DemoAccount account(folder);
    const sim::Scenario first = account.load();
    EXPECT_EQ(account.found(), DemoAccount::Found::nothing);
    const QString file = folder + QLatin1Char('/') + DemoAccount::accountFile;
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_FALSE(first.running);
    EXPECT_TRUE(first.trusted);
    EXPECT_EQ(DemoAccount::toJson(DemoAccount(folder).load()), DemoAccount::toJson(first));

    account.setTrusted(false);
    // The same object reported nothing after its first load. Changing the trust finds the file
    // which that load had written.
    EXPECT_EQ(account.found(), DemoAccount::Found::account);
    EXPECT_FALSE(DemoAccount(folder).load().trusted);

    // Opening for writing alone empties the file, so the broken text is all it holds. It is closed
    // before the next load so that the bytes are on disk by then.
    QFile broken(file);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{ not json");
    broken.close();
    DemoAccount reread(folder);
    const sim::Scenario fresh = reread.load();
    EXPECT_EQ(reread.found(), DemoAccount::Found::unreadable);
    EXPECT_EQ(fresh.rooms.size(), 9u);
    // The replacement starts from the defaults: the trust turned off above was part of the account
    // that could not be read.
    EXPECT_TRUE(fresh.trusted);
    QFile bad(file + DemoAccount::badSuffix);
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), "{ not json");
}

// A write that cannot reach the disk whole (a quota, a full disk) leaves the stored account as it was, rather
// than a copy cut short that the next start would take for a broken account and replace.
TEST(DemoAccountTest, AChangeThatCannotBeWrittenWholeLeavesTheAccountAsItWas) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(DemoAccount::folderName);
    DemoAccount account(folder);
    account.load();
    const QString file = folder + QLatin1Char('/') + DemoAccount::accountFile;
    const auto bytesOf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytesOf(file);
    // Guards the test itself: the account must be larger than the limit set below, or the write
    // would fit. It also rules out the empty result bytesOf gives for a file it can't open.
    ASSERT_GT(before.size(), 1024);
    {
        // The limit is confined to this block, because the last change in the test has to be
        // written in full.
        fixtures::FileSizeLimit limit;
        ASSERT_TRUE(limit.lowerTo(1024));
        account.setTrusted(false);
    }
    EXPECT_EQ(bytesOf(file), before);
    // Hidden files are listed too, so a partly written temporary file left behind would show up
    // here.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{DemoAccount::accountFile});
    DemoAccount again(folder);
    EXPECT_TRUE(again.load().trusted);
    EXPECT_EQ(again.found(), DemoAccount::Found::account);

    account.setTrusted(false);
    EXPECT_FALSE(DemoAccount(folder).load().trusted);
}

TEST(DemoAccountTest, AStoredAccountThatIsNoSmallRegularFileIsMovedAsideUnread) {
    using storedShapes::Shape;
    // Opening a pipe with no writer can block and a zero device never ends, so these shapes would
    // hang a loader that simply read whatever is at the path.
    for (const Shape shape : {Shape::pipe, Shape::zeroDevice, Shape::folder, Shape::oversized}) {
        SCOPED_TRACE(storedShapes::nameOf(shape));
        QTemporaryDir dir;
        const QString file = dir.filePath(DemoAccount::accountFile);
        // A shape that can't be made on this system is skipped, not counted as a failure.
        if (!storedShapes::make(shape, file, DemoAccount::maxAccountBytes))
            continue;
        DemoAccount account(dir.path());
        EXPECT_EQ(account.load().rooms.size(), 9u);
        EXPECT_EQ(account.found(), DemoAccount::Found::unreadable);
        EXPECT_TRUE(storedShapes::intact(shape, file + DemoAccount::badSuffix, DemoAccount::maxAccountBytes));
        // A fresh account took its place and is read from then on.
        DemoAccount again(dir.path());
        EXPECT_EQ(again.load().rooms.size(), 9u);
        EXPECT_EQ(again.found(), DemoAccount::Found::account);
    }
}

TEST(DemoAccountTest, AKeptDrawerItemThatIsAPipeIsMadeAgain) {
    QTemporaryDir dir;
    const sim::Scenario s = DemoAccount(dir.path()).load();
    QDir().mkpath(dir.filePath(DemoAccount::mediaFolder));
    // This must be the very name under which item 2 of the first room is kept. With another name
    // the pipe would never be met and the test would pass without checking anything.
    const QString kept = dir.filePath(DemoAccount::mediaFolder + QStringLiteral("/room1-media-2"));
    ASSERT_TRUE(storedShapes::make(storedShapes::Shape::pipe, kept, 0));
    QImage image;
    EXPECT_TRUE(image.loadFromData(s.itemContent(s.rooms[0], true, 2)));
}

TEST(DemoAccountTest, DrawerContentIsGeneratedOnceAndKept) {
    QTemporaryDir dir;
    const sim::Scenario s = DemoAccount(dir.path()).load();
    const sim::Room& family = s.rooms[0];
    const QByteArray first = s.itemContent(family, true, 2);
    QImage image;
    ASSERT_TRUE(image.loadFromData(first));
    EXPECT_EQ(image.size(), QSize(1200, 900));
    EXPECT_EQ(s.itemContent(family, true, 2), first);
    // Item 2 has been asked for twice by now, yet there is one file: the second call used the kept
    // copy.
    EXPECT_EQ(QDir(dir.filePath(DemoAccount::mediaFolder)).entryList(QDir::Files).size(), 1);
    ASSERT_TRUE(image.loadFromData(s.itemContent(family, true, 3)));
    EXPECT_EQ(image.size(), QSize(900, 1200));
    EXPECT_EQ(s.itemContent(family, true, 0).size(), 64 * 1024); // a video
    EXPECT_TRUE(s.itemContent(family, false, 0).startsWith("%PDF"));
    // A text file's content is its own name and its room's name, one per line.
    EXPECT_EQ(s.itemContent(s.rooms[5], false, 2), QStringLiteral("memo.txt\n프로젝트 알파\n").toUtf8());
    EXPECT_EQ(s.itemContent(s.rooms[2], false, 1).size(), 23 * 1024);
}

TEST(DemoAccountTest, RunsAsTheMessengerAndStoresSentMessages) {
    QTemporaryDir dir;
    os::Services services;
    services.home = dir.filePath(QStringLiteral("home"));
    services.downloads = dir.filePath(QStringLiteral("home/Downloads"));
    QDir().mkpath(services.downloads);
    // Time moves only when the test runs this clock, so the one-second steps below cost no real
    // waiting.
    VirtualClock clock;
    {
        // The desktop lives in this block and is gone before the account is read again, so the
        // final checks see only what was stored.
        sim::SimDesktop desk(clock, services, DemoAccount(dir.filePath(QStringLiteral("demo"))).load());
        EXPECT_FALSE(desk.messengerPid());
        const auto pid = clock.run(desk.openApplication(sim::SimDesktop::messengerPath, true));
        clock.runFor(1s);
        // The main window lists the rooms of "전체": the quiet-chats entry, then the seven others.
        const auto windows = std::get<std::vector<ax::Element>>(
            desk.copyAttributeValue(desk.applicationElement(*pid), ax::Attribute::windows).value);
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(std::get<QString>(desk.copyAttributeValue(windows[0], ax::Attribute::title).value),
                  "카카오톡");
        // Rooms are numbered from one here: 7 is the room at index 6, whose 40 messages become 41
        // below.
        desk.messenger().userFocusRoomInput(7);
        clock.runFor(1s);
        // The first key event carries the whole text in place of the letter its code stands for.
        // The second, Return, has no text and sends what was typed.
        for (const auto& [code, text] : {std::pair<quint16, QString>{input::keyA, QStringLiteral("실수")},
                                         std::pair<quint16, QString>{input::keyReturn, QString()}}) {
            auto ev = desk.keyEvent(code, true);
            if (!text.isEmpty())
                desk.setUnicodeString(*ev,
                                      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                          std::size_t(text.size())));
            desk.post(*ev);
        }
        EXPECT_EQ(desk.sentMessages(), QStringList{"실수"});
    }
    const sim::Scenario again = DemoAccount(dir.filePath(QStringLiteral("demo"))).load();
    EXPECT_EQ(again.rooms[6].messages.back().text, QStringLiteral("실수"));
    EXPECT_EQ(again.rooms[6].messages.size(), 41u);
}
