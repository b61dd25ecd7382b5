#pragma once

// Names that look like markup, mnemonics or title marks, and the probes that tell what a surface shows of
// them: the text a tooltip shows, the text a widget paints, and whether a bait image was ever opened.

#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QMap>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QWidget>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

namespace hostile {

// The image an <img> of a hostile name points at, by its relative name: a text that Qt reads as markup
// looks for it in the working folder, which the tests make the image's folder.
inline const QString baitName = QStringLiteral("bait.png");

struct Name {
    const char* what;
    QString text;
    // Can be a participant's name in a transcript line (no brackets, no line break).
    bool participant = true;
};

// `baitPath` is the bait image's absolute path.
inline std::vector<Name> names(const QString& baitPath) {
    return {
        {"image by path", QStringLiteral("<img src=\"%1\">가족").arg(baitPath)},
        {"image by name", QStringLiteral("<img src=\"%1\">친구들").arg(baitName)},
        {"bold", QStringLiteral("<b>굵게</b> 모임")},
        {"entity", QStringLiteral("&amp; 동창")},
        {"escaped tag", QStringLiteral("&lt;i&gt;기울임&lt;/i&gt;")},
        {"mnemonic", QStringLiteral("&Save 회의")},
        {"link", QStringLiteral("<a href=\"mailto:x@example.com\">연락</a>")},
        {"line break", QStringLiteral("첫 줄\n둘째 줄"), false},
        {"two blanks", QStringLiteral("회사  동기")},
        {"long", QStringLiteral("긴").repeated(60) + QStringLiteral(" <i>끝</i>")},
        {"right-to-left override", QStringLiteral("\u202E가족 txt.exe")},
        {"modified mark", QStringLiteral("[*] 동아리"), false},
    };
}

// `text` as a file's name: a '/' cannot stand in one.
inline QString asFileName(QString text) {
    return text.replace(QLatin1Char('/'), QLatin1Char('_'));
}

// Writes a small image at `path`.
inline bool writeBait(const QString& path) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image.save(path, "PNG");
}

// Tells whether a file was opened since the last look (inotify; events are queued as the opening happens).
class OpenWatch {
public:
    explicit OpenWatch(const QString& path) {
        fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd >= 0)
            wd = ::inotify_add_watch(fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch() {
        if (fd >= 0)
            ::close(fd);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool valid() const { return fd >= 0 && wd >= 0; }
    // Whether the file was opened or read since the last call.
    bool opened() {
        bool any = false;
        alignas(inotify_event) char buffer[4096];
        while (::read(fd, buffer, sizeof buffer) > 0)
            any = true;
        return any;
    }

private:
    int fd = -1;
    int wd = -1;
};

// A text as the tooltip or a label of automatic format shows it.
inline QString asShown(const QString& text) {
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// Whether a tooltip that shows `shown` shows `text` as written: line by line the same, where a line too wide
// for the screen may be cut in its middle, its start and its end kept around an ellipsis.
inline bool showsAsWritten(const QString& shown, const QString& text) {
    const QStringList shownLines = shown.split(QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (shownLines.size() != lines.size())
        return false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (shownLines[i] == lines[i])
            continue;
        const qsizetype cut = shownLines[i].indexOf(QChar(0x2026));
        const QString head = shownLines[i].left(cut);
        const QString tail = shownLines[i].mid(cut + 1);
        if (cut <= 0 || tail.isEmpty() || head.size() + tail.size() >= lines[i].size() ||
            !lines[i].startsWith(head) || !lines[i].endsWith(tail))
            return false;
    }
    return true;
}

// Asks `widget` for its tooltip at `at` (its centre by default) as the pointer would. Returns the text the
// tooltip got, as given (read it with `asShown`), or nothing when no tooltip shows.
inline std::optional<QString> toolTipAt(QWidget* widget, std::optional<QPoint> at = std::nullopt) {
    QToolTip::hideText();
    const QPoint point = at.value_or(widget->rect().center());
    QHelpEvent help(QEvent::ToolTip, point, widget->mapToGlobal(point));
    QApplication::sendEvent(widget, &help);
    if (!QToolTip::isVisible())
        return std::nullopt;
    const QString text = QToolTip::text();
    QToolTip::hideText();
    return text;
}

// A paint device that keeps the text drawn on it, item by item, in drawing order.
class TextRecorder : public QPaintDevice {
public:
    explicit TextRecorder(QSize size) : area(size) {}
    ~TextRecorder() override = default;

    QPaintEngine* paintEngine() const override { return &engine; }
    // Everything drawn, joined without separators.
    QString text() const { return engine.drawn.join(QString()); }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return area.width();
        case PdmHeight:
            return area.height();
        case PdmWidthMM:
            return area.width() * 254 / 960;
        case PdmHeightMM:
            return area.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    struct Engine : QPaintEngine {
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath&) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { drawn.append(item.text()); }
        Type type() const override { return QPaintEngine::User; }
        QStringList drawn;
    };
    mutable Engine engine;
    QSize area;
};

// The text `widget` paints (its children included), joined in drawing order.
inline QString paintedText(QWidget* widget) {
    TextRecorder device(widget->size().expandedTo(QSize(1, 1)));
    widget->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return device.text();
}

// `text` without its white space: what a painting of it must hold however it was broken into lines.
inline QString inked(QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// Whether `painted` holds `text` as written, however broken into lines or cut short to fit: a cut text keeps
// a start of it before the ellipsis and an end of it after, together at least four characters of it. A text
// with a right-to-left override is drawn in its visual order: it must then hold the same characters.
inline bool paints(const QString& painted, const QString& text) {
    const QString shown = inked(painted);
    const QString wanted = inked(text);
    if (shown.contains(wanted))
        return true;
    const QChar ellipsis(0x2026);
    const qsizetype least = std::min<qsizetype>(wanted.size(), 4);
    for (qsizetype at = shown.indexOf(ellipsis); at >= 0; at = shown.indexOf(ellipsis, at + 1)) {
        qsizetype head = std::min(at, wanted.size());
        while (head > 0 && shown.mid(at - head, head) != wanted.left(head))
            --head;
        qsizetype tail = std::min(shown.size() - at - 1, wanted.size() - head);
        while (tail > 0 && shown.mid(at + 1, tail) != wanted.right(tail))
            --tail;
        if (head + tail >= least)
            return true;
    }
    if (!text.contains(QChar(0x202E)))
        return false;
    QMap<QChar, int> left;
    for (const QChar c : shown)
        ++left[c];
    for (const QChar c : wanted)
        if (--left[c] < 0)
            return false;
    return true;
}

} // namespace hostile
