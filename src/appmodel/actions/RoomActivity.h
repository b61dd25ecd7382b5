#pragma once

#include "automation/KakaoDrawer.h"

#include <QString>

#include <optional>
#include <variant>

// The status of the last room action, as the activity line shows it.
struct RoomActivity {
    // Progress, with its text.
    struct Working {
        QString text;
        bool operator==(const Working&) const = default;
    };
    // A finished drawer download: the messenger's counts and the room's attachment folder, when a file
    // was moved into it.
    using Downloaded = KakaoDrawer::DownloadResult;
    // A failure, with the error's text.
    struct Failed {
        QString message;
        bool operator==(const Failed&) const = default;
    };
    struct Opened {
        bool operator==(const Opened&) const = default;
    };
    struct OpenedDrawer {
        bool operator==(const OpenedDrawer&) const = default;
    };
    struct Exported {
        bool operator==(const Exported&) const = default;
    };

    std::variant<Working, Downloaded, Failed, Opened, OpenedDrawer, Exported> value;

    bool operator==(const RoomActivity&) const = default;
};
