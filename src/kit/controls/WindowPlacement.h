#pragma once

class QWidget;

// Places `dialog`, a window of `window` not shown yet, centred on the frame of `window`'s window and on its
// screen, its frame taken to be as thick as the window's. Call it before the dialog shows.
void centreOver(QWidget* dialog, QWidget* window);
