#pragma once

// A simulated messenger with one room whose drawer is open and focused, and the KakaoDrawer that downloads
// it, on a virtual clock. Every drawer item's bytes name the item ("item-7"), so a placed file tells which
// tile it came from.

#include "SimServices.h"
#include "automation/KakaoDrawer.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimMessenger.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace fixtures {

inline QByteArray itemBytes(bool media, int index) {
    return (media ? QByteArrayLiteral("item-") : QByteArrayLiteral("file-")) + QByteArray::number(index);
}

inline sim::MediaItem photo(const QString& month = QStringLiteral("2024년 5월")) {
    sim::MediaItem m;
    m.month = month;
    return m;
}

inline sim::FileItem file(const QString& name, const QString& month = QStringLiteral("2024년 5월")) {
    sim::FileItem f;
    f.fileName = name;
    f.sizeText = QStringLiteral("12 KB");
    f.month = month;
    return f;
}

class DrawerFixture : public ::testing::Test {
protected:
    static constexpr int roomId = 1;

    DrawerFixture() {
        QDir(dir.path()).mkpath(QStringLiteral("home/Downloads"));
        QDir(dir.path()).mkpath(QStringLiteral("export"));
        services = fixtures::simServices(dir.filePath(QStringLiteral("home")));
        scenario.running = true;
        room.id = roomId;
        room.displayName = QStringLiteral("가족");
        room.participants = {QStringLiteral("엄마")};
        scenario.itemContent = [](const sim::Room&, bool media, int index) {
            return itemBytes(media, index);
        };
    }

    QString exportFolder() const { return dir.filePath(QStringLiteral("export")); }
    QString attachments() const { return exportFolder() + QStringLiteral("/Quillary/가족/첨부"); }

    // Starts the messenger with the drawer of the room open on a tab, frontmost and focused.
    void openDrawer(bool media) {
        scenario.rooms = {room};
        desk = std::make_unique<sim::SimDesktop>(clock, services, scenario);
        desk->messenger().userOpenDrawer(roomId, media);
        desk->activate(*desk->messengerPid());
        clock.runFor(std::chrono::milliseconds(100));
    }

    KakaoDrawer drawer(bool media, bool toFolder = true) {
        const qint32 pid = *desk->messengerPid();
        KakaoDrawer d;
        d.app = pid;
        d.root = AXNode(desk->applicationElement(pid));
        d.window = AXNode(desk->handle(desk->messenger().drawerWindow()));
        d.roomName = room.displayName;
        d.matchedName = room.displayName;
        d.media = media;
        if (toFolder)
            d.destination = attachments();
        d.platform = KakaoPlatform::of(*desk, clock, services);
        return d;
    }

    KakaoDrawer::DownloadResult download(const KakaoDrawer& d) { return clock.run(d.downloadAll()); }

    // The files of a folder (hidden ones too) with their bytes.
    static std::map<QString, QByteArray> filesIn(const QString& folder) {
        std::map<QString, QByteArray> out;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            QFile f(folder + QLatin1Char('/') + name);
            if (f.open(QIODevice::ReadOnly))
                out[name] = f.readAll();
        }
        return out;
    }

    QTemporaryDir dir;
    VirtualClock clock;
    os::Services services;
    sim::Scenario scenario;
    sim::Room room;
    std::unique_ptr<sim::SimDesktop> desk;
};

} // namespace fixtures
