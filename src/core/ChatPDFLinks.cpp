// Built as C++17: qpdf 11's headers do not compile as C++20 with clang 14 (the fuzz build).
#include "core/ChatPDFLinks.h"

#include <QFile>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <map>
#include <stdexcept>

namespace ChatPDFLinks {

namespace {

// qpdf's output into the caller's writer.
class SinkPipeline : public Pipeline {
public:
    explicit SinkPipeline(const std::function<bool(const char*, qint64)>& sink)
        : Pipeline("chat pdf", nullptr), sink(sink) {}
    // qpdf hands over its output in pieces. A false from the sink becomes an exception, which
    // stops QPDFWriter partway and leaves writeWithLinks, so bytes already passed on may be an
    // incomplete PDF.
    void write(unsigned char const* data, size_t length) override {
        if (!sink(reinterpret_cast<const char*>(data), qint64(length)))
            throw std::runtime_error("write failed");
    }
    // Nothing is buffered here and no pipeline follows, so there is nothing to flush; completing
    // the output is left to the sink's owner.
    void finish() override {}

private:
    // Held by reference: the function must outlive the pipeline, as it does within one
    // writeWithLinks call.
    const std::function<bool(const char*, qint64)>& sink;
};

} // namespace

void writeWithLinks(const QString& drawn, double pageHeight, const std::vector<PageLink>& links,
                    const std::function<bool(const char*, qint64)>& sink) {
    const double H = pageHeight;
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // qpdf reads objects from the file on demand, so it must stay unchanged until the write at the
    // end, and the sink must not write over it.
    pdf.processFile(QFile::encodeName(drawn).constData());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    std::map<int, QPDFObjectHandle> annotations;
    for (const PageLink& link : links) {
        // Page numbers count from 1, so a default PageLink with page 0 is dropped here, and the
        // index page - 1 below stays in range.
        if (link.page < 1 || std::size_t(link.page) > pages.size())
            continue;
        QPDFObjectHandle action = QPDFObjectHandle::newDictionary();
        action.replaceKey("/Type", QPDFObjectHandle::newName("/Action"));
        action.replaceKey("/S", QPDFObjectHandle::newName("/URI"));
        action.replaceKey("/URI", QPDFObjectHandle::newString(link.url.toEncoded().toStdString()));
        QPDFObjectHandle annotation = QPDFObjectHandle::newDictionary();
        annotation.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
        annotation.replaceKey("/Subtype", QPDFObjectHandle::newName("/Link"));
        // PDF space is bottom-up.
        const QRectF& r = link.rect;
        // Lower-left corner first, then upper-right: with H = 720, a rectangle from top 100 to
        // bottom 140 gets the y values 580 and 620.
        annotation.replaceKey(
            "/Rect",
            QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                QPDFObjectHandle::newReal(r.left(), 3), QPDFObjectHandle::newReal(H - r.bottom(), 3),
                QPDFObjectHandle::newReal(r.right(), 3), QPDFObjectHandle::newReal(H - r.top(), 3)}));
        // Without an explicit zero width, viewers draw a border one point wide around a link.
        QPDFObjectHandle noBorder = QPDFObjectHandle::newDictionary();
        noBorder.replaceKey("/W", QPDFObjectHandle::newInteger(0));
        annotation.replaceKey("/BS", noBorder);
        annotation.replaceKey("/Border", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                             QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                                             QPDFObjectHandle::newInteger(0)}));
        annotation.replaceKey("/F", QPDFObjectHandle::newInteger(4)); // printed
        annotation.replaceKey("/A", action);
        QPDFObjectHandle& list = annotations[link.page];
        // The map creates an uninitialized handle for a page's first link; later links of that
        // page join the same array.
        if (!list.isInitialized())
            list = QPDFObjectHandle::newArray();
        list.appendItem(pdf.makeIndirectObject(annotation));
    }
    // Replaces the page's whole annotation array; pages without links keep theirs.
    for (auto& [page, list] : annotations)
        pages[std::size_t(page - 1)].getObjectHandle().replaceKey("/Annots", list);

    SinkPipeline out(sink);
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&out);
    // Streams as cairo wrote them: photos and fonts are copied, not decoded and compressed again.
    writer.setDecodeLevel(qpdf_dl_none);
    // The file's ID comes from its content instead of the time and file name, so equal input gives
    // equal IDs.
    writer.setDeterministicID(true);
    writer.write();
}

} // namespace ChatPDFLinks
