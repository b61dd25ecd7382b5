/*
 * Replays the held days and notices into the writer in arrival order, after reading deferred lines
 * back into their empty places in `large`.
 */
#include "core/TranscriptHeldEntries.h"

void TranscriptHeldEntries::moveTo(Writer& out, const Loader& load) {
    for (const Deferred& d : deferred)
        large[d.index] = load(d.offset, d.bytes);
    qsizetype at = 0;
    size_t i = 0;
    while (i < sizes.size()) {
        // Seven bits a byte, lowest first: a 300-unit notice is 1200, stored as 0xB0 0x09, and 48
        // + (9 << 7) gives 1200 again.
        quint64 v = 0;
        for (int shift = 0;; shift += 7) {
            const quint8 b = sizes[i++];
            v |= quint64(b & 0x7F) << shift;
            if (!(b & 0x80))
                break;
        }
        Writer::Text text;
        if (v & 2) {
            text = out.own(std::move(large[size_t(v >> 2)]));
        } else {
            text = out.copy(QStringView(texts).mid(at, qsizetype(v >> 2)));
            at += qsizetype(v >> 2);
        }
        out.add(v & 1 ? Writer::day : Writer::notice, text);
    }
    *this = TranscriptHeldEntries();
}
