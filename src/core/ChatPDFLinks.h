#pragma once

#include <QRectF>
#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

// The chat PDF's link annotations, written in a second pass over the file cairo drew.
namespace ChatPDFLinks {

// A link annotation of one page: its rectangle in top-down page coordinates and the link.
struct PageLink {
    int page = 0; // from 1
    QRectF rect;
    QUrl url;
};

// Writes the PDF at `drawn` again through `write`, with `links` as plain link annotations. cairo's own
// links write a structure tree that points at an object the file never holds. Throws std::exception
// when the file cannot be read or `write` returns false.
void writeWithLinks(const QString& drawn, double pageHeight, const std::vector<PageLink>& links,
                    const std::function<bool(const char*, qint64)>& write);

} // namespace ChatPDFLinks
