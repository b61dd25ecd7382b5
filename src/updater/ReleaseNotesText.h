#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The text of release notes: a feed's description or a hosted notes page made into short plain text. Needs
// nothing but Qt Core and the platform layer.
namespace upd::ReleaseNotesText {

constexpr int maxBlocks = 24;
constexpr int maxCharacters = 1800;

// Release notes as short plain text: break tags become line feeds, other tags go, "&amp;" and "&nbsp;" are
// decoded, and the result is trimmed and cut to 1800 characters; none when nothing is left.
std::optional<QString> notesText(const QString& html);
// The text of the first blocks (headings, paragraphs, list items, quotations) of a page, in document order,
// at most 24 of them, joined by blank lines. Runs in time linear in the page.
QString firstBlocks(QStringView html);

} // namespace upd::ReleaseNotesText
