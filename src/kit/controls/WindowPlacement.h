#pragma once

class QWidget;

// Places `dialog`, a window not shown yet, centred on the frame of `window`'s window and on its screen, and
// makes that window the dialog's transient parent. The dialog's frame is taken to be as thick as the
// window's, and its position counts as chosen, so Qt and the window manager keep it where it is put: left
// to themselves they place a dialog by a guess of its frame, a title bar's height off, or at the screen's
// corner while the window manager has not framed it yet.
void centreOver(QWidget* dialog, QWidget* window);
