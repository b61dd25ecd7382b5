/*
 * Trims by code point, so a character stored as two surrogates is tested whole.
 */
#include "appmodel/TrimmedName.h"

#include "platform/Text.h"

namespace {
bool isSpace(char32_t c) {
    return text::isBlank(c) || text::isLineEnd(c) || QChar::isSpace(c);
}
} // namespace

QString trimmedName(const QString& text) {
    const QList<uint> codes = text.toUcs4();
    qsizetype begin = 0;
    qsizetype end = codes.size();
    while (begin < end && isSpace(codes[begin]))
        ++begin;
    // For all-blank text `begin` has already reached `end`, so this stops at once and the result
    // is empty.
    while (end > begin && isSpace(codes[end - 1]))
        --end;
    if (begin == 0 && end == codes.size())
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codes.constData() + begin), end - begin);
}
