/*
 * Turns raw transcript bytes into UTF-16 text and finds where they may be cut. Large files arrive
 * in pieces, so wholeCharacters and the two line end searches tell a caller how much of a piece
 * can be used before more is read; the rest must be kept and put before the next bytes.
 * readInCharacters runs that loop for restDecodes, which only checks, and for decodeRange, which
 * collects the text. Malformed input is reported, not replaced: by -1, by false or by a
 * TranscriptError.
 */
#include "core/TranscriptDecoding.h"

#include "core/TranscriptError.h"
#include "platform/Text.h"

#include <QByteArray>
#include <QChar>

#include <algorithm>
#include <cstring>

#include <string.h>

namespace transcriptDecoding {

namespace {

// Whole UTF-16 in that byte order into `out` (when given): the units, or -1 on an odd length or an unpaired
// surrogate.
qsizetype decodeUtf16Into(QByteArrayView bytes, bool bigEndian, char16_t* out) {
    if (bytes.size() % 2)
        return -1;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size() / 2;
    // Offset of the high byte within each pair. The little-endian bytes 3D D8 give p[1] << 8 |
    // p[0], which is 0xD83D.
    const int hi = bigEndian ? 0 : 1;
    bool wantLow = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = char16_t(p[2 * i + hi] << 8 | p[2 * i + 1 - hi]);
        // One test catches both faults: a low surrogate with no high one before it, and a high one
        // followed by anything else.
        if (wantLow != QChar::isLowSurrogate(u))
            return -1;
        wantLow = QChar::isHighSurrogate(u);
        if (out)
            out[i] = u;
    }
    // A high surrogate still waiting for its partner at the end is unpaired too.
    return wantLow ? -1 : n;
}

} // namespace

qsizetype decodeInto(QByteArrayView bytes, Encoding encoding, char16_t* out) {
    if (encoding == Encoding::utf8)
        return text::decodeUtf8Into(bytes, out);
    return decodeUtf16Into(bytes, encoding == Encoding::utf16BE, out);
}

// Looks only at the tail and does not validate; malformed bytes are left for the decoder to
// reject.
qsizetype wholeCharacters(QByteArrayView b, Encoding encoding) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.data());
    if (encoding != Encoding::utf8) {
        // Drops an odd last byte, then a high surrogate whose partner has not been read yet.
        qsizetype n = b.size() & ~qsizetype(1);
        if (n >= 2) {
            const int hi = encoding == Encoding::utf16BE ? 0 : 1;
            if (QChar::isHighSurrogate(char16_t(p[n - 2 + hi] << 8 | p[n - 1 - hi])))
                n -= 2;
        }
        return n;
    }
    // A UTF-8 character has at most four bytes, so an unfinished one has its lead among the last
    // three. For a tail of ED 95, k = 1 meets a continuation byte and k = 2 a lead of length 3; 3
    // > 2, so both bytes are held back.
    for (qsizetype k = 1; k <= 3 && k <= b.size(); ++k) {
        const unsigned c = p[b.size() - k];
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > k ? b.size() - k : b.size();
    }
    // Three continuation bytes at the end either complete a four-byte character or are malformed;
    // nothing is held back in either case.
    return b.size();
}

namespace {

// The units of `b` as char16_t, one per line end test.
char16_t unitAt(QByteArrayView b, qsizetype i, Encoding encoding) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.data());
    if (encoding == Encoding::utf16BE)
        return char16_t(p[i] << 8 | p[i + 1]);
    return char16_t(p[i + 1] << 8 | p[i]);
}

} // namespace

qsizetype afterLastLineEnd(QByteArrayView b, Encoding encoding, bool atEnd) {
    if (b.isEmpty())
        return 0;
    if (encoding == Encoding::utf8) {
        const auto* lf = static_cast<const char*>(::memrchr(b.data(), '\n', size_t(b.size())));
        qsizetype crEnd = b.size();
        // Leaves an undecided last CR out of the search, so an earlier line end can still be
        // found.
        if (!atEnd && crEnd > 0 && b[crEnd - 1] == '\r')
            --crEnd;
        const auto* cr = static_cast<const char*>(::memrchr(b.data(), '\r', size_t(crEnd)));
        const qsizetype afterLf = lf ? lf - b.data() + 1 : 0;
        const qsizetype afterCr = cr ? cr - b.data() + 1 : 0;
        // For CR LF the LF lies further on, so the larger offset falls after the pair and never
        // between its halves.
        return std::max(afterLf, afterCr);
    }
    for (qsizetype i = (b.size() & ~qsizetype(1)) - 2; i >= 0; i -= 2) {
        const char16_t u = unitAt(b, i, encoding);
        // A CR counts only when a whole unit follows it. With 5 bytes and a CR at 2, only half a
        // unit follows (4 < 4 fails); with 6 bytes the test is 4 < 5 and it counts.
        if (u == u'\n' || (u == u'\r' && (atEnd || i + 2 < b.size() - 1)))
            return i + 2;
    }
    return 0;
}

qsizetype afterFirstLineEnd(QByteArrayView b, Encoding encoding, bool atEnd) {
    if (b.isEmpty())
        return -1;
    const int unit = encoding == Encoding::utf8 ? 1 : 2;
    qsizetype i = 0;
    if (encoding == Encoding::utf8) {
        const auto* lf = static_cast<const char*>(std::memchr(b.data(), '\n', size_t(b.size())));
        const auto* cr = static_cast<const char*>(std::memchr(b.data(), '\r', size_t(b.size())));
        // With no CR before it, the first LF decides alone. Otherwise the CR comes first and what
        // follows it must be looked at.
        if (!cr || (lf && lf < cr))
            return lf ? lf - b.data() + 1 : -1;
        i = cr - b.data();
    } else {
        for (; i + 1 < b.size(); i += 2) {
            const char16_t u = unitAt(b, i, encoding);
            if (u == u'\n')
                return i + 2;
            if (u == u'\r')
                break;
        }
        if (i + 1 >= b.size())
            return -1;
    }
    // A CR: with its LF when one follows; alone when something else does or the file ends.
    if (i + unit + unit - 1 < b.size())
        return (encoding == Encoding::utf8 ? b[i + 1] == '\n' : unitAt(b, i + 2, encoding) == u'\n')
                   ? i + 2 * unit
                   : i + unit;
    // The CR is the last whole unit: "a\r" gives -1 while more may come, but 2 at the end of the
    // file.
    return atEnd ? i + unit : -1;
}

namespace {

// Hands `take` the bytes of the file from `from` up to `end`, after the bytes `pending` read before them: a
// read at a time, each cut where a character ends (the last takes what is left). Stops, and says so, when
// `take` declines.
template <class Take>
bool readInCharacters(const TranscriptFile& file, QByteArrayView pending, qint64 from, qint64 end,
                      Encoding encoding, Take&& take) {
    // A copy, because the buffer is resized and refilled while the caller's view must stay as it
    // is.
    QByteArray raw(pending.data(), pending.size());
    while (true) {
        const qsizetype kept = raw.size();
        // Zero when `from` is already at or past `end`; the pending bytes are then still handed
        // over once, as the last part.
        const qsizetype want =
            qsizetype(std::min<qint64>(TranscriptFile::chunkBytes, std::max<qint64>(0, end - from)));
        raw.resize(kept + want);
        const qsizetype got = file.read(from, raw.data() + kept, want);
        raw.resize(kept + got);
        from += got;
        // A short read means the file shrank, which ends the loop just as reaching `end` does.
        const bool atEnd = got < want || from >= end;
        // At the end an incomplete character is passed on too, so that strict decoding fails on it
        // instead of losing it silently.
        const qsizetype whole = atEnd ? raw.size() : wholeCharacters(raw, encoding);
        if (!take(QByteArrayView(raw.constData(), whole)))
            return false;
        // Keeps the cut-off character, at most three bytes, at the front for the next read.
        raw.remove(0, whole);
        if (atEnd)
            return true;
    }
}

} // namespace

void appendDecoded(QString& to, QByteArrayView bytes, Encoding encoding) {
    const qsizetype at = to.size();
    // No encoding here yields more units than bytes, so this is room enough; the length is set to
    // the real count after decoding.
    to.resize(at + bytes.size() + 16);
    const qsizetype units = decodeInto(bytes, encoding, reinterpret_cast<char16_t*>(to.data()) + at);
    if (units < 0)
        throw TranscriptError(TranscriptError::Kind::encoding);
    to.resize(at + units);
}

// Decodes without keeping any text, so memory use stays near one chunk however long the rest is.
// The first bad part ends the reading.
bool restDecodes(const TranscriptFile& file, QByteArrayView pending, qint64 offset, Encoding encoding) {
    return readInCharacters(file, pending, offset, file.size(), encoding, [&](QByteArrayView part) {
        return encoding == Encoding::utf8
                   ? text::isValidUtf8(part)
                   : decodeUtf16Into(part, encoding == Encoding::utf16BE, nullptr) >= 0;
    });
}

QString decodeRange(const TranscriptFile& file, qint64 from, qint64 bytes, Encoding encoding) {
    QString text;
    readInCharacters(file, {}, from, from + bytes, encoding, [&](QByteArrayView part) {
        appendDecoded(text, part, encoding);
        return true;
    });
    return text;
}

} // namespace transcriptDecoding
