#include "appmodel/pdf/PdfRenderer.h"

#include <poppler/qt6/poppler-qt6.h>

#include <QMetaObject>
#include <QPointer>

#include <cmath>
#include <mutex>

// The document and the lock that serialises every call into it: poppler's document is not thread-safe.
struct PdfRenderer::Shared {
    std::mutex mutex;
    std::unique_ptr<Poppler::Document> document;
};

// What a load reads on the worker and hands to the main thread.
struct PdfRenderer::Contents {
    bool ok = false;
    std::vector<QSizeF> sizes;
    std::vector<QList<PdfLink>> links;
};

namespace {

bool shouldAbort(const QVariant& closure) {
    return reinterpret_cast<const std::atomic<bool>*>(closure.value<quintptr>())->load();
}

QList<PdfLink> linksOf(const Poppler::Page& page) {
    QList<PdfLink> found;
    for (const std::unique_ptr<Poppler::Link>& link : page.links()) {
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
    return found;
}

} // namespace

PdfRenderer::PdfRenderer(QObject* parent) : QObject(parent), shared(std::make_shared<Shared>()) {
    worker.setMaxThreadCount(1);
    setCacheLimit(64ll * 1024 * 1024);
}

PdfRenderer::~PdfRenderer() {
    if (loading)
        *loading = true;
    for (const auto& job : std::as_const(pending))
        job->abort = true;
    worker.waitForDone();
}

void PdfRenderer::load(const QString& path) {
    if (loading)
        *loading = true;
    for (const auto& job : std::as_const(pending))
        job->abort = true;
    pending.clear();
    cache.clear();
    pageLinks.clear();
    sizes.clear();
    document = Document::none;
    documentPath = path;

    // A new document of its own: renders of the old one finish (or abort) on theirs.
    shared = std::make_shared<Shared>();
    loading = std::make_shared<std::atomic<bool>>(false);
    QPointer<PdfRenderer> self(this);
    worker.start([self, target = shared, abort = loading, path] {
        Contents contents;
        std::unique_ptr<Poppler::Document> opened = Poppler::Document::load(path);
        if (opened && opened->isLocked())
            opened.reset();
        if (opened) {
            opened->setRenderHint(Poppler::Document::Antialiasing);
            opened->setRenderHint(Poppler::Document::TextAntialiasing);
            opened->setRenderHint(Poppler::Document::TextHinting);
            const int count = std::max(0, opened->numPages());
            contents.sizes.reserve(std::size_t(count));
            contents.links.reserve(std::size_t(count));
            for (int i = 0; i < count && !*abort; ++i) {
                const std::unique_ptr<Poppler::Page> page = opened->page(i);
                contents.sizes.push_back(page ? page->pageSizeF() : QSizeF(420, 720));
                contents.links.push_back(page ? linksOf(*page) : QList<PdfLink>());
            }
            contents.ok = !*abort;
        }
        if (*abort)
            return;
        {
            std::lock_guard lock(target->mutex);
            target->document = std::move(opened);
        }
        // The renderer waits for this pool before it goes, so it is still there to post to.
        QMetaObject::invokeMethod(
            self.data(),
            [self, target, contents = std::move(contents)]() mutable {
                if (self)
                    self->apply(target, std::move(contents));
            },
            Qt::QueuedConnection);
    });
}

void PdfRenderer::apply(const std::shared_ptr<Shared>& from, Contents contents) {
    // A later load replaced this one.
    if (from != shared)
        return;
    loading.reset();
    sizes = std::move(contents.sizes);
    pageLinks = std::move(contents.links);
    document = contents.ok ? Document::loaded : Document::failed;
    emit loaded(contents.ok);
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

    const QSizeF points = pageSize(page);
    double resolution = 72.0 * pixelWidth / points.width();
    // A very tall (or wide) page would make an image beyond any cache: fewer pixels, drawn enlarged.
    const double pixels = points.width() * points.height() * resolution * resolution / (72.0 * 72.0);
    const double most = double(cache.maxCost()) * 1024 / 2 / 4;
    if (pixels > most)
        resolution *= std::sqrt(most / pixels);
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

const QList<PdfLink>& PdfRenderer::links(int page) const {
    static const QList<PdfLink> none;
    if (page < 0 || page >= int(pageLinks.size()))
        return none;
    return pageLinks[std::size_t(page)];
}

std::unique_lock<std::mutex> PdfRenderer::holdDocument() {
    return std::unique_lock(shared->mutex);
}

void PdfRenderer::setCacheLimit(qint64 bytes) {
    cache.setMaxCost(qsizetype(std::max<qint64>(1, bytes / 1024)));
}
