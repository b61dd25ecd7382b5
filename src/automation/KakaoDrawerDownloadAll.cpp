// The drawer download loop: select tiles into batches, download each batch, scroll through the grid.
#include "automation/KakaoDrawer.h"

#include "automation/KakaoError.h"
#include "automation/KakaoLabels.h"
#include "automation/KakaoTalkElements.h"
#include "core/PhotoDownloadOrder.h"

#include <QSet>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_set>

using namespace std::chrono_literals;

using kakao::hasRole;
using kakao::isEnabled;

namespace {

[[noreturn]] void unavailable() {
    throw KakaoError(KakaoError::Kind::drawerDownloadUnavailable);
}

using Position = KakaoDrawer::ItemPosition;

// The state of one run; nothing survives it.
struct Run {
    Run(const KakaoDrawer& drawer, QPointF parking, int total, int size)
        : drawer(drawer), parking(parking), total(total), size(size) {}

    // Held by reference: the drawer has to outlive the run, which downloadAll() ensures by keeping
    // the run in its own frame.
    const KakaoDrawer& drawer;
    AXNode area;
    AXNode list;
    std::optional<AXNode> scrollBar;
    // Where the pointer rests between steps, away from the tiles.
    QPointF parking;
    int total = 0;
    int size = 40;
    // Tiles selected but not yet downloaded. Its size has to equal the drawer's own selection
    // count before a download starts.
    std::unordered_set<Position> batch;
    // Tiles dealt with, whether downloaded, failed or skipped as expired. The run is complete when
    // this reaches `total`.
    std::unordered_set<Position> done;
    QSet<QString> names;
    // Each entry is an unbroken stretch of photo names. It starts with one empty stretch so that
    // back() is valid from the first batch on.
    QList<QStringList> photoRuns{QStringList()};
    // Whether the current batch was selected in grid order without a gap; only then can its photo
    // names join a stretch.
    bool intact = true;
    std::optional<Position> lastSelected;
    double target = 0;
    bool secondSweep = false;
    QRectF areaFrame;
    QRectF listFrame;
    // The grid's width when it was first measured: tile positions hold only while it stays.
    std::optional<std::pair<double, double>> layout;
    KakaoDrawer::DownloadResult result;

    // Hovering makes a tile show its checkbox, which looks the same as being selected. The pointer
    // has to leave the grid before checkboxes are read.
    void park() const {
        if (auto moved = drawer.platform.input->mouseEvent(input::MouseType::moved,
                                                           ax::Point{parking.x(), parking.y()}))
            drawer.platform.input->post(*moved);
    }

    // `to` is a scroll bar value from 0 (top) to 1 (bottom). A bar already there is not set again,
    // but the pause is made in every case, so the frames are read after the grid has settled.
    QCoro::Task<void> scroll(double to) const {
        if (scrollBar) {
            const double now = scrollBar->attribute<double>(ax::Attribute::value).value_or(0);
            if (std::abs(now - to) > 0.0001 &&
                drawer.platform.ax->setAttributeValue(scrollBar->element, ax::Attribute::value, to) !=
                    ax::Error::success)
                unavailable();
        }
        co_await drawer.platform.sleep(85ms, drawer.token);
    }

    // Has to follow every scroll, because tile positions are computed from `listFrame`, which
    // moves with the content. Widths are compared with the first measurement, not the last, so
    // small drifts can't add up unnoticed.
    void measure() {
        const auto a = area.bounds();
        const auto l = list.bounds();
        if (!a || !l)
            unavailable();
        // A drawer resized during the run lays its tiles out anew: every recorded position would then name
        // another tile, so the run cannot go on.
        const std::pair widths{a->width(), l->width()};
        if (!layout)
            layout = widths;
        else if (std::abs(layout->first - widths.first) > 0.5 ||
                 std::abs(layout->second - widths.second) > 0.5)
            unavailable();
        areaFrame = *a;
        listFrame = *l;
    }

    // Turns a step in page heights into a bar value. With an area of 600 and a list of 3000
    // points, 0.72 gives 0.72 * 600 / 2400 = 0.18, a move of 432 points that leaves 168 in view. A
    // list no taller than the area would divide by zero or less; the floor of 1 prevents that and
    // the result is capped at 1.
    double advanced(double from, double step) const {
        const double h = areaFrame.height();
        const double l = listFrame.height();
        return std::min(1.0, from + step * h / std::max(l - h, 1.0));
    }

    // An item added or removed during the run could shift the tiles and make the recorded
    // positions wrong. A total that can't be read fails as well.
    void checkTotal() const {
        if (drawer.count(KakaoDrawer::itemPattern()) != total)
            unavailable();
    }

    int selectedCount() const { return drawer.count(KakaoDrawer::selectionPattern()).value_or(0); }

    // Adopts a selection that already exists: scrolls from the top and records each tile showing a
    // checkbox until as many are found as the drawer reports. Pages overlap, but `batch` is a set,
    // so a tile seen twice counts once.
    QCoro::Task<void> preScan(int selected) {
        double at = 0;
        for (;;) {
            drawer.requireFocus();
            park();
            co_await scroll(at);
            measure();
            for (const AXNode& tile : drawer.tiles(list)) {
                const auto b = tile.bounds();
                if (!b || !drawer.checkbox(tile, *b))
                    continue;
                batch.insert(KakaoDrawer::itemPosition(*b, listFrame));
                if (!drawer.media)
                    for (const QString& name : drawer.fileNames(tile))
                        names.insert(name);
            }
            if (at >= 1 || !scrollBar || int(batch.size()) >= selected)
                break;
            at = advanced(at, 0.72);
        }
        // A selected tile that wasn't located would be downloaded without ever entering `done`, so
        // the numbers have to agree exactly.
        if (int(batch.size()) != selected)
            unavailable();
    }

    QCoro::Task<void> downloadBatch() {
        const auto [batchResult, photos] = co_await drawer.downloadSelected(names);
        if (drawer.media) {
            // Names are kept only if the order is known and every photo of the batch was saved.
            // Otherwise the batch is left out and the current stretch is closed, so names from
            // before and after the gap don't appear adjacent.
            if (intact && batchResult.failed == 0 && batchResult.saved == int(batch.size()) && photos)
                photoRuns.back().append(*photos);
            else if (!photoRuns.back().isEmpty())
                photoRuns.append(QStringList());
            intact = true;
        }
        result.saved += batchResult.saved;
        result.failed += batchResult.failed;
        result.organized += batchResult.organized;
        // The whole batch is done even if some items failed; those are reported in `failed` and
        // not tried again.
        done.insert(batch.begin(), batch.end());
        batch.clear();
        names.clear();
        if (int(done.size()) < total)
            co_await drawer.clearSelection();
    }

    // One pass over the visible tiles; true when the loop goes on.
    QCoro::Task<bool> pass() {
        checkTotal();
        drawer.requireFocus();
        park();
        co_await scroll(target);
        measure();
        const QRectF inside = areaFrame.adjusted(1, 2, -1, -2);
        struct Visible {
            AXNode tile;
            QRectF frame;
            Position position;
        };
        std::vector<Visible> visible;
        for (const AXNode& tile : drawer.tiles(list)) {
            const auto b = tile.bounds();
            if (!b)
                continue;
            // The point that select() will use. A tile counts as visible when this point is in
            // view, even if the rest of it is cut off.
            const QPointF p(b->left() + 13, b->top() + 13);
            if (p.x() < inside.left() || p.x() >= inside.right() || p.y() < inside.top() ||
                p.y() >= inside.bottom())
                continue;
            visible.push_back({tile, *b, KakaoDrawer::itemPosition(*b, listFrame)});
        }
        // Selecting in position order is what lets the comparison with `lastSelected` below detect
        // a break.
        std::stable_sort(visible.begin(), visible.end(),
                         [](const Visible& a, const Visible& b) { return a.position < b.position; });
        for (const Visible& v : visible) {
            if (int(batch.size()) >= size)
                continue;
            if (done.count(v.position) || batch.count(v.position))
                continue;
            // Pressing a tile that is already selected would unselect it. If it is selected but
            // not in `batch`, the count comparison after the loop fails.
            if (drawer.checkbox(v.tile, v.frame))
                continue;
            const bool expired =
                v.tile.find(2, [](const AXNode& n) { return n.matches(KakaoDrawer::expiredLabels()); })
                    .has_value();
            // An expired tile is never selected but still enters `done`, otherwise the run
            // couldn't reach its total. It also leaves a gap in the photo order.
            if (expired) {
                intact = false;
                if (done.insert(v.position).second)
                    ++result.skipped;
                continue;
            }
            // The tile stays out of both sets, so a later pass can try it again.
            if (!co_await drawer.select(v.tile, v.frame))
                continue;
            batch.insert(v.position);
            if (drawer.media) {
                // A tile that doesn't come after the last one, such as one picked up on the second
                // sweep, breaks the order.
                if (lastSelected && !(*lastSelected < v.position))
                    intact = false;
                lastSelected = v.position;
            } else {
                for (const QString& name : drawer.fileNames(v.tile))
                    names.insert(name);
            }
        }
        park();
        co_await drawer.platform.sleep(35ms, drawer.token);
        const int selected = selectedCount();
        if (selected != int(batch.size()))
            unavailable();
        // Downloads when the batch is full, the bottom is reached or nothing else is left. With 95
        // items and a size of 40, the batches are 40, 40 and 15, the last one because 15 + 80 =
        // 95.
        if (selected > 0 && (selected == size || target >= 1 || selected + int(done.size()) == total)) {
            co_await downloadBatch();
            co_return true; // the rest of this page next
        }
        if (!scrollBar)
            co_return false;
        // The bottom is reached with nothing selected. One more sweep from the top looks for tiles
        // the first one missed; after that the run gives up.
        if (target >= 1) {
            if (secondSweep)
                co_return false;
            secondSweep = true;
            target = 0;
            co_return true;
        }
        if (int(done.size()) >= total)
            co_return false;
        // The second sweep takes smaller steps, so each page shares more than half its height with
        // the one before.
        target = advanced(target, secondSweep ? 0.45 : 0.72);
        co_return true;
    }

    // Photos of the room folder in the order this run could vouch for; replaces the earlier record.
    void writePhotoOrder() const {
        // Callers make sure `destination` is set. With no usable stretch an empty order is still
        // written, so an earlier record doesn't remain.
        PhotoDownloadOrder order;
        for (const QStringList& run : photoRuns)
            if (!run.isEmpty())
                order.newestFirstRuns.append(run);
        try {
            order.write(*drawer.destination);
        } catch (...) {
            // The record is a hint for the PDF export; a download does not fail over it.
        }
    }
};

} // namespace

QCoro::Task<KakaoDrawer::DownloadResult> KakaoDrawer::downloadAll() const {
    requireFocus();
    const auto children = window.nodes(ax::Attribute::children);
    const auto header = std::find_if(children.begin(), children.end(),
                                     [](const AXNode& c) { return c.matches(KakaoLabels::drawerLabels()); });
    const auto headerFrame = header != children.end() ? header->bounds() : std::nullopt;
    if (!headerFrame)
        unavailable();
    const auto total = count(itemPattern());
    // A missing total means the drawer can't be read, while a shown 0 means an empty tab; the two
    // raise different errors.
    if (!total)
        unavailable();
    if (*total < 1)
        throw KakaoError(KakaoError::Kind::drawerEmpty);

    Run run(*this, headerFrame->center(), *total, batchSize());
    // Read before the run moves the pointer, so it can be put back on success and on failure,
    // though only while the messenger is frontmost.
    const std::optional<ax::Point> pointer = platform.input->cursorLocation();
    const auto restorePointer = [&] {
        if (pointer && platform.apps->isActive(app))
            platform.input->warpCursor(*pointer);
    };

    try {
        // A selection left in the drawer: photos start afresh; files may be adopted.
        const auto selected = count(selectionPattern());
        if (media) {
            if (selected && *selected > 0)
                co_await clearSelection();
        } else if (run.total <= run.size && (!selected || *selected < run.total)) {
            // Select All is used only when all the files fit in one batch. Its effect is not
            // checked here: the count read below adopts whatever got selected, and pass() picks
            // the remaining tiles one by one.
            for (const AXNode& child : window.nodes(ax::Attribute::children)) {
                if (!hasRole(child, ax::role::button) || !isEnabled(child) ||
                    !child.matches(selectAllLabels()))
                    continue;
                if (const auto f = child.bounds()) {
                    if (platform.apps->isActive(app) &&
                        platform.ax->performAction(child.element, ax::Action::press) != ax::Error::success)
                        click(f->center(), child);
                    co_await platform.sleep(120ms, token);
                }
                break;
            }
        }

        bool found = false;
        for (const AXNode& child : window.nodes(ax::Attribute::children)) {
            if (!hasRole(child, ax::role::scrollArea))
                continue;
            const auto inner = child.nodes(ax::Attribute::children);
            if (!holdsGrid(inner))
                continue;
            run.area = child;
            run.list = *std::find_if(inner.begin(), inner.end(),
                                     [](const AXNode& n) { return hasRole(n, ax::role::list); });
            const auto bar = std::find_if(inner.begin(), inner.end(),
                                          [](const AXNode& n) { return hasRole(n, ax::role::scrollBar); });
            // The bar is optional; without one, a pass covers what is visible and no scrolling
            // takes place.
            if (bar != inner.end())
                run.scrollBar = *bar;
            found = true;
            break;
        }
        if (!found)
            unavailable();

        // A selection larger than a batch is cleared, a smaller one is adopted, and with none the
        // passes start from nothing.
        const int already = run.selectedCount();
        if (already > run.size)
            co_await clearSelection();
        else if (already >= 1)
            co_await run.preScan(already);

        while (int(run.done.size()) < run.total)
            if (!co_await run.pass())
                break;

        // The passes may stop early. Tiles neither downloaded nor skipped make the run fail, even
        // though the batches already saved stay in place.
        if (int(run.done.size()) != run.total)
            unavailable();
        if (destination && run.result.organized > 0) {
            run.result.folder = destination;
            if (media)
                run.writePhotoOrder();
        }
    } catch (...) {
        // Files already moved into the room folder are there to stay; an order file of an earlier download
        // would no longer describe the folder, so it gives way to what this run could vouch for.
        if (media && destination && run.result.organized > 0)
            run.writePhotoOrder();
        // writePhotoOrder() swallows its own errors, so the exception passed on is the one that
        // ended the run, cancellation included.
        restorePointer();
        throw;
    }
    restorePointer();
    co_return run.result;
}
