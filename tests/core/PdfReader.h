#pragma once

// Reads a written PDF back the way a viewer does (poppler): pages, text with positions, links, pixels. Every
// file read is first checked the way a strict reader would (qpdf).

#include <poppler/qt6/poppler-qt6.h>
#include <qpdf/QPDF.hh>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRectF>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace pdf {

// What `qpdf --check` finds wrong with the file: empty when it reports neither an error nor a warning.
inline QString structureProblems(const QString& path) {
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    if (!qpdf.waitForFinished(120000))
        return QStringLiteral("qpdf did not run: ") + qpdf.errorString();
    const QString output =
        QString::fromUtf8(qpdf.readAllStandardOutput()) + QString::fromUtf8(qpdf.readAllStandardError());
    if (qpdf.exitStatus() != QProcess::NormalExit || qpdf.exitCode() != 0 ||
        output.contains(QStringLiteral("WARNING")))
        return output;
    return {};
}

// The images the file holds, not counting soft masks (the alpha of another image).
inline int imageCount(const QString& path) {
    QPDF document;
    document.processFile(QFile::encodeName(path).constData());
    std::set<QPDFObjGen> images;
    std::set<QPDFObjGen> masks;
    for (QPDFObjectHandle& object : document.getAllObjects()) {
        if (!object.isStream())
            continue;
        QPDFObjectHandle dictionary = object.getDict();
        if (!dictionary.getKey("/Subtype").isNameAndEquals("/Image"))
            continue;
        images.insert(object.getObjGen());
        if (dictionary.hasKey("/SMask"))
            masks.insert(dictionary.getKey("/SMask").getObjGen());
    }
    int count = 0;
    for (const QPDFObjGen& image : images)
        count += masks.count(image) ? 0 : 1;
    return count;
}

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
    explicit Reader(const QString& path) : document(Poppler::Document::load(path)) {
        if (const QString problems = structureProblems(path); !problems.isEmpty())
            ADD_FAILURE() << path.toStdString() << " is not a sound PDF:\n" << problems.toStdString();
    }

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
