#include "appmodel/pdf/PdfRenderer.h"

#include <poppler/qt6/poppler-qt6.h>

#include <QMetaObject>
#include <QPointer>

#include <mutex>

// The document and the lock that serialises every call into it: poppler's document is not thread-safe.
struct PdfRenderer::Shared {
    std::mutex mutex;
    std::unique_ptr<Poppler::Document> document;
};

namespace {

bool shouldAbort(const QVariant& closure) {
    return reinterpret_cast<const std::atomic<bool>*>(closure.value<quintptr>())->load();
}

} // namespace

PdfRenderer::PdfRenderer(QObject* parent) : QObject(parent), shared(std::make_shared<Shared>()) {
    worker.setMaxThreadCount(1);
    setCacheLimit(64ll * 1024 * 1024);
}

PdfRenderer::~PdfRenderer() {
    for (const auto& job : std::as_const(pending))
        job->abort = true;
    worker.waitForDone();
}

bool PdfRenderer::isLoaded() const {
    std::lock_guard lock(shared->mutex);
    return shared->document != nullptr;
}

bool PdfRenderer::load(const QString& path) {
    for (const auto& job : std::as_const(pending))
        job->abort = true;
    pending.clear();
    cache.clear();
    pageLinks.clear();
    sizes.clear();
    documentPath = path;

    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (document && document->isLocked())
        document.reset();
    if (document) {
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
        document->setRenderHint(Poppler::Document::TextHinting);
        const int count = document->numPages();
        sizes.reserve(std::size_t(std::max(0, count)));
        for (int i = 0; i < count; ++i) {
            const std::unique_ptr<Poppler::Page> page = document->page(i);
            sizes.push_back(page ? page->pageSizeF() : QSizeF(420, 720));
        }
    }
    std::lock_guard lock(shared->mutex);
    shared->document = std::move(document);
    return shared->document != nullptr;
}

QImage PdfRenderer::image(int page) const {
    const Rendered* rendered = cache.object(page);
    return rendered ? rendered->image : QImage();
}

void PdfRenderer::request(int page, int pixelWidth) {
    if (page < 0 || page >= pageCount() || pixelWidth <= 0)
        return;
    if (const Rendered* rendered = cache.object(page); rendered && rendered->pixelWidth == pixelWidth)
        return;
    if (const auto it = pending.constFind(page); it != pending.cend()) {
        if ((*it)->pixelWidth == pixelWidth)
            return;
        (*it)->abort = true;
        ++dropped;
    }
    auto job = std::make_shared<Job>();
    job->page = page;
    job->pixelWidth = pixelWidth;
    pending.insert(page, job);
    ++started;

    const double resolution = 72.0 * pixelWidth / pageSize(page).width();
    QPointer<PdfRenderer> self(this);
    std::shared_ptr<Shared> doc = shared;
    worker.start([self, doc, job, resolution] {
        QImage image;
        if (!job->abort) {
            std::lock_guard lock(doc->mutex);
            if (doc->document) {
                if (const std::unique_ptr<Poppler::Page> page = doc->document->page(job->page))
                    image = page->renderToImage(resolution, resolution, -1, -1, -1, -1,
                                                Poppler::Page::Rotate0, nullptr, nullptr, shouldAbort,
                                                QVariant::fromValue(quintptr(&job->abort)));
            }
        }
        // The renderer waits for this pool before it goes, so it is still there to post to.
        QMetaObject::invokeMethod(
            self.data(),
            [self, job, image] {
                if (self)
                    self->finished(job, image);
            },
            Qt::QueuedConnection);
    });
}

void PdfRenderer::finished(const std::shared_ptr<Job>& job, const QImage& image) {
    const auto it = pending.constFind(job->page);
    const bool current = it != pending.cend() && *it == job;
    // A render that left the screen was counted when it was dropped.
    if (!current || job->abort)
        return;
    pending.remove(job->page);
    if (image.isNull())
        return;
    cache.insert(job->page, new Rendered{job->pixelWidth, image},
                 std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    emit pageReady(job->page);
}

void PdfRenderer::keepOnly(const QSet<int>& pages) {
    for (auto it = pending.begin(); it != pending.end();) {
        if (pages.contains(it.key())) {
            ++it;
            continue;
        }
        (*it)->abort = true;
        ++dropped;
        it = pending.erase(it);
    }
}

const QList<PdfLink>& PdfRenderer::links(int page) {
    if (const auto it = pageLinks.constFind(page); it != pageLinks.cend())
        return *it;
    QList<PdfLink> found;
    {
        std::lock_guard lock(shared->mutex);
        if (shared->document && page >= 0 && page < pageCount()) {
            if (const std::unique_ptr<Poppler::Page> p = shared->document->page(page)) {
                for (const std::unique_ptr<Poppler::Link>& link : p->links()) {
                    PdfLink entry;
                    entry.area = link->linkArea().normalized();
                    if (link->linkType() == Poppler::Link::Browse) {
                        entry.url = QUrl(static_cast<const Poppler::LinkBrowse&>(*link).url());
                    } else if (link->linkType() == Poppler::Link::Goto) {
                        const auto& target = static_cast<const Poppler::LinkGoto&>(*link);
                        if (!target.isExternal())
                            entry.page = target.destination().pageNumber() - 1;
                    }
                    if (entry.url || entry.page)
                        found.append(entry);
                }
            }
        }
    }
    return *pageLinks.insert(page, found);
}

void PdfRenderer::setCacheLimit(qint64 bytes) {
    cache.setMaxCost(qsizetype(std::max<qint64>(1, bytes / 1024)));
}
