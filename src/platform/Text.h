#pragma once

#include <QByteArrayView>
#include <QCollator>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The one place for the string rules the application relies on: canonical equality, the two orders,
// search folding, white space, line ends, user-perceived characters, ICU-like patterns and decoding.
// Names are never compared with QString == nor sorted with QString::compare; go through here.
namespace text {

// ---- Canonical equality (Unicode canonical equivalence, no case folding, no trimming) ----

// The canonical composition (NFC) of `s`: the key for equality, hashing and prefix tests.
QString nfc(const QString& s);
// True when `a` and `b` are canonically equivalent ("홍" composed equals "홍" decomposed).
bool same(const QString& a, const QString& b);
// True when `s` begins with `prefix` under canonical equivalence, ending on a character boundary of `s`.
bool hasPrefix(const QString& s, const QString& prefix);
// True when `s` ends with `suffix` under canonical equivalence, starting on a character boundary of `s`.
bool hasSuffix(const QString& s, const QString& suffix);
// A fast test that `s` is its own NFC (only characters composition never touches); false proves nothing.
bool isSurelyComposed(QStringView s);
// The comparison key of a file name: NFC, then lower case.
QString fileNameKey(const QString& name);

// ---- Plain code-point order ----

// Compares the NFC forms by Unicode scalar value (not UTF-16 unit): <0, 0 or >0.
int codePointCompare(const QString& a, const QString& b);
// True when `a` orders before `b` by code point (after NFC).
bool codePointLess(const QString& a, const QString& b);

// ---- Localized standard order (the file browser's order) ----

// A fresh collator of the system locale (ko_KR when that is C/POSIX), numeric, case-insensitive.
// QCollator is not thread-safe: keep one per thread.
QCollator collator();
// The localized standard order with ties broken by code point, so the order is total.
bool standardLess(const QString& a, const QString& b);
// Sorts in place by `standardLess`, computing one collation key per string.
void sortStandard(QStringList& list);

// ---- Search folding and containment ----

// Search form: diacritics (non-spacing marks) removed, simple case folding, NFC. Hangul survives.
QString fold(const QString& s);
// True when folded `haystack` contains folded `query` (an empty query is contained everywhere).
bool foldedContains(const QString& haystack, const QString& query);

// ---- White space and line ends ----

// Blank within a line: category Zs and TAB (not line ends).
bool isBlank(char32_t c);
// The line-end characters: LF, CR, VT, FF, U+0085, U+2028, U+2029.
bool isLineEnd(char32_t c);
// `s` without blanks (`isBlank`) at both ends; line ends are kept.
QString trimBlanks(const QString& s);
QStringView trimBlanks(QStringView s);
// Splits at every line end (CR LF counts once). At most `maxPieces` pieces when positive; the last
// piece then holds the rest of the text. Empty lines are kept; an empty text gives one empty piece.
QList<QStringView> splitLines(QStringView s, qsizetype maxPieces = -1);

// ---- User-perceived characters (extended grapheme clusters) ----

// The positions where clusters start, plus `s.size()` at the end (so n clusters give n + 1 values).
QList<qsizetype> graphemeBoundaries(const QString& s);
// Whether `pos` (0..size) lies on a cluster boundary of `s`.
bool isGraphemeBoundary(const QString& s, qsizetype pos);
// The number of clusters in `s`.
qsizetype graphemeCount(const QString& s);
// The first `count` clusters of `s`.
QString leftGraphemes(const QString& s, qsizetype count);
// The longest prefix of whole clusters whose UTF-8 encoding takes at most `maxBytes` bytes.
QString leftUtf8Bytes(const QString& s, qsizetype maxBytes);
// True for code points that continue the cluster before them (Extend, ZWJ, SpacingMark): a fast stand-in
// for cluster walking where only "does the next code point glue on" matters.
bool continuesCluster(char32_t c);
// True for code points that join the character after them (Grapheme_Cluster_Break Prepend, e.g. U+0600).
bool isPrepend(char32_t c);

// ---- Regular expressions with ICU semantics ----

// `pattern` compiled for ICU-like behaviour: "(*ANY)" line ends and Unicode \d, \s, \w.
// Keep the result in a function-local static so it is compiled once.
QRegularExpression icuRegex(const QString& pattern,
                            QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption);

// ---- Decoding ----

// Strict UTF-8: nothing on an invalid, overlong, surrogate or truncated sequence. One leading BOM is dropped.
std::optional<QString> decodeUtf8(QByteArrayView bytes);
// Whether `bytes` is well-formed UTF-8 (what `decodeUtf8` accepts).
bool isValidUtf8(QByteArrayView bytes);
// Strict UTF-8 into `out`, which holds at least `bytes.size()` units; a BOM is kept as U+FEFF. The units
// written, or -1 on ill-formed input.
qsizetype decodeUtf8Into(QByteArrayView bytes, char16_t* out);
// Lenient UTF-8: each maximal ill-formed subpart (a cut-off character included) becomes one U+FFFD. One
// leading BOM is dropped.
QString decodeUtf8Lenient(QByteArrayView bytes);
// True when `bytes` is whole UTF-16 in that byte order: even length, every surrogate paired.
bool isValidUtf16(QByteArrayView bytes, bool bigEndian);
// Validated UTF-16 in that byte order: nothing on an odd length or an unpaired surrogate.
// One initial U+FEFF is dropped by the decoder.
std::optional<QString> decodeUtf16(QByteArrayView bytes, bool bigEndian);

// ---- Numbers and categories ----

// A whole number written plainly: an optional "+" or "-" then ASCII digits only; nothing on anything else
// or on overflow.
std::optional<qint64> parseInt(QStringView s);
// General category Cc (controls: TAB, LF, CR…) or Cf (format: ZWJ, U+FEFF, tags…).
bool isControlOrFormat(char32_t c);
// Whether any code point of `s` is Cc or Cf.
bool containsControlOrFormat(QStringView s);

// ---- Direction ----

// `s` to be set into a sentence: one with right-to-left text or direction marks is wrapped in a first-strong
// isolate, so that it cannot turn the rest of the sentence around; any other is returned as it is.
QString isolated(const QString& s);

} // namespace text
