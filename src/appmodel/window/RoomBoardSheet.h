#pragma once

#include "automation/KakaoTalk.h"
#include "core/ChatTranscript.h"

#include <QString>
#include <QUuid>

#include <variant>

// The sheet shown over the main window. Two values of one case are the same sheet: a new case replaces
// the shown sheet, a new value of the same case does not.
struct RoomBoardSheet {
    // Several rooms of one name were found for a room action; the user picks one.
    struct SearchResults {
        KakaoTalk::SearchResults results;
        QUuid roomID;
        KakaoTalk::RoomAction action;
    };
    // A transcript read for the PDF sheet.
    struct Pdf {
        ChatTranscript transcript;
        QString source;
    };
    // The messenger's room list, to pick a name for the add-room pane.
    struct Picker {};

    enum class Kind { searchResults, pdf, picker };

    std::variant<SearchResults, Pdf, Picker> value;

    Kind kind() const { return static_cast<Kind>(value.index()); }
    // "searchResults", "pdf" or "picker".
    QString identifier() const;
};
