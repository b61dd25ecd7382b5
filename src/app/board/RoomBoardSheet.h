#pragma once

#include "core/ChatTranscript.h"

#include <QString>
#include <QUuid>

#include <variant>

// The sheet shown over the main window. Two values of one case are the same sheet: a new case replaces
// the shown sheet, a new value of the same case does not.
struct RoomBoardSheet {
    // Several rooms of one name were found; the user picks one. The held search itself stays with the
    // room action that asked.
    struct SearchResults {
        QString name;
        int count = 0;
        QUuid roomID;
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
