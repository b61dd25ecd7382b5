/*
 * Turns the bytes of an exported transcript into text, tells room events from ordinary messages,
 * and finds the title to show before a full parse. Full parsing is handed on: parse() gives the
 * whole text to an incremental reader and takes its finished result, and read() leaves the file to
 * TranscriptFileReader and reports exhausted memory as a file error. The text rules compare
 * canonically, so composed and decomposed Hangul match alike, with quick exact tests ahead of the
 * costlier composition. The only state kept between calls is the set of fixed notices.
 */
#include "core/ChatTranscript.h"

#include "core/ChatTranscriptPatterns.h"
#include "core/IncrementalTranscriptReader.h"
#include "core/TranscriptFileReader.h"
#include "core/TranscriptLines.h"
#include "platform/FileSystemError.h"
#include "platform/Text.h"

#include <QList>
#include <QSet>

#include <algorithm>
#include <new>
#include <stdexcept>

#include <cerrno>

namespace P = ChatTranscriptPatterns;
using transcriptLines::byteOrderMark;
using transcriptLines::mayBeSystemNotice;
using transcriptLines::roomTitle;

namespace {

// One more than previewLines, so when the split stops at its limit, its last piece is not among
// the lines examined.
constexpr qsizetype previewPieces = 25;
constexpr qsizetype previewLines = 24;

// Whole message texts that are room events whoever sends them.
const QSet<QString>& fixedSystemNotices() {
    // Built on the first call and kept. The texts are stored composed, so a lookup finds a
    // decomposed message only after composing it.
    static const QSet<QString> notices = [] {
        const QString texts[] = {
            QStringLiteral("팀 이름이 변경되었습니다."),
            QStringLiteral("일반채팅방으로 전환되었습니다."),
            QStringLiteral("관리자만 말하기 기능이 활성화되었습니다."),
            QStringLiteral("관리자만 말하기 기능이 해제되었습니다."),
            QStringLiteral("채팅방 관리자가 회원님을 내보냈습니다."),
            QStringLiteral("관리자가 메시지를 가렸습니다."),
            QStringLiteral("가려진 메시지입니다."),
            QStringLiteral("참여자들에 의해 메시지가 가려졌습니다."),
            QStringLiteral("메시지가 삭제되었습니다."),
            QStringLiteral("미디어 백업이 중단되었습니다."),
            QStringLiteral("미디어 백업이 재개됩니다."),
        };
        QSet<QString> set;
        for (const QString& t : texts)
            set.insert(text::nfc(t));
        return set;
    }();
    return notices;
}

// An upper bound for the composed notices, in UTF-16 units. The longest has 22, or 48 when its
// syllables are decomposed, which still fits the doubled bound in isSystemNotice(). A longer
// notice added above must keep within both.
constexpr qsizetype longestFixedNotice = 32;

// After the sender's own name and "님이 ", these whole rests are room events.
const QString senderNoticePrefixTail = QStringLiteral("님이 ");
const QString senderNoticeRests[] = {
    QStringLiteral("방장이 되어 팀채팅을 시작했어요!"),
    QStringLiteral("나갔습니다."),
    QStringLiteral("들어왔습니다."),
};
const QString invitedEnding = QStringLiteral("님을 초대했습니다.");

bool containsLineEnd(QStringView s) {
    for (QChar c : s)
        if (text::isLineEnd(c.unicode()))
            return true;
    return false;
}

// `s` with its first `prefix` characters removed, where `s` begins with `prefix` canonically.
QString dropPrefix(const QString& s, const QString& prefix) {
    // An exact match keeps the rest as written. Otherwise both strings are composed first, since
    // their written lengths may differ, and the rest comes back composed.
    if (s.startsWith(prefix))
        return s.mid(prefix.size());
    return text::nfc(s).mid(text::nfc(prefix).size());
}

QStringView trimByteOrderMarks(QStringView s) {
    while (!s.isEmpty() && s.front() == byteOrderMark)
        s = s.mid(1);
    while (!s.isEmpty() && s.back() == byteOrderMark)
        s.chop(1);
    return s;
}

QStringView trimBlanksAndMarks(QStringView s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    const auto trimmable = [](QChar c) { return c == byteOrderMark || text::isBlank(c.unicode()); };
    while (b < e && trimmable(s[b]))
        ++b;
    // Stops at b, so a line of nothing but blanks and marks gives an empty view.
    while (e > b && trimmable(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

} // namespace

// Returns the participant's own spelling, which may differ from `name` in its composition.
std::optional<QString> ChatTranscript::matchingParticipant(const QString& name) const {
    for (const QString& p : participants)
        if (text::same(p, name))
            return p;
    return std::nullopt;
}

bool ChatTranscript::isSystemNotice(const QString& message, const QString& name) {
    if (!mayBeSystemNotice(message))
        return false;
    const char16_t last = message.back().unicode();
    // Every fixed notice ends in a full stop, so the last character and the length rule out most
    // texts before any hashing. Composition is tried only for text that might change under it.
    if (message.size() <= longestFixedNotice * 2 && last == u'.' &&
        (fixedSystemNotices().contains(message) ||
         (!text::isSurelyComposed(message) && fixedSystemNotices().contains(text::nfc(message)))))
        return true;
    if (P::roomEventNotice(message))
        return true;
    // The sender's own events begin with the sender's name and "님이 ".
    const QStringView view(message);
    QString rest;
    if (view.startsWith(name) && view.mid(name.size()).startsWith(senderNoticePrefixTail)) {
        const qsizetype cut = name.size() + senderNoticePrefixTail.size();
        // A combining mark right after the prefix would belong to its final space, so the prefix
        // would not end on a whole character.
        if (!text::isGraphemeBoundary(message, cut))
            return false;
        rest = message.mid(cut);
    } else {
        // Only text that composition changes can begin with the prefix in another form.
        if (text::isSurelyComposed(view.left(name.size() * 4 + 32)) && text::isSurelyComposed(name))
            return false;
        const QString prefix = name + senderNoticePrefixTail;
        if (!text::hasPrefix(message, prefix))
            return false;
        rest = dropPrefix(message, prefix);
    }
    // The whole rest must match: a sender who writes more after "나갔습니다." has sent an ordinary
    // message.
    for (const QString& r : senderNoticeRests)
        if (text::same(rest, r))
            return true;
    if (!text::hasSuffix(rest, invitedEnding))
        return false;
    if (containsLineEnd(rest))
        return false;
    // The ending is 10 units when composed, so "A님을 초대했습니다." (11 units) leaves "A". If nothing but
    // blanks is left, nobody was invited and the text stays a message.
    const QString invited = text::nfc(rest).chopped(text::nfc(invitedEnding).size());
    return !text::trimBlanks(QStringView(invited)).isEmpty();
}

ChatTranscript ChatTranscript::parse(const QString& input, const QString& fallbackTitle) {
    IncrementalTranscriptReader reader(fallbackTitle);
    reader.feed(input, true, true);
    return reader.finish();
}

std::optional<QString> ChatTranscript::decode(QByteArrayView data, bool isPrefix) {
    const auto* b = reinterpret_cast<const unsigned char*>(data.data());
    const bool le = data.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE;
    const bool be = data.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF;
    if (le || be) {
        if (!isPrefix)
            return text::decodeUtf16(data, be);
        // A prefix may stop halfway through a two-byte unit: of 7 bytes, 6 are decoded.
        const QByteArrayView even = data.first(data.size() - data.size() % 2);
        if (auto t = text::decodeUtf16(even, be))
            return t;
        if (even.size() < 2)
            return std::nullopt;
        // The cut may also have parted a surrogate pair, so a second try leaves out the last whole
        // unit: 4 bytes of those 6.
        return text::decodeUtf16(even.first(even.size() - 2), be);
    }
    if (isPrefix)
        return text::decodeUtf8Lenient(data);
    return text::decodeUtf8(data);
}

std::optional<QString> ChatTranscript::previewTitle(const QString& input, const QString& fallback) {
    const QList<QStringView> pieces = text::splitLines(input, previewPieces);
    if (P::csvHeader(trimByteOrderMarks(pieces.front())))
        return fallback;
    const qsizetype count = std::min<qsizetype>(pieces.size(), previewLines);
    // The first line recognised decides. A title wins if it comes before any message or date line;
    // after one of those, a later title is not looked for.
    for (qsizetype i = 0; i < count; ++i) {
        const QStringView line = trimBlanksAndMarks(pieces[i]);
        if (auto t = roomTitle(line))
            return t;
        if (P::brackets(line) || P::datedMessage(line))
            return fallback;
    }
    return std::nullopt;
}

ChatTranscript ChatTranscript::read(const QString& path, const std::optional<QString>& title) {
    try {
        return TranscriptFileReader(path, title).read();
    } catch (const TranscriptError&) {
        // These two handlers stand ahead of the standard ones so that both error types reach the
        // caller unchanged.
        throw;
    } catch (const FileSystemError&) {
        throw;
    } catch (const std::bad_alloc&) {
        // A file too large for the memory left is a failure to read it, like any other.
        throw FileSystemError::fromErrno(QStringLiteral("read"), path, ENOMEM);
    } catch (const std::length_error&) {
        // The entry writer throws this when a text's length does not fit 32 bits or the block
        // numbers run out, so it is reported as memory running out too.
        throw FileSystemError::fromErrno(QStringLiteral("read"), path, ENOMEM);
    }
}
