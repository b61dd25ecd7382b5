// The drawer and download actions of `openRoom`. Stand-ins until the drawer download lands: both actions
// report the drawer as unavailable.
#include "automation/KakaoError.h"
#include "automation/KakaoTalk.h"

QCoro::Task<KakaoTalk::RoomResult> KakaoTalk::runDrawerAction(SearchResults, int, AXNode, RoomAction,
                                                              CancelToken) {
    throw KakaoError(KakaoError::Kind::drawerUnavailable);
    co_return RoomResult{};
}

QCoro::Task<AXNode> KakaoTalk::openDrawer(DrawerTab, AXNode, qint32, AXNode, CancelToken) {
    throw KakaoError(KakaoError::Kind::drawerUnavailable);
    co_return AXNode{};
}
