#pragma once

#include <functional>

class QObject;
class QWidget;

// Places `dialog`, a window of `window` not shown yet, centred on the frame of `window`'s window and on its
// screen, its frame taken to be as thick as the window's. Call it before the dialog shows.
void centreOver(QWidget* dialog, QWidget* window);

// Runs `then` once `window`'s window has its place on the screen: at once when it is already on the screen,
// else when it first shows there. A window that was made but not yet mapped stands where Qt made it, at the
// screen's corner, until the window manager places it; a dialog centred over it then would stand there too.
// A window never shown runs it at once. Nothing runs once `context` is gone.
void whenPlaced(QWidget* window, QObject* context, std::function<void()> then);
