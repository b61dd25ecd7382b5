#pragma once

#include "core/TranscriptEntryList.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// The comma-separated layout, walked character by character. Pieces end at a line end (the last excepted),
// so the one character of look-ahead never leaves a piece.
class CsvTranscriptReader {
public:
    explicit CsvTranscriptReader(QString title) : title(std::move(title)) {}

    TranscriptEntryList out;

    void feed(QStringView piece, bool last);

    ChatTranscript finish() { return out.build(title); }

private:
    // One cell of a comma-separated row: a view of the text while it is contiguous, a string once it is not.
    class Cell {
    public:
        bool isEmpty() const { return owned ? text.isEmpty() : view.isEmpty(); }
        void append(QStringView part) {
            if (part.isEmpty())
                return;
            if (!owned) {
                if (view.isEmpty()) {
                    view = part;
                    return;
                }
                if (view.data() + view.size() == part.data()) {
                    view = QStringView(view.data(), view.size() + part.size());
                    return;
                }
                own();
            }
            text.append(part);
        }
        // Copies the cell so that it outlives the text it was read from.
        void own() {
            if (owned)
                return;
            text.resize(0);
            text.append(view);
            owned = true;
        }
        QStringView value() const { return owned ? QStringView(text) : view; }
        // Empties the cell, keeping the room of its copy.
        void clear() {
            view = QStringView();
            text.resize(0);
            owned = false;
        }

    private:
        QStringView view;
        QString text;
        bool owned = false;
    };

    QString title;
    QStringView s;
    bool quoted = false;
    // The row's cells: those before `filled` are complete, the one at `filled` is being read. Kept between
    // rows, so that a cell that must be copied reuses the room of an earlier one.
    std::vector<Cell> cells = std::vector<Cell>(4);
    qsizetype filled = 0;

    Cell& cell() { return cells[size_t(filled)]; }
    void nextCell() {
        if (size_t(++filled) >= cells.size())
            cells.emplace_back();
    }
    void clearRow() {
        for (qsizetype k = 0; k <= filled; ++k)
            cells[size_t(k)].clear();
        filled = 0;
    }
    QString lastDay;
    std::optional<quint32> cachedAttachment;

    [[noreturn]] static void malformed() { throw TranscriptError(TranscriptError::Kind::malformedExport); }

    // Hangul syllables, the most common letters here, neither join the character before them nor the one
    // after.
    static bool isHangulSyllable(char32_t c) { return c >= 0xAC00 && c <= 0xD7A3; }

    qsizetype nextDelimiter(qsizetype i) const;
    bool gluesToNext(qsizetype i) const;
    bool gluesToNextSlowly(qsizetype i) const;
    void finishRow();
};
