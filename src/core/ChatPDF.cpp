#include "core/ChatPDF.h"

#include "core/ChatAttachment.h"
#include "core/ChatPDFLinks.h"
#include "core/ChatPDFText.h"
#include "core/PhotoThumbnail.h"
#include "core/TranscriptError.h"
#include "platform/FileSystemError.h"
#include "platform/PoolTask.h"
#include "platform/Text.h"
#include "platform/WorkerPools.h"

#include <QRectF>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThreadPool>

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <unistd.h>

namespace ChatPDF {

namespace {

namespace Palette {
constexpr Color paper = Color::hex(0xE8F0F5);
constexpr Color white = Color::hex(0xFFFFFF);
constexpr Color ink = Color::hex(0x192F41);
constexpr Color muted = Color::hex(0x4A6579);
constexpr Color link = Color::hex(0x245F89);
constexpr Color line = Color::hex(0xCAD9E3);
constexpr Color date = Color::hex(0xD7E4ED);
constexpr Color avatar = Color::hex(0xC8DBE9);
constexpr Color mine = Color::hex(0xFFE28B);
constexpr Color mineLine = Color::hex(0xE9C971);
constexpr Color iconBackground = Color::hex(0xEDF3F7);
constexpr Color mineIconBackground = Color::hex(0xF5D16F);
} // namespace Palette

constexpr double W = pageWidth;
constexpr double H = pageHeight;
constexpr double contentLimit = H - 46;
constexpr double contentTop = 76;
constexpr double bubblePadding = 10;
constexpr double bubbleWidth = 258;
constexpr double incomingX = 67;
constexpr double outerMargin = 24;
constexpr double nameRow = 17;

bool passesLimit(double y) {
    return y > contentLimit;
}

void setColor(cairo_t* cr, Color c) {
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

void fillRect(cairo_t* cr, double x, double y, double w, double h, Color c) {
    setColor(cr, c);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    r = std::min({r, w / 2, h / 2});
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void ellipse(cairo_t* cr, double x, double y, double w, double h) {
    cairo_save(cr);
    cairo_translate(cr, x + w / 2, y + h / 2);
    cairo_scale(cr, w / 2, h / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    cairo_restore(cr);
}

void fillAndStroke(cairo_t* cr, Color fill, Color stroke, double width) {
    setColor(cr, fill);
    cairo_fill_preserve(cr);
    setColor(cr, stroke);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

// Decodes the photos ahead of the drawing, which takes them strictly in order, on the user-initiated pool
// that the export itself runs on. Each photo's result comes back through a slot of its own, under a plain
// mutex, so the hand-over is one the thread check sees. Waiting is safe however many exports fill the pool: a
// photo the drawing needs whose decode has not started is taken back and decoded by the drawing itself, and a
// decode under way waits for nothing (Qt's image functions, which spread large images over the global pool,
// work alone on a thread of that very pool).
class ThumbnailQueue {
public:
    explicit ThumbnailQueue(QStringList drawingOrder) : paths(std::move(drawingOrder)) {
        window = qsizetype(std::max(2, workerPools::userInitiated()->maxThreadCount())) * 2;
    }
    ~ThumbnailQueue() {
        // A drawing that ends early drops the decodes not started; those under way are waited for.
        for (const std::shared_ptr<Slot>& slot : pending) {
            std::unique_lock lock(slot->lock);
            if (slot->state == Slot::queued)
                slot->state = Slot::taken;
            else
                slot->ready.wait(lock, [&] { return slot->state != Slot::decoding; });
        }
    }
    ThumbnailQueue(const ThumbnailQueue&) = delete;
    ThumbnailQueue& operator=(const ThumbnailQueue&) = delete;

    // The thumbnail of the next photo in drawing order (nothing when it cannot be read).
    std::optional<PhotoThumbnail> next() {
        while (scheduled < paths.size() && qsizetype(pending.size()) < window)
            schedule();
        if (pending.empty())
            return std::nullopt;
        const std::shared_ptr<Slot> slot = std::move(pending.front());
        pending.pop_front();
        // Keep the pool busy while the page draws this one.
        if (scheduled < paths.size())
            schedule();
        std::unique_lock lock(slot->lock);
        if (slot->state == Slot::queued) {
            slot->state = Slot::taken;
            lock.unlock();
            return PhotoThumbnail::load(slot->path);
        }
        slot->ready.wait(lock, [&] { return slot->state == Slot::done; });
        return std::move(slot->thumbnail);
    }

private:
    struct Slot {
        enum State { queued, decoding, done, taken };
        explicit Slot(QString path) : path(std::move(path)) {}
        const QString path;
        std::mutex lock;
        std::condition_variable ready;
        State state = queued;
        std::optional<PhotoThumbnail> thumbnail;
    };

    void schedule() {
        auto slot = std::make_shared<Slot>(paths[scheduled++]);
        pending.push_back(slot);
        startOnPool(workerPools::userInitiated(), [slot] {
            {
                const std::lock_guard lock(slot->lock);
                if (slot->state != Slot::queued)
                    return;
                slot->state = Slot::decoding;
            }
            std::optional<PhotoThumbnail> thumbnail = PhotoThumbnail::load(slot->path);
            const std::lock_guard lock(slot->lock);
            slot->thumbnail = std::move(thumbnail);
            slot->state = Slot::done;
            slot->ready.notify_one();
        });
    }

    QStringList paths;
    qsizetype scheduled = 0;
    qsizetype window = 2;
    std::deque<std::shared_ptr<Slot>> pending;
};

const cairo_user_data_key_t imageKey{};

// A cairo surface over the thumbnail's pixels; non-transparent photos carry their JPEG so the PDF embeds that
// instead of raw pixels. The surface owns what it points to.
cairo_surface_t* surfaceFor(PhotoThumbnail&& thumbnail) {
    auto* image = new QImage(std::move(thumbnail.image));
    const cairo_format_t format =
        image->format() == QImage::Format_ARGB32_Premultiplied ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        image->bits(), format, image->width(), image->height(), int(image->bytesPerLine()));
    if (cairo_surface_set_user_data(surface, &imageKey, image, [](void* p) {
            delete static_cast<QImage*>(p);
        }) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        delete image;
        return nullptr;
    }
    if (!thumbnail.jpeg.isEmpty()) {
        auto* jpeg = new QByteArray(std::move(thumbnail.jpeg));
        if (cairo_surface_set_mime_data(
                surface, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(jpeg->constData()),
                (unsigned long)jpeg->size(), [](void* p) { delete static_cast<QByteArray*>(p); },
                jpeg) != CAIRO_STATUS_SUCCESS)
            delete jpeg;
    }
    return surface;
}

// What a message's bubble shows, laid out: the attachment it stands for, and its lines with their colours.
// A very long text keeps only its first lines laid out; the rest are measured for the bubble's size and
// laid out again as they are drawn, so one message never holds more than about 35 pages of lines.
struct BubbleContent {
    struct Line {
        TextLine text;
        Color color;
    };
    std::optional<ChatAttachment> attachment;
    std::vector<Line> lines;
    std::optional<WrappedLines> rest; // in ink, after `lines`
    double widest = 0;                // over all lines
    double linesHeight = 0;           // of all lines, or already more than a page can hold

    static constexpr qsizetype charactersAhead = 65536;
};

BubbleContent layOutBubble(Typesetter& text, const ChatTranscript::Message& message, bool linked,
                           const CancelToken& cancel) {
    BubbleContent content;
    content.attachment = ChatAttachment::recognize(message.text);
    const double iconWidth = content.attachment ? 36 : 0;
    const double textWidth = bubbleWidth - 2 * bubblePadding - iconWidth;
    const auto add = [&](TextLine line, Color color) {
        content.widest = std::max(content.widest, line.width);
        content.linesHeight += line.height;
        content.lines.push_back({std::move(line), color});
    };
    std::optional<WrappedLines> wrapped;
    if (const auto& attachment = content.attachment) {
        const QString label = linked ? attachment->label + openSuffix : attachment->label;
        add(text.line(label, 11, true), linked ? Palette::link : Palette::muted);
        if (attachment->detail)
            wrapped.emplace(*attachment->detail, 13, textWidth);
    } else {
        wrapped.emplace(message.text, 13, textWidth);
    }
    if (!wrapped)
        return content;
    // A message of megabytes takes a while to measure: a cancelled export stops inside it.
    constexpr std::size_t linesBetweenChecks = 64;
    qsizetype characters = 0;
    while (characters < BubbleContent::charactersAhead && wrapped->peek(text)) {
        characters += wrapped->peek(text)->text().size();
        add(wrapped->take(), Palette::ink);
        if (content.lines.size() % linesBetweenChecks == 0)
            cancel.check();
    }
    if (!wrapped->peek(text))
        return content;
    content.rest = *wrapped;
    // Measure the rest without keeping it; once the bubble is as wide as it gets and taller than a page,
    // the remaining lines change nothing of its size that matters.
    const double widthCap = bubbleWidth - 2 * bubblePadding - iconWidth;
    const double pageCap = contentLimit - contentTop - nameRow - 2 * bubblePadding;
    for (std::size_t measured = 1; const TextLine* line = wrapped->peek(text); ++measured) {
        if (std::ceil(content.widest) >= widthCap && content.linesHeight > pageCap)
            break;
        content.widest = std::max(content.widest, line->width);
        content.linesHeight += line->height;
        wrapped->take();
        if (measured % linesBetweenChecks == 0)
            cancel.check();
    }
    return content;
}

using PageLink = ChatPDFLinks::PageLink;

// The drawing state of one document: the open page and where the next item goes.

class Page {
public:
    Page(cairo_t* cr, QString title, ThumbnailQueue& thumbnails, CancelToken cancel)
        : context(cr), canvas(cr), title(std::move(title)), thumbnails(thumbnails),
          cancel(std::move(cancel)) {}

    void begin();
    void end();
    void pageBreak() {
        end();
        begin();
    }
    void day(const QString& dayText);
    void notice(const QString& noticeText);
    void message(const ChatTranscript::Message& message, bool isMine, const std::optional<QUrl>& fileLink);
    bool photos(qsizetype count, const ChatTranscript::Message* message, bool isMine);

    // The links drawn so far, for the annotations added after the drawing.
    const std::vector<PageLink>& links() const { return pageLinks; }

private:
    bool showsNameFor(const ChatTranscript::Message& message) const {
        return !(lastSender && lastTime && text::same(*lastSender, message.name) &&
                 *lastTime == message.time);
    }
    void drawNameRow(const QString& name, double width, double x);
    void drawTime(const QString& time, double x, double width, double height, bool isMine);
    void drawPhoto(PhotoThumbnail&& thumbnail, const ChatTranscript::Message* message, bool isMine);
    void avatar(double x, double y);
    void drawSymbol(ChatAttachment::Symbol symbol, double x, double y, bool isMine);
    void stroke(std::initializer_list<std::pair<double, double>> points, double x, double y);

    cairo_t* context;
    TextCanvas canvas;
    QString title;
    Typesetter text;
    std::vector<PageLink> pageLinks;
    ThumbnailQueue& thumbnails;
    // Checked between entries by the writer, and on every page of a long one here.
    CancelToken cancel;
    int number = 0;
    double top = 0;
    std::optional<QString> lastSender;
    std::optional<QString> lastTime;
};

void Page::begin() {
    ++number;
    fillRect(context, 0, 0, W, H, Palette::paper);
    fillRect(context, 0, 0, W, 58, Palette::white);
    fillRect(context, 0, 57, W, 1, Palette::line);
    text.fitted(title, 21, true, W - 2 * outerMargin).draw(canvas, outerMargin, 17, Palette::ink);
    top = contentTop;
    lastSender.reset();
}

void Page::end() {
    fillRect(context, outerMargin, H - 34, W - 2 * outerMargin, 1, Palette::line);
    text.line(applicationName, 9, false).draw(canvas, outerMargin, H - 24, Palette::muted);
    const TextLine pageNumber = text.line(QString::number(number), 9, true);
    pageNumber.draw(canvas, W - outerMargin - pageNumber.width, H - 24, Palette::muted);
    cairo_show_page(context);
}

void Page::day(const QString& dayText) {
    if (passesLimit(top + 92))
        pageBreak();
    const TextLine line = text.fitted(dayText, 11, true, W - 90);
    fillRect(context, outerMargin, top + 12, W - 2 * outerMargin, 1, Palette::line);
    const double pillWidth = line.width + 24;
    const double pillX = (W - pillWidth) / 2;
    roundedRect(context, pillX, top, pillWidth, 24, 12);
    setColor(context, Palette::date);
    cairo_fill(context);
    line.draw(canvas, pillX + 12, top + 1 + (24 - line.height) / 2, Palette::ink);
    top += 37;
    lastSender.reset();
}

void Page::notice(const QString& noticeText) {
    if (passesLimit(top + 26))
        pageBreak();
    double y = top;
    WrappedLines lines(noticeText, 11, W - 66);
    while (lines.peek(text)) {
        const TextLine line = lines.take();
        if (passesLimit(y + line.height)) {
            cancel.check();
            pageBreak();
            y = top;
        }
        line.draw(canvas, (W - line.width) / 2, y, Palette::muted);
        y += line.height;
    }
    top = y + 10;
    lastSender.reset();
}

void Page::drawNameRow(const QString& name, double width, double x) {
    text.fitted(name, 11, true, width).draw(canvas, x, top, Palette::ink);
    avatar(outerMargin + 4, top + 1);
    top += nameRow;
}

void Page::drawTime(const QString& time, double x, double width, double height, bool isMine) {
    if (time.isEmpty())
        return;
    const TextLine line = text.line(time, 8.5, false);
    const double lineX = isMine ? x - 7 - line.width : x + width + 7;
    line.draw(canvas, lineX, top + height - line.height - 2, Palette::muted);
}

void Page::message(const ChatTranscript::Message& message, bool isMine, const std::optional<QUrl>& fileLink) {
    BubbleContent content = layOutBubble(text, message, fileLink.has_value(), cancel);
    const std::optional<ChatAttachment>& attachment = content.attachment;
    const double iconWidth = attachment ? 36 : 0;
    const double width =
        std::min(std::max(std::ceil(content.widest) + 2 * bubblePadding + iconWidth, 30.0), bubbleWidth);
    const double x = isMine ? W - outerMargin - width : incomingX;
    const double minimumHeight = attachment ? 43 : 0;
    const double fullHeight = std::max(2 * bubblePadding + content.linesHeight, minimumHeight);
    const double textX = x + bubblePadding + iconWidth;

    // The lines in drawing order: those laid out ahead, then the rest as they come.
    std::size_t ahead = 0;
    std::optional<BubbleContent::Line> restLine;
    const auto peek = [&]() -> const BubbleContent::Line* {
        if (ahead < content.lines.size())
            return &content.lines[ahead];
        if (!restLine && content.rest)
            if (content.rest->peek(text))
                restLine = BubbleContent::Line{content.rest->take(), Palette::ink};
        return restLine ? &*restLine : nullptr;
    };
    const auto take = [&]() {
        if (ahead < content.lines.size())
            return std::move(content.lines[ahead++]);
        BubbleContent::Line line = std::move(*restLine);
        restLine.reset();
        return line;
    };

    std::vector<BubbleContent::Line> piece;
    bool continued = false;
    while (true) {
        cancel.check();
        bool showName = !isMine && (continued || showsNameFor(message));
        const double firstHeight = std::max(2 * bubblePadding + peek()->text.height, minimumHeight);
        const double row = showName ? nameRow : 0;
        if (passesLimit(top + row + firstHeight) ||
            (passesLimit(top + row + fullHeight) && nameRow + fullHeight <= contentLimit - contentTop)) {
            pageBreak();
            showName = !isMine;
        }
        if (showName)
            drawNameRow(message.name, bubbleWidth, x);

        // Take lines while they fit; at least one, so a piece always moves on.
        piece.clear();
        piece.push_back(take());
        double taken = piece.back().text.height;
        while (const BubbleContent::Line* next = peek()) {
            if (std::max(taken + next->text.height + 2 * bubblePadding, minimumHeight) > contentLimit - top)
                break;
            taken += next->text.height;
            piece.push_back(take());
        }
        const double height = std::max(2 * bubblePadding + taken, minimumHeight);
        const bool last = !peek();

        roundedRect(context, x, top, width, height, 12);
        fillAndStroke(context, isMine ? Palette::mine : Palette::white,
                      isMine ? Palette::mineLine : Palette::line, 0.7);
        if (fileLink)
            pageLinks.push_back({number, QRectF(x, top, width, height), *fileLink});
        if (attachment)
            drawSymbol(attachment->symbol, x + bubblePadding, top + 8, isMine);
        double y = top + (height - taken) / 2;
        for (const BubbleContent::Line& line : piece) {
            line.text.draw(canvas, textX, y, line.color);
            y += line.text.height;
        }
        if (last)
            drawTime(message.time, x, width, height, isMine);

        top += height + 8;
        lastSender = message.name;
        lastTime = message.time;
        if (last)
            return;
        continued = true;
        pageBreak();
    }
}

bool Page::photos(qsizetype count, const ChatTranscript::Message* message, bool isMine) {
    bool drewAny = false;
    for (qsizetype i = 0; i < count; ++i) {
        std::optional<PhotoThumbnail> thumbnail = thumbnails.next();
        if (!thumbnail)
            continue;
        drawPhoto(std::move(*thumbnail), message, isMine);
        drewAny = true;
    }
    return drewAny;
}

void Page::drawPhoto(PhotoThumbnail&& thumbnail, const ChatTranscript::Message* message, bool isMine) {
    const double pixelWidth = thumbnail.image.width();
    const double pixelHeight = thumbnail.image.height();
    const double scale =
        std::min(245 / pixelHeight, std::min((bubbleWidth - 2 * bubblePadding) / pixelWidth, 1.0));
    const double drawnWidth = pixelWidth * scale;
    const double drawnHeight = pixelHeight * scale;
    const double frameWidth = drawnWidth + 2 * bubblePadding;
    const double frameHeight = drawnHeight + 2 * bubblePadding;
    const double x = isMine ? W - outerMargin - frameWidth : incomingX;

    bool showName = message && !isMine && showsNameFor(*message);
    if (passesLimit(top + frameHeight + (showName ? nameRow : 0))) {
        pageBreak();
        showName = message && !isMine;
    }
    if (showName)
        drawNameRow(message->name, frameWidth, x);

    roundedRect(context, x, top, frameWidth, frameHeight, 12);
    fillAndStroke(context, isMine ? Palette::mine : Palette::white,
                  isMine ? Palette::mineLine : Palette::line, 0.7);

    if (cairo_surface_t* surface = surfaceFor(std::move(thumbnail))) {
        cairo_save(context);
        cairo_rectangle(context, x + bubblePadding, top + bubblePadding, drawnWidth, drawnHeight);
        cairo_clip(context);
        cairo_translate(context, x + bubblePadding, top + bubblePadding);
        cairo_scale(context, scale, scale);
        cairo_set_source_surface(context, surface, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_GOOD);
        cairo_paint(context);
        cairo_restore(context);
        cairo_surface_destroy(surface);
    }

    if (message)
        drawTime(message->time, x, frameWidth, frameHeight, isMine);
    top += frameHeight + 8;
    if (message) {
        lastSender = message->name;
        lastTime = message->time;
    } else {
        lastSender.reset();
        lastTime.reset();
    }
}

void Page::avatar(double x, double y) {
    ellipse(context, x, y, 28, 28);
    setColor(context, Palette::avatar);
    cairo_fill(context);
    ellipse(context, x + 10, y + 6, 8, 8);
    setColor(context, Palette::muted);
    cairo_fill(context);
    roundedRect(context, x + 6, y + 16, 16, 7, 3.5);
    cairo_fill(context);
}

void Page::stroke(std::initializer_list<std::pair<double, double>> points, double x, double y) {
    const auto* previous = points.begin();
    for (const auto* point = previous + 1; point < points.end(); previous = point++) {
        cairo_move_to(context, x + previous->first, y + previous->second);
        cairo_line_to(context, x + point->first, y + point->second);
    }
    setColor(context, Palette::muted);
    cairo_set_line_width(context, 1.1);
    cairo_set_line_cap(context, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(context, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(context);
}

void Page::drawSymbol(ChatAttachment::Symbol symbol, double x, double y, bool isMine) {
    const Color tile = isMine ? Palette::mineIconBackground : Palette::iconBackground;
    roundedRect(context, x, y, 29, 27, 6);
    setColor(context, tile);
    cairo_fill(context);
    switch (symbol) {
    case ChatAttachment::Symbol::document:
        stroke({{8, 6}, {17, 6}, {21, 10}, {21, 21}, {8, 21}, {8, 6}}, x, y);
        stroke({{17, 6}, {17, 10}, {21, 10}}, x, y);
        stroke({{11, 14}, {18, 14}}, x, y);
        stroke({{11, 17}, {16, 17}}, x, y);
        break;
    case ChatAttachment::Symbol::image:
        roundedRect(context, x + 7, y + 7, 15, 13, 2);
        fillAndStroke(context, tile, Palette::muted, 0.7);
        ellipse(context, x + 16, y + 9, 3, 3);
        setColor(context, Palette::muted);
        cairo_fill(context);
        stroke({{8, 18}, {12, 14}, {15, 17}, {18, 14}, {21, 17}}, x, y);
        break;
    case ChatAttachment::Symbol::video:
        stroke({{11, 7}, {21, 13.5}, {11, 20}, {11, 7}}, x, y);
        break;
    case ChatAttachment::Symbol::sticker:
        ellipse(context, x + 7, y + 6, 15, 15);
        fillAndStroke(context, tile, Palette::muted, 0.7);
        ellipse(context, x + 11, y + 10, 2, 2);
        ellipse(context, x + 16, y + 10, 2, 2);
        setColor(context, Palette::muted);
        cairo_fill(context);
        stroke({{11, 15}, {14.5, 17}, {18, 15}}, x, y);
        break;
    case ChatAttachment::Symbol::audio:
        stroke({{8, 12}, {8, 15}}, x, y);
        stroke({{12, 9}, {12, 18}}, x, y);
        stroke({{16, 6}, {16, 21}}, x, y);
        stroke({{20, 10}, {20, 17}}, x, y);
        break;
    }
}

// Where a PDF stream goes: a temporary file beside the PDF.
struct Sink {
    QIODevice* file = nullptr;
    // A cancelled export stops writing: cairo and qpdf give up at their next write.
    CancelToken cancel;
    qint64 written = 0;
    bool failed = false;
    int errorCode = 0; // errno of the failed write (ENOSPC, EDQUOT, EIO …)
    QByteArray held;   // an image list of resources, until it is complete

    bool write(const char* data, qint64 length) {
        if (failed || cancel.isCancelled())
            return false;
        errno = 0;
        if (file->write(data, length) != length) {
            failed = true;
            errorCode = errno;
            return false;
        }
        written += length;
        return true;
    }
};

// cairo names an image in a page's resources once for every time the page draws it (an emoji that recurs),
// and a strict reader reports the repeated keys. The repeats are blanked out as they stream past: the same
// number of bytes, so every offset that cairo records stays true.
constexpr char imageListStart[] = "   /XObject <<";

void blankRepeatedImageNames(QByteArray& list, qsizetype end) {
    static const QRegularExpression entry(QStringLiteral("/x\\d+ \\d+ 0 R"));
    std::set<QByteArray> seen;
    const QString text = QString::fromLatin1(list.left(end));
    for (auto match = entry.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        if (!seen.insert(found.captured().toLatin1()).second)
            std::fill(list.begin() + found.capturedStart(), list.begin() + found.capturedEnd(), ' ');
    }
}

cairo_status_t writeToSink(void* closure, const unsigned char* data, unsigned int length) {
    auto* sink = static_cast<Sink*>(closure);
    const auto* bytes = reinterpret_cast<const char*>(data);
    const qsizetype startLength = qsizetype(sizeof(imageListStart) - 1);
    if (sink->held.isEmpty()) {
        if (qsizetype(length) == startLength && std::memcmp(bytes, imageListStart, length) == 0) {
            sink->held = QByteArray(bytes, length);
            return CAIRO_STATUS_SUCCESS;
        }
        return sink->write(bytes, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
    }
    sink->held.append(bytes, length);
    const qsizetype end = sink->held.indexOf(">>", startLength);
    if (end < 0)
        return CAIRO_STATUS_SUCCESS;
    blankRepeatedImageNames(sink->held, end);
    const bool written = sink->write(sink->held.constData(), sink->held.size());
    sink->held.clear();
    return written ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// The system's reason, not Qt's summary ("Failure to write block", "Unknown error").
FileSystemError writeError(const QString& path, int code) {
    return FileSystemError::fromErrno(QStringLiteral("write"), path, code ? code : EIO);
}

// A temporary file beside `path` that becomes it, or goes away.
std::unique_ptr<QTemporaryFile> openBeside(const QString& path) {
    auto file = std::make_unique<QTemporaryFile>(path + QStringLiteral(".XXXXXX"));
    errno = 0;
    if (!file->open())
        throw writeError(path, errno);
    return file;
}

// Puts the complete file in place of `path` in one step, replacing any file there.
void commit(QTemporaryFile& file, const QString& path) {
    errno = 0;
    if (!file.flush() || ::fsync(file.handle()) != 0)
        throw writeError(path, errno);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        throw writeError(path, errno);
    file.setAutoRemove(false);
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

} // namespace

bool prepareFonts() {
    if (!fontsAvailable())
        return false;
    // Both faces, with Hangul and Latin, into the font map that every document shares.
    const Typesetter text;
    for (const bool strong : {false, true})
        text.line(QStringLiteral("가나다 ABC 123"), 12, strong);
    return true;
}

void write(const ChatTranscript& transcript, const std::optional<QString>& myName, const QString& path,
           const QHash<int, QStringList>& photos, const QStringList& additionalPhotos,
           const QHash<int, QUrl>& fileLinks, const CancelToken& cancel) {
    // Held until cairo has let go of the document's fonts; photos decode meanwhile on their own threads.
    std::unique_lock fonts = lockFonts();
    if (!fontsAvailable())
        throw TranscriptError(TranscriptError::Kind::writeFailed);

    // Streamed to a temporary file and renamed into place at the end: thousands of photos never sit in
    // memory, and a reader never sees half a PDF. With links, qpdf writes cairo's file again with the links
    // into a second temporary file, which takes its place.
    std::unique_ptr<QTemporaryFile> drawn = openBeside(path);
    Sink cairoSink;
    cairoSink.file = drawn.get();
    cairoSink.cancel = cancel;

    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_pdf_surface_create_for_stream(&writeToSink, &cairoSink, W, H));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw TranscriptError(TranscriptError::Kind::writeFailed);
    const QByteArray title = transcript.title.toUtf8();
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.constData());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR,
                                   applicationName.toUtf8().constData());
    std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(surface.get()));

    // The photos in the order the pages take them, so they can be decoded ahead.
    QStringList drawingOrder;
    for (int index = 0; index < int(transcript.entries.size()); ++index)
        if (transcript.entries.isMessage(std::size_t(index)))
            drawingOrder += photos.value(index);
    drawingOrder += additionalPhotos;
    ThumbnailQueue thumbnails(drawingOrder);

    std::vector<PageLink> links;
    {
        Page page(context.get(), transcript.title, thumbnails, cancel);
        page.begin();
        for (int index = 0; index < int(transcript.entries.size()); ++index) {
            cancel.check();
            std::visit(
                [&](const auto& entry) {
                    using Kind = std::decay_t<decltype(entry)>;
                    if constexpr (std::is_same_v<Kind, ChatTranscript::Day>) {
                        page.day(entry.text);
                    } else if constexpr (std::is_same_v<Kind, ChatTranscript::Message>) {
                        const bool isMine = myName && text::same(*myName, entry.name);
                        const qsizetype photoCount = photos.value(index).size();
                        if (photoCount > 0 && page.photos(photoCount, &entry, isMine))
                            return;
                        const auto link = fileLinks.constFind(index);
                        page.message(entry, isMine,
                                     link == fileLinks.cend() ? std::nullopt : std::optional<QUrl>(*link));
                    } else {
                        page.notice(entry.text);
                    }
                },
                transcript.entries[std::size_t(index)]);
        }
        if (!additionalPhotos.isEmpty()) {
            page.pageBreak();
            page.notice(additionalPhotosHeading);
            page.photos(additionalPhotos.size(), nullptr, false);
        }
        page.end();
        links = page.links();
    }

    const cairo_status_t drawing = cairo_status(context.get());
    context.reset();
    cairo_surface_finish(surface.get());
    const cairo_status_t finished = cairo_surface_status(surface.get());
    surface.reset();
    fonts.unlock();
    cancel.check();
    if (cairoSink.failed)
        throw writeError(path, cairoSink.errorCode);
    if (drawing != CAIRO_STATUS_SUCCESS || finished != CAIRO_STATUS_SUCCESS || cairoSink.written == 0)
        throw TranscriptError(TranscriptError::Kind::writeFailed);
    if (links.empty()) {
        commit(*drawn, path);
        return;
    }
    errno = 0;
    if (!drawn->flush())
        throw writeError(path, errno);
    std::unique_ptr<QTemporaryFile> tidied = openBeside(path);
    Sink sink;
    sink.file = tidied.get();
    sink.cancel = cancel;
    try {
        ChatPDFLinks::writeWithLinks(drawn->fileName(), H, links, [&sink](const char* data, qint64 length) {
            return sink.write(data, length);
        });
    } catch (const std::exception&) {
        cancel.check();
        if (sink.failed)
            throw writeError(path, sink.errorCode);
        throw TranscriptError(TranscriptError::Kind::writeFailed);
    }
    drawn.reset();
    cancel.check();
    commit(*tidied, path);
}

} // namespace ChatPDF
