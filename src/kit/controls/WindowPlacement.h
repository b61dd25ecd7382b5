#pragma once

#include <functional>

class QObject;
class QWidget;

// Places `dialog`, a window of `window` not shown yet, centred on the frame of `window`'s window and on its
// screen, its frame taken to be as thick as the window's. Call it before the dialog shows.
void centreOver(QWidget* dialog, QWidget* window);

// Whether `widget`'s window is shown and exposed: the window manager has placed and mapped it.
bool windowUp(const QWidget* widget);
// Runs `then` once, as soon as `widget`'s window is up (on the next turn of the event loop when it is
// already). A dialog shown before its window is up is placed by a guess, and the window manager stacks it
// beneath the window that maps after it. Nothing runs once `context` or the widget is gone.
void whenWindowUp(QWidget* widget, QObject* context, std::function<void()> then);
