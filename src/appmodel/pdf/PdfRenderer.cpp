#include "appmodel/pdf/PdfRenderer.h"

#include "platform/PoolTask.h"
#include "platform/ThreadCheck.h"
#include "platform/WorkerPools.h"

#include <poppler/qt6/poppler-qt6.h>

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QIODevice>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The PDF file as poppler reads it: a regular file that gives no more bytes once its document is closed, so
// that a load of a huge file, or a render, stops soon after the renderer went. Poppler reads a kilobyte at a
// time, often the same ones again: they come from a block read ahead.
class PdfFile final : public QIODevice {
public:
    PdfFile(int fd, qint64 length, const std::atomic<bool>& closed)
        : fd(fd), length(length), closed(closed) {}
    ~PdfFile() override { ::close(fd); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return length; }

protected:
    qint64 readData(char* data, qint64 most) override {
        if (closed)
            return -1;
        const qint64 at = pos();
        if (at < blockStart || at >= blockStart + blockLength) {
            blockStart = at & ~qint64(blockSize - 1);
            blockLength = 0;
            ssize_t n;
            while ((n = ::pread(fd, block.get(), blockSize, off_t(blockStart))) < 0)
                if (errno != EINTR)
                    return -1;
            blockLength = n;
            if (at >= blockStart + blockLength)
                return 0;
        }
        const qint64 n = std::min(most, blockStart + blockLength - at);
        std::memcpy(data, block.get() + (at - blockStart), std::size_t(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    static constexpr std::size_t blockSize = 64 * 1024;
    int fd;
    qint64 length;
    const std::atomic<bool>& closed;
    std::unique_ptr<char[]> block = std::make_unique<char[]>(blockSize);
    qint64 blockStart = 0;
    qint64 blockLength = 0;
};

// Opens `path` when it is a regular file or a link to one. A pipe, a device or a folder is refused before it
// is opened (opening or reading one can wait for ever) and again after, in case it was swapped in meanwhile.
std::unique_ptr<PdfFile> openRegularFile(const QString& path, const std::atomic<bool>& closed) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<PdfFile>(fd, qint64(st.st_size), closed);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return nullptr;
    return file;
}

// The document whose bytes the calling worker reads now: its flag of being let go.
thread_local const std::atomic<bool>* reading = nullptr;

// Marks what the calling worker reads while it lives.
class Reading {
public:
    explicit Reading(const std::atomic<bool>& closed) : previous(std::exchange(reading, &closed)) {}
    ~Reading() { reading = previous; }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

private:
    const std::atomic<bool>* previous;
};

// Poppler reports what it cannot read in a document. A document the renderer let go gives no more bytes,
// which poppler takes for a broken file ("Couldn't find trailer dictionary" and the like, by the thousand
// for a long one): those reports are dropped. Every other one goes where poppler sends it by default.
void report(const QString& message, const QVariant&) {
    if (reading && reading->load())
        return;
    qDebug() << message;
}

// Set once, before the first document is read: poppler keeps the function in a plain global.
void quietenCutOffReads() {
    static std::once_flag once;
    std::call_once(once, [] { Poppler::setDebugErrorFunction(report, QVariant()); });
}

// Hands `apply` to the main thread. The application object outlives every job: the program waits for the
// worker pools (or ends without running anything more) before it goes.
void toMainThread(std::function<void()> apply) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    static threadCheck::Site posting;
    const threadCheck::Giving giving(posting);
    QMetaObject::invokeMethod(
        application,
        [apply = std::move(apply)] {
            threadCheck::taken(posting);
            apply();
        },
        Qt::QueuedConnection);
}

} // namespace

// The document, the file it reads and the lock that serialises every call into them: poppler's document is
// not thread-safe. `closed` is set when the renderer lets the document go.
struct PdfRenderer::Shared {
    std::mutex mutex;
    std::atomic<bool> closed{false};
    std::unique_ptr<PdfFile> file;
    std::unique_ptr<Poppler::Document> document; // declared after the file, so it goes first
};

// What a load reads on the worker and hands to the main thread.
struct PdfRenderer::Contents {
    bool ok = false;
    std::vector<QSizeF> sizes;
    std::vector<QList<PdfLink>> links;
};

// The renderer's worker: its jobs run one after another on the documents' pool. The running job holds
// the lane, not the renderer, so a renderer that goes drops the jobs not yet started and never waits for the
// one that runs.
struct PdfRenderer::Lane : std::enable_shared_from_this<Lane> {
    std::mutex mutex;
    std::deque<std::function<void()>> queued;
    bool running = false;

    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex);
            queued.push_back(std::move(job));
            if (running)
                return;
            running = true;
        }
        startOnPool(workerPools::documents(), [lane = shared_from_this()] { lane->drain(); });
    }
    void drain() {
        while (true) {
            std::function<void()> job;
            {
                std::lock_guard lock(mutex);
                if (queued.empty()) {
                    running = false;
                    return;
                }
                job = std::move(queued.front());
                queued.pop_front();
            }
            job();
        }
    }
    void dropQueued() {
        std::deque<std::function<void()>> dropped;
        std::lock_guard lock(mutex);
        dropped.swap(queued);
    }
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

PdfRenderer::PdfRenderer(QObject* parent)
    : QObject(parent), shared(std::make_shared<Shared>()), lane(std::make_shared<Lane>()) {
    quietenCutOffReads();
    setCacheLimit(64ll * 1024 * 1024);
}

PdfRenderer::~PdfRenderer() {
    close();
    lane->dropQueued();
}

// Lets the current document go: renders under way abort, and a load under way reads no more.
void PdfRenderer::close() {
    shared->closed = true;
    for (const auto& job : std::as_const(pending))
        job->abort = true;
    pending.clear();
}

void PdfRenderer::load(const QString& path) {
    close();
    cache.clear();
    pageLinks.clear();
    sizes.clear();
    document = Document::none;
    documentPath = path;

    // A new document of its own: renders of the old one finish (or abort) on theirs.
    shared = std::make_shared<Shared>();
    loading = true;
    QPointer<PdfRenderer> self(this);
    lane->post([self, target = shared, path] {
        if (target->closed)
            return;
        // First, so that it covers the document's end here too.
        const Reading read(target->closed);
        Contents contents;
        std::unique_ptr<PdfFile> file = openRegularFile(path, target->closed);
        std::unique_ptr<Poppler::Document> opened = file ? Poppler::Document::load(file.get()) : nullptr;
        if (opened && opened->isLocked())
            opened.reset();
        if (opened) {
            opened->setRenderHint(Poppler::Document::Antialiasing);
            opened->setRenderHint(Poppler::Document::TextAntialiasing);
            opened->setRenderHint(Poppler::Document::TextHinting);
            const int count = std::max(0, opened->numPages());
            contents.sizes.reserve(std::size_t(count));
            contents.links.reserve(std::size_t(count));
            for (int i = 0; i < count && !target->closed; ++i) {
                const std::unique_ptr<Poppler::Page> page = opened->page(i);
                contents.sizes.push_back(page ? page->pageSizeF() : QSizeF(420, 720));
                contents.links.push_back(page ? linksOf(*page) : QList<PdfLink>());
            }
            contents.ok = true;
        }
        if (target->closed)
            return;
        {
            std::lock_guard lock(target->mutex);
            target->file = std::move(file);
            target->document = std::move(opened);
        }
        toMainThread([self, target, contents = std::move(contents)]() mutable {
            if (self)
                self->apply(target, std::move(contents));
        });
    });
}

void PdfRenderer::apply(const std::shared_ptr<Shared>& from, Contents contents) {
    // A later load replaced this one.
    if (from != shared)
        return;
    loading = false;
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
    lane->post([self, doc = shared, job, resolution] {
        QImage image;
        if (!job->abort) {
            const Reading read(doc->closed);
            std::lock_guard lock(doc->mutex);
            if (doc->document) {
                if (const std::unique_ptr<Poppler::Page> page = doc->document->page(job->page))
                    image = page->renderToImage(resolution, resolution, -1, -1, -1, -1,
                                                Poppler::Page::Rotate0, nullptr, nullptr, shouldAbort,
                                                QVariant::fromValue(quintptr(&job->abort)));
            }
        }
        if (job->abort)
            return;
        toMainThread([self, job, image] {
            if (self)
                self->finished(job, image);
        });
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
