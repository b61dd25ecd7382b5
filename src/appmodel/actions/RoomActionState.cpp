/*
 * Keeps the state of the window's room actions and announces its changes. Changes to the activity
 * go through setActivity, while a mere change of selection re-emits activityChanged, because
 * visibleActivity compares the activity's room with the selection on each call.
 */
#include "appmodel/actions/RoomActionState.h"

#include "appmodel/rooms/RoomsState.h"

RoomActionState::RoomActionState(RoomsState& rooms, std::optional<KakaoPlatform> platform, QObject* parent)
    : QObject(parent), rooms(rooms) {
    if (platform)
        messenger = std::make_shared<KakaoTalk>(std::move(*platform));
    // The line shows only with its room.
    connect(&rooms, &RoomsState::selectionChanged, this, &RoomActionState::activityChanged);
    connect(&rooms, &RoomsState::roomSaved, this, [this] { setActivity(std::nullopt, std::nullopt); });
    connect(&rooms, &RoomsState::roomRemoved, this, [this](const QUuid& id) {
        if (lastActivityRoom == id)
            setActivity(std::nullopt, std::nullopt);
    });
}

RoomActionState::~RoomActionState() {
    // Operations may hold the shared connection beyond this object, so dropping the pointer alone
    // would not end them.
    for (CancelSource& operations : dependents)
        operations.cancel();
}

void RoomActionState::setRunning(bool running) {
    if (isRunning == running)
        return;
    isRunning = running;
    emit runningChanged();
}

void RoomActionState::setActivity(const std::optional<RoomActivity>& activity,
                                  const std::optional<QUuid>& room) {
    lastActivity = activity;
    lastActivityRoom = room;
    emit activityChanged();
}

std::optional<RoomActivity> RoomActionState::visibleActivity() const {
    if (!lastActivity || lastActivityRoom != rooms.selection())
        return std::nullopt;
    return lastActivity;
}

void RoomActionState::endHeldSearch() {
    if (!pendingSearch)
        return;
    // Copied and cleared before the messenger is told, so a repeated call finds no held search and
    // the same one is not finished twice.
    const KakaoTalk::SearchResults held = *pendingSearch;
    pendingSearch.reset();
    if (messenger)
        messenger->finishSearch(held);
}
