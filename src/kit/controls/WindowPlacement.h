#pragma once

#include <QMargins>
#include <QRect>

#include <functional>

class QObject;
class QScreen;
class QWidget;

// Places `dialog`, a window of `window` not shown yet, centred on the frame of `window`'s window and on its
// screen, its frame taken to be as thick as the window's and its size capped to the screen's work area. Call
// it before the dialog shows.
void centreOver(QWidget* dialog, QWidget* window);

// Whether `widget`'s window is shown and exposed: the window manager has placed and mapped it.
bool windowUp(const QWidget* widget);
// Runs `then` once, as soon as `widget`'s window is up (on the next turn of the event loop when it is
// already). A dialog shown before its window is up is placed by a guess, and the window manager stacks it
// beneath the window that maps after it. Nothing runs once `context` or the widget is gone.
void whenWindowUp(QWidget* widget, QObject* context, std::function<void()> then);

// The frame of `widget`'s window as the window manager has it now. The widget's own frame geometry is a
// copy taken at its last move or resize, which may be older than the frame the window manager drew later.
QRect frameGeometryOf(const QWidget* widget);

// The thickness of the frame around `widget`'s window: its own once the window manager has framed it, else
// that of another framed window of the application (one window manager frames them alike), else none.
QMargins frameMarginsOf(const QWidget* widget);

// The screen `window` opens or stands on: the one under its middle once it has a place, else its own.
QScreen* screenOf(const QWidget* window);

// Brings `window`'s frame within the work area of its screen: its size is capped to what fits there, a
// minimum size that does not fit giving way, and once the window has a place of its own (it was moved, or
// it is up) it is moved inside, its title bar first. A window without a place keeps none: the window
// manager places it, and it fits.
void fitWithinScreen(QWidget* window);

// While `owner` lives, every window of the application opens within its screen's work area: when it shows,
// and again once it is up and its frame is known. A window that grows by itself (a live change of the
// interface size, new content) is brought back within; a window the user drags or resizes is left as the
// user leaves it.
void keepWindowsWithinScreen(QObject* owner);
