#pragma once

// The main window's state and room actions on a simulated messenger and virtual time, without a window.

#include "appmodel/actions/RoomActions.h"
#include "appmodel/permission/QuillAccessibilityAccess.h"
#include "appmodel/window/RoomBoardModel.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimMessenger.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace messengerboard {

inline sim::Room room(int id, const QString& name, int recency, QStringList folders = {}) {
    sim::Room r;
    r.id = id;
    r.displayName = name;
    r.recency = recency;
    r.folders = std::move(folders);
    r.participants = {QStringLiteral("엄마")};
    r.messages = {
        {QDate(2024, 5, 1), QStringLiteral("오후 3:04"), QStringLiteral("엄마"), QStringLiteral("안녕"), 0},
        {QDate(2024, 5, 1), QStringLiteral("오후 3:05"), QStringLiteral("김민수"), QStringLiteral("응"), 0}};
    return r;
}

// Two rooms named "가족", "친구들" with two photos and a file, "회사 동기" in the tab "업무".
inline sim::Scenario scenario() {
    sim::Scenario s;
    s.folders = {QStringLiteral("전체"), QStringLiteral("친구"), QStringLiteral("업무")};
    s.rooms = {room(1, QStringLiteral("가족"), 0),
               room(2, QStringLiteral("친구들"), 1, {QStringLiteral("친구")}),
               room(3, QStringLiteral("회사 동기"), 2, {QStringLiteral("업무")}),
               room(4, QStringLiteral("가족"), 3)};
    s.rooms[1].media = {sim::MediaItem{}, sim::MediaItem{}};
    s.rooms[1].media[0].month = s.rooms[1].media[1].month = QStringLiteral("2024년 5월");
    s.rooms[1].files = {sim::FileItem{QStringLiteral("회의록.pdf"), QStringLiteral("84 KB")}};
    return s;
}

class Board : public ::testing::Test {
public:
    Board() {
        QDir(dir.path()).mkpath(QStringLiteral("home/Documents"));
        QDir(dir.path()).mkpath(QStringLiteral("home/Downloads"));
        QDir(dir.path()).mkpath(QStringLiteral("export"));
        services.home = dir.filePath(QStringLiteral("home"));
        services.fullName = QStringLiteral("김민수");
        services.downloads = dir.filePath(QStringLiteral("home/Downloads"));
        services.volumeNameOf = [](const QString&) { return QStringLiteral("Macintosh HD"); };
        exportFolder = dir.filePath(QStringLiteral("export"));
        prefs.setValue(ArchiveState::exportFolderKey, exportFolder);
    }

    // A job cut off by the test's end wakes up on the event loop: it ends here, while the desktop it drives
    // is still there, and not in a later test of the same process.
    ~Board() override {
        actions.reset();
        board.reset();
        clock.settle();
    }

    // Builds the desktop, the state and the actions; `names` are the registered rooms, top first.
    void start(const QStringList& names, sim::Scenario s = scenario()) {
        desk = std::make_unique<sim::SimDesktop>(clock, services, std::move(s));
        platform = KakaoPlatform::of(*desk, clock, services);
        access = std::make_unique<QuillAccessibilityAccess>(
            [this] { return desk->isProcessTrusted(); },
            [this](bool request) { KakaoTalk::openPermissionSettings(platform, request); }, &clock);
        board = std::make_unique<RoomBoardModel>(
            showingAdd.binding(), QStringLiteral("김민수"), [] {}, [](bool) {}, prefs, services.downloads,
            *access, platform);
        actions = std::make_unique<RoomActions>(*board, [this] { ++activations; });
        QList<SavedRoom> rooms;
        for (const QString& name : names)
            rooms.append({QUuid::createUuid(), name, std::nullopt});
        SavedRoom::store(rooms, prefs);
        board->appear();
    }

    QUuid id(const QString& name) const {
        for (const SavedRoom& r : board->rooms.rooms())
            if (r.name == name)
                return r.id;
        return {};
    }
    // Runs until the job has ended (or handed over to the number sheet).
    void settle() {
        clock.runUntil([this] { return !board->action.running(); });
        clock.settle();
    }
    void run(const QString& name, const KakaoTalk::RoomAction& action) {
        board->rooms.setSelection(id(name));
        actions->run(id(name), action);
        settle();
    }
    std::optional<QString> failure() const {
        const auto& a = board->action.activity();
        if (!a)
            return std::nullopt;
        if (const auto* f = std::get_if<RoomActivity::Failed>(&a->value))
            return f->message;
        return std::nullopt;
    }

    QTemporaryDir dir;
    os::Services services;
    QString exportFolder;
    VirtualClock clock;
    Preferences prefs{dir.filePath(QStringLiteral("defaults.ini"))};
    State<bool> showingAdd{false};
    std::unique_ptr<sim::SimDesktop> desk;
    KakaoPlatform platform;
    std::unique_ptr<QuillAccessibilityAccess> access;
    std::unique_ptr<RoomBoardModel> board;
    std::unique_ptr<RoomActions> actions;
    int activations = 0;
};

} // namespace messengerboard
