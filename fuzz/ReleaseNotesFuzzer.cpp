// The scanner of hosted release-notes pages and the notes text: a page decodes strictly, its first blocks
// agree with the block pattern they stand for, and the text is short, trimmed and free of tags.
#include "FuzzSupport.h"

#include "platform/Text.h"
#include "updater/ReleaseNotesText.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// The block pattern, run by the expression engine: slow on long pages, so only short ones are compared.
QString blocksByPattern(const QString& html) {
    static const QRegularExpression block =
        text::icuRegex(QStringLiteral("(?is)<(h[1-6]|p|li|blockquote)\\b[^>]*>(.*?)</\\1>"));
    QStringList pieces;
    auto it = block.globalMatch(html);
    while (it.hasNext() && pieces.size() < upd::ReleaseNotesText::maxBlocks)
        pieces.append(it.next().captured(2));
    return pieces.join(QStringLiteral("\n\n"));
}

bool isAscii(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() > 0x7f)
            return false;
    return true;
}

bool isBlankOrLineEnd(char32_t c) {
    return text::isBlank(c) || text::isLineEnd(c);
}

void checkNotes(const std::optional<QString>& notes) {
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    if (!notes)
        return;
    const qsizetype length = text::graphemeCount(*notes);
    fuzz::require(length > 0 && length <= upd::ReleaseNotesText::maxCharacters);
    const QList<uint> points = notes->toUcs4();
    fuzz::require(!isBlankOrLineEnd(points.front()));
    // The cut to the longest length may end on a blank.
    fuzz::require(length == upd::ReleaseNotesText::maxCharacters || !isBlankOrLineEnd(points.back()));
    fuzz::require(!tag.match(*notes).hasMatch());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::optional<QString> page = text::decodeUtf8(fuzz::bytes(data, size));
    if (!page)
        return 0;
    const QString blocks = upd::ReleaseNotesText::firstBlocks(*page);
    fuzz::require(blocks.size() <= page->size() + 2 * upd::ReleaseNotesText::maxBlocks);
    // Outside ASCII, case folding and word characters may differ from the engine's on purpose.
    if (page->size() <= 2048 && isAscii(*page))
        fuzz::require(blocks == blocksByPattern(*page));
    checkNotes(upd::ReleaseNotesText::notesText(blocks));
    // A feed's description goes through the notes text directly.
    checkNotes(upd::ReleaseNotesText::notesText(*page));
    return 0;
}
