// The room-name listing of the chat list. A stand-in until the listing lands: it reports the folder as
// unavailable.
#include "automation/KakaoError.h"
#include "automation/KakaoTalk.h"

struct KakaoTalk::RoomListing {};

QCoro::Task<void> KakaoTalk::listRoomNames(std::optional<ChatFolder>, FoldersCallback, BatchCallback,
                                           CancelToken) {
    if (!isTrusted())
        throw KakaoError(KakaoError::Kind::permission);
    throw KakaoError(KakaoError::Kind::folderUnavailable);
    co_return;
}
