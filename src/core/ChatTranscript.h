#pragma once

#include "core/TranscriptError.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

// One conversation read from a transcript file that the messenger exported (plain-text or comma-separated
// layout). Made only by the reader below; a plain value afterwards.
struct ChatTranscript {
    // An ordinary message.
    struct Message {
        QString name; // the sender as written
        QString time; // as written (plain text), or hours and minutes (comma-separated)
        QString text; // the message's lines joined by "\n"
        // The message's day and time for linking photos: "2024-1-5 오후 3:04" (plain text, absent before the
        // first day) or "2024-01-05 15:04:09" (comma-separated, always present).
        std::optional<QString> attachmentTime;

        bool operator==(const Message&) const = default;
    };
    // A day divider: the divider's text, the date part of a dated line, or a comma-separated day label.
    struct Day {
        QString text;
        bool operator==(const Day&) const = default;
    };
    // A line that is no message.
    struct Notice {
        QString text;
        bool operator==(const Notice&) const = default;
    };
    // A room event written as a message (joined, left, manager changed, …); the sender is dropped.
    struct SystemNotice {
        QString text;
        bool operator==(const SystemNotice&) const = default;
    };
    using Entry = std::variant<Day, Notice, SystemNotice, Message>;

    QString title;
    std::vector<Entry> entries;
    // The distinct senders of messages, in the localized standard order.
    QStringList participants;
    int messageCount = 0;

    // The participant canonically equal to `name` (no trimming, no case folding), if any.
    std::optional<QString> matchingParticipant(const QString& name) const;

    // Reads and parses one transcript file. `title` is the fallback title; without one, the title part of
    // a saved transcript's file name, else the file name without its extension. Only a regular file is read
    // (a link counts as what it names), and only as far as its size when opened. Throws FileSystemError
    // when the file cannot be read (a directory, device or pipe among them, and running out of memory),
    // TranscriptError (encoding, malformedExport, noMessages).
    static ChatTranscript read(const QString& path, const std::optional<QString>& title);
    // Parses decoded text; `fallbackTitle` is the title when the text names none.
    // Throws TranscriptError (malformedExport, noMessages).
    static ChatTranscript parse(const QString& text, const QString& fallbackTitle);
    // The text of file bytes (UTF-16 after a byte-order mark, else UTF-8), or nothing. With `isPrefix` the
    // bytes are the start of a longer file and may end inside a character.
    static std::optional<QString> decode(QByteArrayView data, bool isPrefix);
    // The title that a transcript shows in the archive, from its first 24 lines; nothing when the text does
    // not look like a transcript.
    static std::optional<QString> previewTitle(const QString& text, const QString& fallback);
    // Whether a message's whole text from `name` is a room event rather than an ordinary message.
    static bool isSystemNotice(const QString& text, const QString& name);
};
