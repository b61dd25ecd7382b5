#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The line patterns of the transcript reader. The per-line patterns are hand-written matchers with exactly
// the results of their ICU regular expressions (first match, lazy groups, Unicode \d and \s, "$" before a
// final line end), but linear on any input: a hostile line of megabytes cannot make them backtrack.
// The views point into the tested text.
namespace ChatTranscriptPatterns {

// Which line ends a text holds besides LF: CR, and the others (VT, FF, U+0085, U+2028, U+2029). The matchers
// of raw lines below look for the others on every line; a reader that splits a text at LF and CR and finds
// none of them in it can say so (`lineEndFree`) and spare them the search.
struct LineEnds {
    bool carriageReturn = false;
    bool other = false;
};
LineEnds lineEndsIn(QStringView s);

// "[name] [time] text" on a raw line.
struct Brackets {
    QStringView name, time, text;
};
std::optional<Brackets> brackets(QStringView line, bool lineEndFree = false);

// "2024. 1. 5. 오후 3:04, name : text" on a raw line.
struct DatedMessage {
    QStringView date, time, name, text;
};
std::optional<DatedMessage> datedMessage(QStringView line, bool lineEndFree = false);

// "2024. 1. 5. 오후 3:05, text" on a raw line.
struct DatedNotice {
    QStringView date, time, text;
};
std::optional<DatedNotice> datedNotice(QStringView line, bool lineEndFree = false);

// "--- 2024년 1월 5일 금요일 ---" on a trimmed line: the divider's inner text.
std::optional<QStringView> dayDivider(QStringView trimmed);

// "2024-01-05 15:04:09" or "2024-01-05T15:04" in a comma-separated Date cell.
struct CsvTimestamp {
    QStringView date, hoursMinutes, seconds;
};
std::optional<CsvTimestamp> csvTimestamp(QStringView cell);

// The comma-separated header "Date,User,Message" (any case, names bare or quoted).
bool csvHeader(QStringView firstLine);
// The line telling when the conversation was saved ("저장한 날짜 : …").
bool exportMetadata(QStringView trimmed);
// Year, month and day groups at the start of a date text.
std::optional<std::array<QStringView, 3>> dateParts(QStringView date);

// A whole message text that announces a room event (co-manager, manager change, invitation link, removal,
// remembered friend, hidden messages): the room-event expression, matched in linear time.
bool roomEventNotice(QStringView text);

// The regular expressions themselves, for the few callers that match whole texts and for checks.
QString csvHeaderPattern();
QString exportMetadataPattern();
QString datePartsPattern();
QString roomEventNoticePattern();

} // namespace ChatTranscriptPatterns
