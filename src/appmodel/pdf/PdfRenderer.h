#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// A link on a PDF page: its area, normalised to 0..1 of the page, and where it goes.
struct PdfLink {
    QRectF area;
    std::optional<QUrl> url; // an address as written in the PDF (still percent-encoded)
    std::optional<int> page; // a page of the same document, from 0
};

// One PDF document shown on screen. The document is opened, and its page sizes and links read, on a worker
// thread; once loaded they are plain data of the main thread, so laying out and hovering pages never wait for
// a render. Pages are rendered only when asked for, one at a time on the worker, and kept in a cache bounded
// by bytes, so memory follows what is on screen, not the page count. A render whose page left the screen is
// aborted and its image dropped. Only a regular file (or a link to one) is read: anything else fails the
// load. The worker's jobs hold what they use, so the renderer goes at once, whatever they are doing; its
// document stops giving bytes then, so a load or render under way ends soon after, and says nothing of the
// bytes it no longer got. Main thread only.
class PdfRenderer : public QObject {
    Q_OBJECT
public:
    explicit PdfRenderer(QObject* parent = nullptr);
    ~PdfRenderer() override;

    // Starts loading `path` on the worker and returns at once; `loaded` follows. Until then, and when the
    // file is no regular file or cannot be read as a PDF, the document has no pages.
    void load(const QString& path);
    QString path() const { return documentPath; }
    bool isLoading() const { return loading; }
    bool isLoaded() const { return document == Document::loaded; }
    int pageCount() const { return int(sizes.size()); }
    // The page's size in points.
    QSizeF pageSize(int page) const { return sizes.at(std::size_t(page)); }

    // The page's last rendered image, at whatever width it was rendered; null when there is none.
    QImage image(int page) const;
    // Asks for the page at `pixelWidth` unless it is cached or rendering at that width. A page whose image
    // would take more than half the cache is rendered at a lower resolution, to be drawn enlarged.
    void request(int page, int pixelWidth);
    // Aborts the renders of every page outside `pages`.
    void keepOnly(const QSet<int>& pages);
    // The page's links (none before the document is loaded).
    const QList<PdfLink>& links(int page) const;

    // Bytes the cache may hold (default 64 MB: some twenty pages of a window's width).
    void setCacheLimit(qint64 bytes);
    qint64 cachedBytes() const { return cache.totalCost() * 1024; }
    int cachedPages() const { return cache.size(); }
    // Renders started, and renders dropped because their page left the screen (for tests and benchmarks).
    int rendersStarted() const { return started; }
    int rendersDropped() const { return dropped; }
    int rendersPending() const { return int(pending.size()); }

    // Holds the document as a render does, until the lock goes: tests show with it that nothing on the main
    // thread waits for a render.
    std::unique_lock<std::mutex> holdDocument();

signals:
    // The document given to `load` was read (`ok`) or could not be.
    void loaded(bool ok);
    void pageReady(int page);

private:
    struct Shared;
    struct Contents;
    struct Lane;
    enum class Document { none, loaded, failed };
    struct Job {
        int page = 0;
        int pixelWidth = 0;
        std::atomic<bool> abort{false};
    };
    struct Rendered {
        int pixelWidth = 0;
        QImage image;
    };
    void finished(const std::shared_ptr<Job>& job, const QImage& image);
    void apply(const std::shared_ptr<Shared>& from, Contents contents);

    void close();

    std::shared_ptr<Shared> shared; // the current document's; each load makes a new one
    std::shared_ptr<Lane> lane;     // where the jobs run, one at a time
    bool loading = false;
    Document document = Document::none;
    QString documentPath;
    std::vector<QSizeF> sizes;
    std::vector<QList<PdfLink>> pageLinks;
    QCache<int, Rendered> cache;
    QHash<int, std::shared_ptr<Job>> pending;
    int started = 0;
    int dropped = 0;
};
