#pragma once

// Reads a written PDF back the way a viewer does (poppler): pages, text with positions, links, pixels.

#include <poppler/qt6/poppler-qt6.h>

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

namespace pdf {

struct Word {
    QString text;
    QRectF box; // in points, top-left origin
};

struct Link {
    QRectF rect; // in points
    QString uri; // as written in the PDF
};

class Reader {
public:
    explicit Reader(const QString& path) : document(Poppler::Document::load(path)) {}

    bool loaded() const { return document && !document->isLocked(); }
    int pageCount() const { return document->numPages(); }
    QString title() const { return document->info(QStringLiteral("Title")); }
    QString creator() const { return document->info(QStringLiteral("Creator")); }
    QSizeF pageSize(int page) const { return document->page(page)->pageSizeF(); }

    // The page's text as poppler extracts it (reading order, lines joined by line feeds).
    QString text(int page) const { return document->page(page)->text(QRectF()); }

    std::vector<Word> words(int page) const {
        std::vector<Word> out;
        for (const auto& box : document->page(page)->textList())
            out.push_back({box->text(), box->boundingBox()});
        return out;
    }

    // The words whose text is exactly `text`.
    std::vector<Word> find(int page, const QString& text) const {
        std::vector<Word> out;
        for (Word& word : words(page))
            if (word.text == text)
                out.push_back(std::move(word));
        return out;
    }

    std::vector<Link> links(int page) const {
        const QSizeF size = pageSize(page);
        std::vector<Link> out;
        for (const auto& link : document->page(page)->links()) {
            if (link->linkType() != Poppler::Link::Browse)
                continue;
            const QRectF area = link->linkArea().normalized();
            out.push_back({QRectF(area.x() * size.width(), area.y() * size.height(),
                                  area.width() * size.width(), area.height() * size.height()),
                           static_cast<const Poppler::LinkBrowse&>(*link).url()});
        }
        return out;
    }

    // The page at `scale` pixels per point.
    QImage render(int page, double scale = 1) const {
        document->setRenderHint(Poppler::Document::Antialiasing, false);
        return document->page(page)->renderToImage(72 * scale, 72 * scale);
    }

private:
    std::unique_ptr<Poppler::Document> document;
};

// The colour at a point of a page rendered at `scale` pixels per point, as 0xRRGGBB.
inline QRgb colorAt(const QImage& image, double x, double y, double scale = 1) {
    return image.pixel(int(x * scale), int(y * scale)) & 0xFFFFFF;
}

// The bounding box, in points, of the pixels for which `match` holds.
template <typename Match> QRectF extentOf(const QImage& image, Match match, double scale = 1) {
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (match(image.pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {};
    return QRectF(left / scale, top / scale, (right - left + 1) / scale, (bottom - top + 1) / scale);
}

} // namespace pdf
