#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// The file and folder dialogs of a window: window-modal, centred on the window, deleted when closed, and the
// desktop's own dialog where the platform theme offers one (a portal or the desktop's theme); otherwise Qt's
// dialog, opened at a size where its labels, its places and the columns of its file list show whole, at the
// window's interface size.
namespace fileChooser {

// Made on `window`, titled `title`, starting in `folder`; the caller sets the mode and opens it.
QFileDialog* make(QWidget* window, const QString& title, const QString& folder);

} // namespace fileChooser
