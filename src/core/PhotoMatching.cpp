/*
 * Pairs attachment messages with downloaded files in stages that share one MatchTable, keyed by
 * entry index. references() picks the messages that take part and nameIndex() groups the
 * candidates; then names, the download order and last the times add entries. That order matters:
 * the download order needs photos placed by name as its anchors, and the two later stages pass
 * over messages and files already taken. Where the evidence is ambiguous a stage adds no entry,
 * which leaves the message to a later stage or unmatched.
 */
#include "core/PhotoMatching.h"

#include "platform/Fsx.h"
#include "platform/Text.h"

#include <QFileInfo>
#include <QPair>
#include <QSet>

#include <algorithm>

namespace {

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

// The file name without its last extension ("a.b.jpg" gives "a.b"; ".jpg" has none).
QString stemOf(const QString& path) {
    const QString name = fileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// The photo-file test goes by the extension alone, so its answer is kept per extension: the type
// database is slow enough to dominate matching thousands of photos otherwise.
bool isPhoto(const QString& path) {
    const QString name = fileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return fsx::isPhotoFileName(name);
    // One table per thread, so no lock is needed. Keys are case-sensitive: "JPG" and "jpg" get an
    // entry each.
    thread_local QHash<QString, bool> byExtension;
    const QString extension = name.mid(dot + 1);
    const auto known = byExtension.constFind(extension);
    if (known != byExtension.constEnd())
        return *known;
    // The fixed base name keeps the rest of this file's name out of an answer that is reused for
    // other files.
    const bool photo = fsx::isPhotoFileName(QStringLiteral("photo.") + extension);
    byExtension.insert(extension, photo);
    return photo;
}

// Every file some message already holds.
QSet<QString> matchedFiles(const PhotoMatching::MatchTable& matches) {
    QSet<QString> used;
    for (const QStringList& files : matches)
        for (const QString& file : files)
            used.insert(file);
    return used;
}

bool contains(const QString& haystack, const char16_t* word) {
    return haystack.contains(QString::fromUtf16(word));
}

} // namespace

// ---- PhotoTime ----

QList<qint64> PhotoTime::numbers(const QString& s) {
    QList<qint64> out;
    QString piece;
    // A run that parseInt() rejects leaves no gap: the numbers after it move up one place and
    // make() sees a shorter list.
    auto flush = [&] {
        if (piece.isEmpty())
            return;
        if (const std::optional<qint64> n = text::parseInt(piece))
            out.append(*n);
        piece.clear();
    };
    for (qsizetype i = 0; i < s.size();) {
        // Walk code points, so digits outside the BMP count like any other number character.
        qsizetype width = 1;
        char32_t c = s[i].unicode();
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s[i], s[i + 1]);
            width = 2;
        }
        if (QChar::isNumber(c))
            piece.append(s.mid(i, width));
        else
            flush();
        i += width;
    }
    // A run that reaches the end of the string has no separator behind it to flush it.
    flush();
    return out;
}

// Checks the ranges, brings the hour to 0 to 23 and packs the parts into one number. 2024, 3, 5,
// 3, 7 with "오후" gives hour 15 and 202403051507. The day is only held to 1 to 31, whatever the
// month.
std::optional<PhotoTime> PhotoTime::make(const QList<qint64>& parts, const QString& twelveHour) {
    if (parts.size() != 5 && parts.size() != 6)
        return std::nullopt;
    const qint64 year = parts[0], month = parts[1], day = parts[2], minute = parts[4];
    qint64 hour = parts[3];
    if (month < 1 || month > 12 || day < 1 || day > 31 || minute < 0 || minute > 59)
        return std::nullopt;
    std::optional<int> second;
    if (parts.size() == 6) {
        if (parts[5] < 0 || parts[5] > 59)
            return std::nullopt;
        second = int(parts[5]);
    }
    const bool pm = contains(twelveHour, u"PM");
    if (contains(twelveHour, u"오후")) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // 12 in the afternoon is noon and stays 12, while 3 becomes 15.
        if (hour != 12)
            hour += 12;
    } else if (contains(twelveHour, u"오전") || contains(twelveHour, u"AM")) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        if (hour == 12)
            hour = 0;
        // With both AM and PM in the text the result is that of PM alone: 12 goes to 0 and back to
        // 12, and 3 becomes 15.
        if (pm)
            hour += 12;
    } else if (pm) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        if (hour != 12)
            hour += 12;
    } else if (hour < 0 || hour > 23) {
        return std::nullopt;
    }
    // The year is not checked against a calendar, but a year too large for the number is no time.
    qint64 value = 0;
    // The factor leaves two decimal digits each for month, day, hour and minute, so equal numbers
    // mean equal times. Those four add at most 12312359, so only the year can make the sum
    // overflow.
    if (__builtin_mul_overflow(year, qint64(100000000), &value) ||
        __builtin_add_overflow(value, month * 1000000 + day * 10000 + hour * 100 + minute, &value))
        return std::nullopt;
    return PhotoTime{value, second};
}

// references() tests the whole text against this before calling numbers(), which skips separators
// and would find numbers in text that is no time.
const QRegularExpression& PhotoTime::messagePattern() {
    static const QRegularExpression pattern = text::icuRegex(
        QStringLiteral(
            R"(^\d{4}-\d{1,2}-\d{1,2} (?:(?:오전|오후|AM|PM)\s*)?\d{1,2}:\d{2}(?::\d{2})?(?:\s*(?:AM|PM))?$)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The optional tail admits a trailing number such as "-1", "_1" or " (1)". numbers() returns it as
// a seventh value, which matchPhotos() cuts off.
const QRegularExpression& PhotoTime::filePattern() {
    static const QRegularExpression pattern = text::icuRegex(
        QStringLiteral(R"(^KakaoTalk_Photo_\d{4}-\d{2}-\d{2}-\d{2}-\d{2}-\d{2}(?:[-_ ]\d+| \(\d+\))?$)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// ---- Matching ----

namespace PhotoMatching {

NameIndex nameIndex(const QStringList& candidates) {
    NameIndex index;
    index.reserve(candidates.size());
    // Files that share a key are collected, not overwritten, so that a lookup can see the name is
    // ambiguous and refuse it.
    for (const QString& file : candidates)
        index[text::fileNameKey(fileName(file))].append(file);
    return index;
}

std::vector<Reference> references(const ChatTranscript& transcript, bool includePhotos, bool includeFiles,
                                  bool matchPhotoTimes) {
    std::vector<Reference> refs;
    for (std::size_t i = 0; i < transcript.entries.size(); ++i) {
        if (!transcript.entries.isMessage(i))
            continue;
        const ChatTranscript::Entry entry = transcript.entries[i];
        const auto* message = std::get_if<ChatTranscript::Message>(&entry);
        std::optional<ChatAttachment> attachment = ChatAttachment::recognize(message->text);
        if (!attachment)
            continue;
        std::optional<PhotoTime> time;
        // A `continue` in here moves the entry loop on, so stickers and kinds not asked for never
        // become references and do not count as unmatched.
        switch (attachment->symbol) {
        case ChatAttachment::Symbol::image:
            if (!includePhotos)
                continue;
            // The pattern ignores case but make() does not: without toUpper(), "3:04 pm" would
            // pass the pattern and be read as 03:04.
            if (matchPhotoTimes && message->attachmentTime &&
                PhotoTime::messagePattern().match(*message->attachmentTime).hasMatch())
                time = PhotoTime::make(PhotoTime::numbers(*message->attachmentTime),
                                       message->attachmentTime->toUpper());
            break;
        case ChatAttachment::Symbol::document:
        case ChatAttachment::Symbol::video:
        case ChatAttachment::Symbol::audio:
            if (!includeFiles)
                continue;
            break;
        case ChatAttachment::Symbol::sticker:
            continue;
        }
        refs.push_back(Reference{int(i), std::move(*attachment), time});
    }
    return refs;
}

// Files are not reserved here: two messages that name the same file both get it.
// matchOrderedPhotos() then does not use such a file as an anchor, because it stands at two
// positions.
void matchNamedFiles(const std::vector<Reference>& refs, const NameIndex& byName, MatchTable& matches) {
    for (const Reference& ref : refs) {
        if (!ref.attachment.detail)
            continue;
        const auto group = byName.constFind(text::fileNameKey(*ref.attachment.detail));
        // A name that two files answer to (say "A.jpg" and "a.jpg") tells nothing.
        if (group == byName.constEnd() || group->size() != 1)
            continue;
        const QString& file = group->first();
        // An image message that names some other kind of file gets no entry; the other message
        // kinds take the file without this test.
        if (ref.attachment.symbol == ChatAttachment::Symbol::image && !isPhoto(file))
            continue;
        matches.insert(ref.index, QStringList{file});
    }
}

// Fills the gap between two anchors when the run has exactly as many photos there as the unnamed
// messages ask for. Take a run, oldest first, of A, x, y, z, B and messages for A, two photos, one
// photo, B: betweenCount is 3 and wanted reaches 3, so the first message gets x and y and the
// second gets z.
void matchOrderedPhotos(const PhotoDownloadOrder& order, const NameIndex& byName,
                        const std::vector<Reference>& refs, MatchTable& matches) {
    std::vector<const Reference*> photoRefs;
    for (const Reference& ref : refs)
        if (ref.attachment.symbol == ChatAttachment::Symbol::image)
            photoRefs.push_back(&ref);

    // Photos already placed by name anchor the runs: file to the message positions that hold it.
    QHash<QString, QList<qsizetype>> anchors;
    for (qsizetype pos = 0; pos < qsizetype(photoRefs.size()); ++pos) {
        const Reference& ref = *photoRefs[pos];
        // An anchor ties one slot of a run to one message position, so the message must name its
        // file and stand for a single photo.
        if (!ref.attachment.detail || ref.attachment.imageCount() != 1)
            continue;
        const auto entry = matches.constFind(ref.index);
        if (entry != matches.constEnd() && !entry->isEmpty())
            anchors[entry->first()].append(pos);
    }
    // A gap needs a different anchor on each side.
    if (anchors.size() < 2)
        return;

    // Grows with each filled gap, so a photo placed from one run is not handed out again from
    // another.
    QSet<QString> used = matchedFiles(matches);

    struct Pair {
        qsizetype file;
        qsizetype message;
    };
    for (const QStringList& run : order.newestFirstRuns) {
        // Oldest first; a name that does not lead to exactly one photo leaves its slot empty.
        QStringList slotFiles;
        slotFiles.reserve(run.size());
        for (auto it = run.crbegin(); it != run.crend(); ++it) {
            const auto group = byName.constFind(text::fileNameKey(*it));
            const bool one = group != byName.constEnd() && group->size() == 1 && isPhoto(group->first());
            // The empty string holds the slot, so betweenCount still counts the missing photo; a
            // gap that contains such a slot is refused below.
            slotFiles.append(one ? group->first() : QString());
        }

        std::vector<Pair> pairs;
        for (qsizetype slot = 0; slot < slotFiles.size(); ++slot) {
            if (slotFiles[slot].isEmpty())
                continue;
            const auto anchor = anchors.constFind(slotFiles[slot]);
            if (anchor != anchors.constEnd() && anchor->size() == 1)
                pairs.push_back(Pair{slot, anchor->first()});
        }
        // The pairs are in slot order, so their message positions must rise strictly too. A single
        // step back drops the whole run, since nothing tells which anchor is wrong.
        const bool inOrder = std::adjacent_find(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
                                 return b.message <= a.message;
                             }) == pairs.end();
        if (!inOrder)
            continue; // the run contradicts the transcript

        for (std::size_t k = 0; k + 1 < pairs.size(); ++k) {
            const Pair a = pairs[k];
            const Pair b = pairs[k + 1];
            if (b.message - a.message < 2)
                continue;
            bool open = true;
            qint64 wanted = 0;
            const qsizetype betweenCount = b.file - a.file - 1;
            for (qsizetype pos = a.message + 1; pos < b.message && open; ++pos) {
                const Reference& ref = *photoRefs[pos];
                const qint64 count = ref.attachment.imageCount();
                // Comparing with what is left of betweenCount, before adding, keeps wanted from
                // ever passing it, however large a message's count is.
                open = !ref.attachment.detail && !matches.contains(ref.index) && count >= 1 &&
                       count <= betweenCount - wanted;
                wanted += open ? count : 0;
            }
            // Too few wanted is refused as well: with four photos in the gap and three asked for,
            // it is unknown which one is left over.
            if (!open || wanted != betweenCount)
                continue;
            QStringList between;
            for (qsizetype slot = a.file + 1; slot < b.file && open; ++slot) {
                open = !slotFiles[slot].isEmpty() && !used.contains(slotFiles[slot]);
                between.append(slotFiles[slot]);
            }
            if (!open)
                continue;
            // The table changes only after all checks, so a gap is filled whole or not at all. The
            // counts add up to between.size(), so each mid() returns a full share.
            qsizetype next = 0;
            for (qsizetype pos = a.message + 1; pos < b.message; ++pos) {
                const Reference& ref = *photoRefs[pos];
                const qsizetype count = qsizetype(ref.attachment.imageCount());
                matches.insert(ref.index, between.mid(next, count));
                next += count;
            }
            for (const QString& file : std::as_const(between))
                used.insert(file);
        }
    }
}

void matchPhotos(const QStringList& files, const std::vector<Reference>& refs, MatchTable& matches) {
    // Not updated below: the rule of exactly one claim per photo already keeps a file from going
    // to two messages.
    const QSet<QString> used = matchedFiles(matches);

    struct Timed {
        QString file;
        PhotoTime time;
    };
    std::vector<Timed> timed;
    for (const QString& file : files) {
        if (used.contains(file) || !isPhoto(file))
            continue;
        const QString stem = stemOf(file);
        if (!PhotoTime::filePattern().match(stem).hasMatch())
            continue;
        // Only the first six numbers are the time. A name with the right shape but an impossible
        // time, such as hour 25, is no candidate here, yet can still be listed as unmatched.
        if (const std::optional<PhotoTime> time =
                PhotoTime::make(PhotoTime::numbers(stem).mid(0, 6), QString()))
            timed.push_back(Timed{file, *time});
    }

    // Candidates by minute, and by minute and second, each in file order.
    QHash<qint64, QList<qsizetype>> byMinute;
    QHash<QPair<qint64, int>, QList<qsizetype>> bySecond;
    for (qsizetype i = 0; i < qsizetype(timed.size()); ++i) {
        byMinute[timed[i].time.minute].append(i);
        if (timed[i].time.second)
            bySecond[qMakePair(timed[i].time.minute, *timed[i].time.second)].append(i);
    }

    // The messages that look for photos; each claims every candidate of its minute (and second).
    std::vector<const Reference*> seeking;
    QHash<qint64, int> minuteClaims;
    QHash<QPair<qint64, int>, int> secondClaims;
    for (const Reference& ref : refs) {
        // Messages that already have files make no claim, so they cannot block the ones still
        // seeking.
        if (ref.attachment.symbol != ChatAttachment::Symbol::image || ref.attachment.detail || !ref.time ||
            matches.contains(ref.index) || !byMinute.contains(ref.time->minute))
            continue;
        seeking.push_back(&ref);
        if (ref.time->second)
            ++secondClaims[qMakePair(ref.time->minute, *ref.time->second)];
        else
            ++minuteClaims[ref.time->minute];
    }
    // Adds the claims on the photo's whole minute to those on its exact second. With one message
    // for 15:07 and one for 15:07:09, a photo of 15:07:09 has 1 + 1 = 2 claims, and neither
    // message gets it.
    auto claims = [&](const Timed& t) {
        int n = minuteClaims.value(t.time.minute);
        if (t.time.second)
            n += secondClaims.value(qMakePair(t.time.minute, *t.time.second));
        return n;
    };

    for (const Reference* ref : seeking) {
        // A message with a second never falls back to its minute: when no photo has that second,
        // value() gives an empty list and the message is skipped.
        const QList<qsizetype> group = ref->time->second
                                           ? bySecond.value(qMakePair(ref->time->minute, *ref->time->second))
                                           : byMinute.value(ref->time->minute);
        // The number must agree exactly; three photos in the minute do not serve a message for
        // two.
        if (group.isEmpty() || qint64(group.size()) != ref->attachment.imageCount())
            continue;
        // Another photo message of that minute wants one of these too: nobody gets it.
        if (std::any_of(group.cbegin(), group.cend(), [&](qsizetype i) { return claims(timed[i]) != 1; }))
            continue;
        QStringList chosen;
        for (qsizetype i : group)
            chosen.append(timed[i].file);
        std::sort(chosen.begin(), chosen.end(), [](const QString& a, const QString& b) {
            return text::codePointLess(fileName(a), fileName(b));
        });
        matches.insert(ref->index, chosen);
    }
}

Outcome match(const ChatTranscript& transcript, bool includePhotos, bool includeFiles, bool matchPhotoTimes,
              const QStringList& candidates, const std::optional<PhotoDownloadOrder>& order) {
    // matchPhotoTimes is needed here as well as below: it makes the references carry the times
    // that matchPhotos() seeks by.
    const std::vector<Reference> refs = references(transcript, includePhotos, includeFiles, matchPhotoTimes);
    const NameIndex byName = nameIndex(candidates);
    MatchTable matches;
    matchNamedFiles(refs, byName, matches);
    if (includePhotos && order)
        matchOrderedPhotos(*order, byName, refs, matches);
    if (includePhotos && matchPhotoTimes)
        matchPhotos(candidates, refs, matches);

    Outcome outcome;
    QSet<QString> placed;
    for (const Reference& ref : refs) {
        const auto entry = matches.constFind(ref.index);
        if (entry == matches.constEnd())
            continue;
        if (ref.attachment.symbol == ChatAttachment::Symbol::image) {
            outcome.photos.insert(ref.index, *entry);
        } else if (!entry->isEmpty()) {
            outcome.fileLinks.insert(ref.index, entry->first());
        }
        // Files of every message kind count as placed, so a photo that a document message names is
        // not listed among the unmatched photos.
        for (const QString& file : *entry)
            placed.insert(file);
    }
    if (includePhotos)
        for (const QString& file : candidates)
            if (!placed.contains(file) && isPhoto(file))
                outcome.unmatchedPhotos.append(file);
    // Each key in the table is the index of one reference, so the difference counts those without
    // an entry: 10 references and 7 entries give 3.
    outcome.unmatchedCount = int(refs.size()) - int(matches.size());
    return outcome;
}

} // namespace PhotoMatching
