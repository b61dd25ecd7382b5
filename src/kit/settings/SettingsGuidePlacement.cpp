/*
 * Searches a list of loosely typed window records for one window and flips its rectangle from
 * y-down to y-up, and separately picks a spot for a small rectangle beside a given one. The search
 * reads records through the converters at the top, so a missing or mistyped field drops that
 * record, or counts as absent for alpha, and the search goes on. The placement tries four
 * positions in order of preference, pushes each into the screen and keeps the one that overlaps
 * least. Both parts work on their arguments alone and share no state.
 */
#include "kit/settings/SettingsGuidePlacement.h"

#include <array>

namespace SettingsGuidePlacement {

namespace {

const QString alphaKey = QStringLiteral("alpha");

double maxX(const QRectF& r) {
    return r.x() + r.width();
}
// The top edge of a y-up rectangle, but the bottom edge of a y-down one, which is what appKitFrame
// passes.
double maxY(const QRectF& r) {
    return r.y() + r.height();
}

double overlapArea(const QRectF& a, const QRectF& b) {
    const double w = std::min(maxX(a), maxX(b)) - std::max(a.x(), b.x());
    const double h = std::min(maxY(a), maxY(b)) - std::max(a.y(), b.y());
    // Both sides are tested because two negative ones would multiply to a positive area;
    // rectangles that only touch count as 0.
    return (w > 0 && h > 0) ? w * h : 0;
}

// Strings that hold a number convert too; an absent key gives an invalid variant and so none.
std::optional<double> number(const QVariant& value) {
    bool ok = false;
    const double n = value.toDouble(&ok);
    return ok ? std::optional<double>(n) : std::nullopt;
}

// Stricter than number(): a double or a numeric string is refused, not rounded or parsed.
std::optional<qint64> integer(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

std::optional<QRectF> bounds(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const auto x = number(map.value(QStringLiteral("X")));
    const auto y = number(map.value(QStringLiteral("Y")));
    const auto w = number(map.value(QStringLiteral("Width")));
    const auto h = number(map.value(QStringLiteral("Height")));
    if (!x || !y || !w || !h)
        return std::nullopt;
    return QRectF(*x, *y, *w, *h);
}

} // namespace

std::optional<QRectF> settingsWindowFrame() {
    // The empty process list makes the lookup return none at its first check.
    return settingsWindowFrame({}, {}, {});
}

std::optional<QRectF> settingsWindowFrame(const QList<QVariantMap>& windows,
                                          const QList<qint64>& settingsProcesses,
                                          const QList<QRectF>& screens) {
    if (settingsProcesses.isEmpty() || screens.isEmpty())
        return std::nullopt;
    const double primaryTop = maxY(screens.front());
    for (const QVariantMap& window : windows) {
        const auto pid = integer(window.value(QStringLiteral("pid")));
        // Process identifiers are 32-bit, so a wider number is rejected before the list is asked.
        if (!pid || *pid < INT32_MIN || *pid > INT32_MAX || !settingsProcesses.contains(*pid))
            continue;
        const auto layer = integer(window.value(QStringLiteral("layer")));
        if (!layer || *layer != 0)
            continue;
        if (window.contains(alphaKey)) {
            const auto alpha = number(window.value(alphaKey));
            // Only a readable alpha of 0 or less hides a window; without a usable alpha it counts
            // as visible.
            if (alpha && *alpha <= 0)
                continue;
        }
        const auto rect = bounds(window.value(QStringLiteral("bounds")));
        if (!rect || rect->width() < minimumWidth || rect->height() < minimumHeight)
            continue;
        // The list runs front to back, so the first match is the frontmost one.
        return appKitFrame(*rect, primaryTop);
    }
    return std::nullopt;
}

// With a primary top of 900, a rectangle at y 100 and 500 high gets y 900 - 600 = 300.
QRectF appKitFrame(const QRectF& rect, double primaryDisplayTop) {
    return QRectF(rect.x(), primaryDisplayTop - maxY(rect), rect.width(), rect.height());
}

QRectF frame(const QSizeF& size, const QRectF& beside, const QList<QRectF>& screens, bool preferBelow,
             double gap) {
    // With no screens, `beside` itself serves as the screen. Starting `best` at -1 lets the first
    // screen win even when none overlaps.
    QRectF screen = beside;
    double best = -1;
    for (const QRectF& candidate : screens) {
        const double area = overlapArea(candidate, beside);
        if (area > best) {
            best = area;
            screen = candidate;
        }
    }
    const QRectF visible(screen.x() + screenInset, screen.y() + screenInset, screen.width() - 2 * screenInset,
                         screen.height() - 2 * screenInset);
    const double w = size.width();
    const double h = size.height();
    // Right and left line up the top edges; below and above line up the right edges.
    const QPointF right(maxX(beside) + gap, maxY(beside) - h);
    const QPointF left(beside.x() - gap - w, maxY(beside) - h);
    const QPointF below(maxX(beside) - w, beside.y() - gap - h);
    const QPointF above(maxX(beside) - w, maxY(beside) + gap);
    const std::array<QPointF, 4> order = preferBelow ? std::array<QPointF, 4>{below, right, left, above}
                                                     : std::array<QPointF, 4>{right, left, below, above};
    const auto clamp = [&](const QPointF& origin) {
        // The lower bound is applied last, so a frame too large for the screen keeps its left and
        // bottom edges inside and spills over at the right and top.
        const double x = std::max(visible.x(), std::min(origin.x(), maxX(visible) - w));
        const double y = std::max(visible.y(), std::min(origin.y(), maxY(visible) - h));
        return QRectF(x, y, w, h);
    };
    QRectF chosen = clamp(order[0]);
    double least = overlapArea(chosen, beside);
    for (std::size_t i = 1; i < order.size(); ++i) {
        const QRectF candidate = clamp(order[i]);
        const double area = overlapArea(candidate, beside);
        // Strictly less, so a tie keeps the earlier position. On a 1000 by 800 screen, with
        // `beside` at (500, 200) sized 400 by 400, a 300 by 200 frame and gap 10, right is pushed
        // from x 910 to 688 and covers 212 * 200; left at x 190 covers nothing and wins.
        if (area < least) {
            least = area;
            chosen = candidate;
        }
    }
    return chosen;
}

} // namespace SettingsGuidePlacement
