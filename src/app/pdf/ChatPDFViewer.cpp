/*
 * Lays a PDF out as one scrolling column of pages and acts on clicks on its links. relayout turns
 * the renderer's page sizes into a list of tops and sizes; painting, page requests, hit testing
 * and page jumps read that list, so it must be rebuilt whenever the document or the view's size
 * changes. Loading, scrolling and resizing lead to requestVisible, which asks the renderer for the
 * pages in view, and a finished page comes back as a signal that repaints its rectangle. A click
 * passes from mouseReleaseEvent through linkAt to follow, which scrolls or hands the address to
 * open.
 */
#include "pdf/ChatPDFViewer.h"

#include "appmodel/Desktop.h"
#include "core/ChatExport.h"
#include "kit/controls/ProductAlert.h"
#include "kit/controls/WindowPlacement.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

namespace {

// The margin and the gap keep their size at any page scale, so relayout subtracts them before it
// works out how much room the pages have.
constexpr int margin = 12;
constexpr int gap = 12;

const QString alertText = QStringLiteral("첨부 파일을 열 수 없어요.");
const QString alertDetail = QStringLiteral("PDF 옆의 ‘파일’ 폴더에 첨부 파일이 있는지 확인해 주세요.");
const QString alertButton = QStringLiteral("확인");

void showAttachmentAlert(ChatPDFViewer* viewer) {
    QWidget* window = viewer->window();
    // A click is handled a turn later, so the window may have been hidden by now; then no alert
    // appears.
    if (!window || !window->isVisible())
        return;
    auto* box = new ProductAlert(alertText, alertButton, window);
    box->setObjectName(QLatin1String(ChatPDFViewer::alertName));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setMessage(alertDetail);
    centreOver(box, window);
    box->open();
}

} // namespace

ChatPDFViewer::ChatPDFViewer(QWidget* parent) : QAbstractScrollArea(parent), linkDesktop(&Desktop::system()) {
    setObjectName(QStringLiteral("chat-pdf-viewer"));
    setFrameShape(QFrame::NoFrame);
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // over a link.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Each start() during a resize restarts the 120 ms, so the timeout comes once the size has
    // settled.
    resizeRender.setSingleShot(true);
    resizeRender.setInterval(120);
    connect(&resizeRender, &QTimer::timeout, this, &ChatPDFViewer::requestVisible);
    connect(&renderer, &PdfRenderer::pageReady, this,
            [this](int page) { viewport()->update(pageRect(page)); });
    connect(&renderer, &PdfRenderer::loaded, this, [this] {
        verticalScrollBar()->setValue(0);
        relayout();
        // Setting an unchanged scroll value triggers no scrollContentsBy, so a document loaded at
        // the top needs its request and repaint made here.
        requestVisible();
        viewport()->update();
    });
}

void ChatPDFViewer::setPath(const QString& path) {
    if (!renderer.path().isEmpty() && renderer.path() == path)
        return;
    renderer.load(path);
    verticalScrollBar()->setValue(0);
    relayout();
    viewport()->update();
}

void ChatPDFViewer::relayout() {
    placed.clear();
    const int count = renderer.pageCount();
    double widest = 0;
    for (int i = 0; i < count; ++i)
        widest = std::max(widest, renderer.pageSize(i).width());
    // The widest page fills the width between the margins and the others keep their proportion to
    // it: a 624 pixel viewport and a widest page of 600 give 1.0, and a 300 wide page stays 300.
    // The lower bound keeps the scale positive in a viewport narrower than both margins.
    const double scale = widest > 0 ? std::max(0.05, double(viewport()->width() - 2 * margin) / widest) : 1.0;

    std::vector<QSizeF> sizes(static_cast<std::size_t>(count));
    double total = 0;
    for (int i = 0; i < count; ++i) {
        QSizeF size = renderer.pageSize(i) * scale;
        // Both sides shrink by the same factor, so a page 65536 high becomes 32768 high and half
        // as wide.
        if (size.height() > tallestPage)
            size *= tallestPage / size.height();
        sizes[std::size_t(i)] = size;
        total += size.height();
    }
    const double room = longestContent - double(count) * gap - 2.0 * margin;
    const double shrink = total > room ? room / total : 1.0;

    placed.reserve(std::size_t(count));
    int y = margin;
    for (const QSizeF& size : sizes) {
        // At least one pixel each way, because linkAt divides by the rectangle's width and height.
        const QSize whole(std::max(1, int(size.width() * shrink)), std::max(1, int(size.height() * shrink)));
        placed.push_back({y, whole});
        y += whole.height() + gap;
    }
    // The last gap is replaced by the bottom margin: two pages 100 high start at 12 and 124, y
    // ends at 236, and the content is 236 high.
    contentHeight = count ? y - gap + margin : 0;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, contentHeight - viewport()->height()));
}

QRect ChatPDFViewer::pageRect(int page) const {
    if (page < 0 || page >= int(placed.size()))
        return {};
    const Placed& at = placed[std::size_t(page)];
    const int x = (viewport()->width() - at.size.width()) / 2;
    return QRect(QPoint(x, at.top - verticalScrollBar()->value()), at.size);
}

QList<int> ChatPDFViewer::visiblePages() const {
    QList<int> pages;
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    // The first page whose bottom reaches the viewport, found by bisection: thousands of pages stay cheap.
    auto it = std::upper_bound(placed.begin(), placed.end(), top,
                               [](int y, const Placed& page) { return y < page.top; });
    // The search gives the first page starting below the scroll position, so the one before it may
    // still be in view. With tops 12 and 124 and a scroll value of 115 it steps back to page 0,
    // which ended at 112 and is dropped by the intersection test below. At value 0 the step back
    // is held at 0.
    int first = std::max(0, int(it - placed.begin()) - 1);
    for (int i = first; i < int(placed.size()) && placed[std::size_t(i)].top < bottom; ++i)
        if (pageRect(i).intersects(viewport()->rect()))
            pages.append(i);
    return pages;
}

void ChatPDFViewer::requestVisible() {
    const QList<int> visible = visiblePages();
    QSet<int> keep(visible.begin(), visible.end());
    renderer.keepOnly(keep);
    // The width is asked for in device pixels: 600 at a ratio of 2 requests 1200.
    for (int page : visible)
        renderer.request(page, int(placed[std::size_t(page)].size.width() * devicePixelRatioF()));
}

void ChatPDFViewer::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().color(QPalette::Dark));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int page : visiblePages()) {
        const QRect rect = pageRect(page);
        if (!rect.intersects(event->rect()))
            continue;
        // A page without an image yet shows as a blank sheet. An image of another width is
        // stretched into the rectangle, which covers the time until a resized page is rendered
        // again.
        painter.fillRect(rect, Qt::white);
        const QImage image = renderer.image(page);
        if (!image.isNull())
            painter.drawImage(QRectF(rect), image);
    }
}

void ChatPDFViewer::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Keeps the same place of the document in view while the scale changes.
    const double fraction =
        contentHeight > 0 ? double(verticalScrollBar()->value()) / double(contentHeight) : 0.0;
    relayout();
    verticalScrollBar()->setValue(int(fraction * contentHeight));
    // With nothing cached there is no image to stretch meanwhile, so the pages are requested at
    // once.
    if (renderer.cachedPages() == 0)
        requestVisible();
    else
        resizeRender.start();
}

void ChatPDFViewer::scrollContentsBy(int, int) {
    requestVisible();
    viewport()->update();
}

// The keypad flag is masked out so that Home and End on the keypad count as plain keys; with Shift
// or Alt they go to the base class.
void ChatPDFViewer::keyPressEvent(QKeyEvent* event) {
    // Home and End, with Ctrl or without, go to the first page's top and the last page's bottom. The layout
    // holds every page's place from the load, so the end of a long document is one step away, drawn or not.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool toEnd = event->key() == Qt::Key_End;
    if ((toEnd || event->key() == Qt::Key_Home) &&
        (modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier)) {
        verticalScrollBar()->triggerAction(toEnd ? QAbstractSlider::SliderToMaximum
                                                 : QAbstractSlider::SliderToMinimum);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

std::optional<PdfLink> ChatPDFViewer::linkAt(const QPoint& point) {
    for (int page : visiblePages()) {
        const QRect rect = pageRect(page);
        if (!rect.contains(point))
            continue;
        // Link areas are compared in fractions of the page, so they hold at any scale: x 312 on a
        // page starting at 12 and 600 wide is 0.5.
        const QPointF at((point.x() - rect.x()) / double(rect.width()),
                         (point.y() - rect.y()) / double(rect.height()));
        for (const PdfLink& link : renderer.links(page))
            if (link.area.contains(at))
                return link;
    }
    return std::nullopt;
}

void ChatPDFViewer::mouseMoveEvent(QMouseEvent* event) {
    viewport()->setCursor(linkAt(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QAbstractScrollArea::mouseMoveEvent(event);
}

void ChatPDFViewer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (const std::optional<PdfLink> link = linkAt(event->position().toPoint())) {
            // Handled on the next turn, after the click has been delivered; a closed window handles nothing.
            QPointer<ChatPDFViewer> self(this);
            const PdfLink clicked = *link;
            QTimer::singleShot(0, this, [self, clicked] {
                if (self)
                    self->follow(clicked);
            });
            return;
        }
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void ChatPDFViewer::follow(const PdfLink& link) {
    if (link.page) {
        // The index is checked against the layout of this moment, which may have changed since the
        // click. The scroll bar limits the value, so a page near the end may stop below the top of
        // the view.
        if (*link.page >= 0 && *link.page < int(placed.size()))
            verticalScrollBar()->setValue(placed[std::size_t(*link.page)].top - margin);
        return;
    }
    if (link.url)
        open(*link.url, this);
}

// Any execute bit decides at once, which also holds for a folder with search permission. Otherwise
// the type decides, and inherits() also accepts types derived from a listed one; "run.sh" without
// an execute bit is still caught by its extension.
bool ChatPDFViewer::isRunnable(const QString& path) {
    const QFileInfo info(path);
    if (info.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ExeUser))
        return true;
    static const QStringList runnable = {
        QStringLiteral("application/x-executable"),
        QStringLiteral("application/x-desktop"),
        QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-msi"),
        QStringLiteral("application/x-java-archive"),
        QStringLiteral("application/vnd.appimage"),
        QStringLiteral("application/x-python-bytecode"),
        QStringLiteral("text/x-python"),
        QStringLiteral("text/x-python3"),
        QStringLiteral("application/x-perl"),
        QStringLiteral("application/x-ruby"),
        QStringLiteral("text/javascript"),
        QStringLiteral("application/x-php"),
        QStringLiteral("text/x-tcl"),
    };
    const QMimeDatabase types;
    // By name and by content: a script renamed to ".txt" still starts with "#!".
    for (const QMimeType& type : {types.mimeTypeForFile(info, QMimeDatabase::MatchExtension),
                                  types.mimeTypeForFile(info, QMimeDatabase::MatchContent)})
        for (const QString& name : runnable)
            if (type.inherits(name))
                return true;
    return false;
}

void ChatPDFViewer::open(const QUrl& link, ChatPDFViewer* viewer) {
    if (!viewer)
        return;
    Desktop& desktop = *viewer->linkDesktop;
    if (!link.scheme().isEmpty()) {
        // Other schemes (file, a desktop's own handlers) could start a program; they are not followed.
        static const QStringList followed = {QStringLiteral("http"), QStringLiteral("https"),
                                             QStringLiteral("mailto")};
        if (followed.contains(link.scheme().toLower()))
            desktop.open(link);
        // A link with a scheme ends here, followed or not, and is never taken for an attachment
        // name.
        return;
    }
    const QString document = viewer->path();
    const std::optional<QString> file =
        document.isEmpty() ? std::nullopt : ChatExport::resolveAttachmentLink(link, document);
    if (file) {
        // Tested before opening, since opening a program could start it; the file is only
        // revealed.
        if (isRunnable(*file)) {
            desktop.reveal(*file);
            return;
        }
        if (desktop.open(QUrl::fromLocalFile(*file)))
            return;
    }
    // Reached when no document is set, the link resolves to no file, or the desktop reports that
    // opening failed.
    showAttachmentAlert(viewer);
}
