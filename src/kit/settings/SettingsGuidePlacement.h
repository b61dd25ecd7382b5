#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QVariantMap>

#include <optional>

// Places a small window of the host beside the desktop's system-settings window without covering it.
// Frames are in bottom-left-origin coordinates (y grows upwards) unless said otherwise.
namespace SettingsGuidePlacement {

inline constexpr double minimumWidth = 400;
inline constexpr double minimumHeight = 300;
inline constexpr double screenInset = 12;

// The frame of the visible system-settings window, or none. There is no such window on this desktop.
std::optional<QRectF> settingsWindowFrame();

// The lookup behind it, on a given window list (front to back; each entry with "pid", "layer",
// optional "alpha" and "bounds" as a map of X, Y, Width, Height in top-left-origin coordinates), the
// settings application's process identifiers and the screens (the first one is the primary display).
std::optional<QRectF> settingsWindowFrame(const QList<QVariantMap>& windows,
                                          const QList<qint64>& settingsProcesses,
                                          const QList<QRectF>& screens);

// A top-left-origin frame as a bottom-left-origin one, given the primary display's top edge.
QRectF appKitFrame(const QRectF& rect, double primaryDisplayTop);

// A frame of `size` beside `beside`: right, left, below or above (below first when `preferBelow`),
// kept on the best screen, overlapping `beside` as little as possible.
QRectF frame(const QSizeF& size, const QRectF& beside, const QList<QRectF>& screens, bool preferBelow,
             double gap);

} // namespace SettingsGuidePlacement
