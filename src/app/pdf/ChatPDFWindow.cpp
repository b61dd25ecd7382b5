/*
 * Keeps one top-level window per PDF file. `open` turns the path into a cleaned absolute key, then
 * either brings that key's live window forward or builds, scales, fits and shows a new one.
 * Closing a window deletes it, which clears the registry's QPointer, so the next `open` of that
 * file builds a fresh window and replaces the dead entry.
 */
#include "pdf/ChatPDFWindow.h"

#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/OutsideText.h"
#include "kit/controls/WindowPlacement.h"
#include "pdf/ChatPDFViewer.h"

#include <QDir>
#include <QFileInfo>
#include <QVBoxLayout>

ChatPDFWindow::ChatPDFWindow(const QString& path, QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("chat-pdf"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(outsideText::windowTitle(QFileInfo(path).completeBaseName()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view = new ChatPDFViewer(this);
    layout->addWidget(view);
    view->setPath(path);
}

PdfWindowRegistry::PdfWindowRegistry(Preferences* preferences, Desktop* desktop, QObject* parent)
    : QObject(parent), preferences(preferences), desktop(desktop) {}

PdfWindowRegistry::~PdfWindowRegistry() {
    for (const QPointer<ChatPDFWindow>& window : std::as_const(windows))
        delete window.data();
}

// Works on the text of the path: "a/../b.pdf" and "b.pdf" share a key, but symbolic links are not
// followed, so a link and its target get separate windows.
QString PdfWindowRegistry::key(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

ChatPDFWindow* PdfWindowRegistry::window(const QString& path) const {
    return windows.value(key(path)).data();
}

ChatPDFWindow* PdfWindowRegistry::open(const QString& path) {
    const QString name = key(path);
    if (ChatPDFWindow* existing = windows.value(name)) {
        existing->showNormal();
        existing->raise();
        existing->activateWindow();
        return existing;
    }
    auto* created = new ChatPDFWindow(name);
    if (desktop)
        created->viewer()->setDesktop(desktop);
    if (preferences)
        productInterfaceScale(created, *preferences);
    // At a factor of 1.5 the default 650 by 780 becomes 975 by 1170.
    const double factor = interfaceScaleOf(created);
    created->resize(int(ChatPDFWindow::defaultWidth * factor), int(ChatPDFWindow::defaultHeight * factor));
    // A page as tall as the window would be is taller than many screens at a larger interface size.
    fitWithinScreen(created);
    windows.insert(name, created);
    created->show();
    return created;
}
