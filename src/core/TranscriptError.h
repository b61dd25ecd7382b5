#pragma once

#include "platform/QuillaryError.h"

#include <QString>

// The failures of reading a transcript and of writing a chat PDF, each with one fixed Korean message.
class TranscriptError : public QuillaryError {
public:
    enum class Kind {
        encoding,           // the file's text cannot be decoded
        noMessages,         // no message and no room event found
        malformedExport,    // the comma-separated layout is broken
        writeFailed,        // the chat PDF could not be written
        unsafeExportFolder, // a room folder is reached through a symbolic link
    };

    explicit TranscriptError(Kind kind);

    Kind kind() const { return errorKind; }
    void raise() const override { throw *this; }
    TranscriptError* clone() const override { return new TranscriptError(*this); }

    // The fixed message of a case.
    static QString message(Kind kind);

    bool operator==(const TranscriptError& other) const { return errorKind == other.errorKind; }

private:
    Kind errorKind;
};
