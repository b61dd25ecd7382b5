#include "core/TranscriptFileReader.h"

#include "core/TranscriptFilename.h"
#include "core/TranscriptLines.h"
#include "platform/Fsx.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstring>

using namespace transcriptDecoding;
using transcriptLines::byteOrderMark;
using transcriptLines::trimLine;

namespace {

QString fallbackTitle(const QString& path, const std::optional<QString>& title) {
    if (title)
        return *title;
    const QString fileName = path.section(QLatin1Char('/'), -1);
    const QString stem = fsx::deletingPathExtension(fileName);
    const auto parsed = TranscriptFilename::fromStem(stem);
    return parsed ? parsed->title : stem;
}

// Whether a line that begins with `start` (a read's worth of it) can be nothing but a notice or the title:
// it starts no message, day divider, save date or comma-separated header. Told from its first character
// that is not a space or a tab, which must be one of the plain ASCII ones that start none of them.
bool onlyNoticeOrTitle(QStringView start) {
    qsizetype i = 0;
    while (i < start.size() && (start[i] == u' ' || start[i] == u'\t'))
        ++i;
    if (i == start.size())
        return false;
    const char16_t u = start[i].unicode();
    return u < 0x80 && !(u >= u'0' && u <= u'9') && u != u'[' && u != u'-' && u != u'=' && u != u'"' &&
           u != u'D' && u != u'd';
}

// The last character of `s` that is neither blank nor a byte-order mark, or `before` when there is none.
char16_t lastMark(QStringView s, char16_t before) {
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        const char16_t u = s[i].unicode();
        if (u != byteOrderMark && !(u < 0x80 ? u == u' ' || u == u'\t' : text::isBlank(u)))
            return u;
    }
    return before;
}

[[noreturn]] void fail() {
    throw TranscriptError(TranscriptError::Kind::encoding);
}

} // namespace

TranscriptFileReader::TranscriptFileReader(const QString& path, const std::optional<QString>& title)
    : file(path), reader(fallbackTitle(path, title)) {
    reader.loader = [this](qint64 from, qint64 bytes) { return reread(from, bytes); };
}

QString TranscriptFileReader::reread(qint64 from, qint64 bytes) const {
    QString text = decodeRange(file, from, bytes, encoding);
    const QStringView trimmed = trimLine(text);
    const qsizetype start = trimmed.data() - text.constData();
    text.truncate(start + trimmed.size());
    text.remove(0, start); // moves the start, copies nothing
    return text;
}

void TranscriptFileReader::consume(qsizetype n) {
    if (n == 0)
        return;
    std::memmove(rawBytes.data(), rawBytes.data() + n, size_t(rawSize - n));
    rawSize -= n;
}

void TranscriptFileReader::feed(QStringView piece, bool last, QString* owner, QByteArrayView after) {
    try {
        reader.feed(piece, first, last, owner);
    } catch (const TranscriptError&) {
        // Text that does not decode is the first failure of a file, wherever it lies.
        if (!last && !restDecodes(file, after, offset, encoding))
            fail();
        throw;
    }
    first = false;
}

TranscriptFileReader::LongLine TranscriptFileReader::continueLongLine(bool atEnd) {
    const qsizetype end = afterFirstLineEnd(raw(), encoding, atEnd);
    const qsizetype taken = end >= 0 ? end : atEnd ? rawSize : wholeCharacters(raw(), encoding);
    qsizetype lineEndUnits = 0;
    if (skimming) {
        buffer.resize(0);
        appendDecoded(buffer, raw().first(taken), encoding);
        QStringView part(buffer);
        if (end >= 0) {
            if (part.endsWith(u'\n'))
                part.chop(1), ++lineEndUnits;
            if (part.endsWith(u'\r'))
                part.chop(1), ++lineEndUnits;
        }
        skimMark = lastMark(part, skimMark);
    } else {
        appendDecoded(longLine, raw().first(taken), encoding);
    }
    consume(taken);
    if (end < 0 && !atEnd)
        return LongLine::continues;
    inLongLine = false;
    const bool last = atEnd && rawSize == 0;
    if (!skimming) {
        QString piece = std::move(longLine);
        feed(piece, last, &piece, raw());
    } else {
        skimming = false;
        const qint64 after = offset - rawSize; // just after the line and its end
        const qint64 lineEnd = after - lineEndUnits * (encoding == Encoding::utf8 ? 1 : 2);
        // A title line ends in "t" or "화" (or its vowel, decomposed): that one line is read again and kept.
        if (reader.inHeader(skimFirst) && (skimMark == u't' || skimMark == u'화' || skimMark == 0x116A)) {
            QString piece = decodeRange(file, skimStart, after - skimStart, encoding);
            feed(piece, last, &piece, raw());
        } else {
            reader.deferNotice(skimFirst, skimStart, lineEnd - skimStart);
            first = false;
        }
    }
    return last ? LongLine::endedFile : LongLine::ended;
}

void TranscriptFileReader::startLongLine() {
    inLongLine = true;
    const qsizetype whole = wholeCharacters(raw(), encoding);
    appendDecoded(longLine, raw().first(whole), encoding);
    consume(whole);
    if (reader.holdsNotices(first) && onlyNoticeOrTitle(longLine)) {
        skimming = true;
        skimFirst = first;
        skimStart = offset - rawSize - whole;
        skimMark = lastMark(longLine, 0);
        longLine = QString();
    }
}

ChatTranscript TranscriptFileReader::read() {
    const qint64 size = file.size();
    while (true) {
        const qsizetype want = qsizetype(std::min<qint64>(TranscriptFile::chunkBytes, size - offset));
        if (qsizetype(rawBytes.size()) < rawSize + want)
            rawBytes.resize(size_t(rawSize + want));
        const qsizetype got = file.read(offset, rawBytes.data() + rawSize, want);
        const bool atStart = offset == 0;
        rawSize += got;
        offset += got;
        const bool atEnd = got < want || offset >= size;
        if (atStart && rawSize >= 2) {
            const auto* b = reinterpret_cast<const unsigned char*>(rawBytes.data());
            if (b[0] == 0xFF && b[1] == 0xFE)
                encoding = Encoding::utf16LE;
            else if (b[0] == 0xFE && b[1] == 0xFF)
                encoding = Encoding::utf16BE;
        }

        if (inLongLine) {
            const LongLine state = continueLongLine(atEnd);
            if (state == LongLine::continues)
                continue;
            if (state == LongLine::endedFile)
                break;
        }

        const qsizetype cut = atEnd ? rawSize : afterLastLineEnd(raw(), encoding, false);
        if (cut == 0 && !atEnd) {
            startLongLine();
            continue;
        }
        if (buffer.size() < cut + 16)
            buffer.resize(cut + 16);
        const qsizetype units =
            decodeInto(raw().first(cut), encoding, reinterpret_cast<char16_t*>(buffer.data()));
        if (units < 0)
            fail();
        feed(QStringView(buffer.constData(), units), atEnd, nullptr, raw().sliced(cut));
        consume(cut);
        if (atEnd)
            break;
    }
    return reader.finish();
}
