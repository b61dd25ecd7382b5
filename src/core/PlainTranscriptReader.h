#pragma once

#include "core/TranscriptEntryList.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// The plain-text layout, read line by line. Text arrives in pieces that end at a line end (the last piece
// excepted); what must outlive a piece is copied before it goes.
class PlainTranscriptReader {
public:
    explicit PlainTranscriptReader(QString fallbackTitle) : title(std::move(fallbackTitle)) {}

    TranscriptEntryList out;

    // `owner`, when given, is the string that `piece` views, which the reader may take over: a huge line is
    // then kept in place rather than copied.
    void feed(QStringView piece, bool last, QString* owner = nullptr);

    ChatTranscript finish() { return out.build(title); }

    // Whether a line read now that is no message, day or title would be a notice held before the first
    // message.
    bool holdsNotices() const { return out.noMessageYet() && !open; }
    bool inHeader() const { return header; }

private:
    using Text = TranscriptEntryList::Text;

    QString title;
    std::optional<QString> currentDayKey;
    bool header = true;
    bool open = false;
    quint32 openName = 0, openTime = 0;
    std::vector<QStringView> lines; // the open message's lines in this piece, kept allocated between messages
    QString kept;                   // its earlier lines, joined, once they outlived their piece
    bool hasKept = false;
    // Consecutive messages of one minute share their attachment time.
    std::optional<quint32> cachedAttachment;
    quint32 cachedTime = 0;
    qint64 dayNumber = 0, cachedDay = -1; // which day the cached attachment time is of
    QString* pieceOwner = nullptr;
    bool lineEndFree = false; // the piece holds no line end but LF and CR
    static constexpr qsizetype stealableSize = 1 << 16;

    // A copy of `v`, or, for a long view into the piece's own string, that string cut down to `v`. Taken once
    // per piece, after which nothing but the walk past the line end still reads the piece.
    QString take(QStringView v);
    void keepOpenLines();
    void startMessage(QStringView name, QStringView time, QStringView text);
    void finishMessage();
    void applyDay(QStringView dateText);
    void line(QStringView raw);
};
