/*
 * Picks a reader by the first line of the text, creates it when the first piece arrives, and
 * passes that piece and the later ones on to it.
 */
#include "core/IncrementalTranscriptReader.h"

#include "core/ChatTranscriptPatterns.h"
#include "core/TranscriptLines.h"

using transcriptLines::byteOrderMark;

void IncrementalTranscriptReader::feed(QStringView piece, bool first, bool last, QString* owner) {
    if (first) {
        while (!piece.isEmpty() && piece.front() == byteOrderMark)
            piece = piece.mid(1);
    }
    if (last) {
        while (!piece.isEmpty() && piece.back() == byteOrderMark)
            piece.chop(1);
    }
    if (first) {
        qsizetype firstEnd = 0;
        while (firstEnd < piece.size() && piece[firstEnd] != u'\n' && piece[firstEnd] != u'\r')
            ++firstEnd;
        if (ChatTranscriptPatterns::csvHeader(piece.left(firstEnd))) {
            csv.emplace(fallback);
            // csvHeader() has already judged the header line, so the CSV reader starts at the line
            // end that follows it.
            piece = piece.mid(firstEnd);
        } else {
            plain.emplace(fallback);
            plain->out.loader = loader;
        }
    }
    if (csv)
        csv->feed(piece, last);
    else
        plain->feed(piece, last, owner);
}
