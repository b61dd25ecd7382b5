#pragma once

#include "appmodel/pdf/PdfRenderer.h"

#include <QAbstractScrollArea>
#include <QTimer>
#include <QUrl>

#include <optional>

class Desktop;

// Shows one chat PDF scaled to the view's width and takes over its link clicks: a relative "파일/…" link
// opens the attachment beside the PDF, a link to another page scrolls there, and web and mail links go to the
// desktop. Pages are drawn from a PdfRenderer as they come into view. Page Up and Page Down go a page, Home
// and End to the document's ends.
class ChatPDFViewer : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ChatPDFViewer(QWidget* parent = nullptr);

    // Shows the PDF at `path` once the renderer has read it (the window answers meanwhile); the same path
    // again keeps the document, its scroll position and its scale.
    void setPath(const QString& path);
    QString path() const { return renderer.path(); }
    // Where links are opened (the system desktop unless a test puts another in).
    void setDesktop(Desktop* desktop) { linkDesktop = desktop; }

    PdfRenderer& pages() { return renderer; }
    // The page's rectangle in viewport coordinates at the current scroll position.
    QRect pageRect(int page) const;
    // The pages that touch the viewport.
    QList<int> visiblePages() const;
    // The link at a viewport point, if any.
    std::optional<PdfLink> linkAt(const QPoint& point);

    // Follows a link of the PDF shown in `viewer`: an address with a scheme goes to the desktop only when it
    // is a web or mail address; a relative link opens the attachment it names beside the PDF when that file
    // is not a program (a program is shown in the file manager instead); anything that cannot be opened shows
    // the attachment alert on the viewer's window.
    static void open(const QUrl& link, ChatPDFViewer* viewer);
    // Whether opening the file would run something: an execute bit, a desktop entry, a script or a program.
    static bool isRunnable(const QString& path);

    // The attachment alert's object name (tests find it by it).
    static constexpr const char* alertName = "attachment-alert";

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // A page's place in content coordinates. Pages are scaled to the view's width, a page taller than
    // `tallestPage` is shrunk to that height and, should all of them still not fit in `longestContent`, the
    // whole document is shrunk, so that every page of any size stays within the scroll range.
    struct Placed {
        int top = 0;
        QSize size;
    };
    static constexpr double tallestPage = 32768;
    static constexpr double longestContent = 1 << 30;

    void relayout();
    void requestVisible();
    void follow(const PdfLink& link);

    PdfRenderer renderer;
    Desktop* linkDesktop;
    std::vector<Placed> placed;
    int contentHeight = 0;
    QTimer resizeRender;
};
