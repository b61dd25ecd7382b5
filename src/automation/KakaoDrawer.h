#pragma once

#include "automation/AXNode.h"
#include "automation/KakaoPlatform.h"

#include <QString>

#include <optional>

// The value one drawer download works on, built by `KakaoTalk::openRoom` and never changed afterwards.
struct KakaoDrawer {
    // The counts of one drawer download, summed over its batches.
    struct DownloadResult {
        int saved = 0;                 // as the messenger's result window counted them
        int failed = 0;                // as the messenger's result window counted them
        int skipped = 0;               // expired tiles, each once
        int organized = 0;             // files moved into the room's attachment folder
        std::optional<QString> folder; // that folder, when at least one file was moved into it
        friend bool operator==(const DownloadResult&, const DownloadResult&) = default;
    };

    // A drawer tile's place: its frame origin minus the list's, in whole points. Ordered top to bottom,
    // then left to right.
    struct ItemPosition {
        int x = 0;
        int y = 0;
        friend bool operator==(const ItemPosition&, const ItemPosition&) = default;
        friend auto operator<=>(const ItemPosition& a, const ItemPosition& b) {
            if (auto c = a.y <=> b.y; c != 0)
                return c;
            return a.x <=> b.x;
        }
    };

    KakaoPlatform platform;
    qint32 app = 0;   // the messenger's process
    AXNode root;      // its application element
    AXNode window;    // the drawer window
    QString roomName; // the matched name, with " n" appended when the search found several rooms
    bool media = true;
    std::optional<QString> destination; // the room's "첨부" folder; none leaves downloads in Downloads
};
