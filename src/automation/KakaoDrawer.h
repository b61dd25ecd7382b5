#pragma once

#include "automation/AXNode.h"
#include "automation/KakaoPlatform.h"
#include "automation/LabelSet.h"
#include "platform/Cancel.h"

#include <QPointF>
#include <QRectF>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// One download of a room drawer's tab: the messenger's drawer window, the room it belongs to and where the
// files go. Built by KakaoTalk::openRoom and never changed; every operation reads the messenger afresh.
struct KakaoDrawer {
    // A tile's place: its frame origin minus the list's frame origin, in whole points. Tiles move with the
    // list when the grid scrolls, so a position names one tile for a whole run. Ordered top to bottom, then
    // left to right.
    struct ItemPosition {
        int x = 0;
        int y = 0;
        friend bool operator==(const ItemPosition&, const ItemPosition&) = default;
        friend std::strong_ordering operator<=>(const ItemPosition& a, const ItemPosition& b) {
            if (const auto c = a.y <=> b.y; c != 0)
                return c;
            return a.x <=> b.x;
        }
    };

    // The counts of one download, summed over its batches.
    struct DownloadResult {
        int saved = 0;                 // counted as saved by the messenger's result window
        int failed = 0;                // counted as failed there
        int skipped = 0;               // expired tiles, each once
        int organized = 0;             // files moved into the room's attachment folder
        std::optional<QString> folder; // that folder, when at least one file was moved into it
        friend bool operator==(const DownloadResult&, const DownloadResult&) = default;
    };

    KakaoPlatform platform;
    qint32 app = 0; // the messenger's process
    AXNode root;    // its application element
    AXNode window;  // the drawer window
    // The room's name as the search matched it, with a blank and the room's position among the search's
    // rows when it found several; it names the room's folder.
    QString roomName;
    // The name the search matched, without a position: the drawer window shows this one, so the focus
    // check compares it (both sides trimmed, as the header text is).
    QString matchedName;
    bool media = true;                  // the photos-and-videos tab, else the files tab
    std::optional<QString> destination; // the room's "첨부" folder; none leaves the files in Downloads
    CancelToken token;                  // the cancellation of the task that runs the download
    // Runs on the worker that places a batch's files, between the check and the moves (a test seam).
    std::function<void()> beforeMoves;

    // Downloads every item of the tab batch by batch. Throws KakaoError or Cancelled.
    QCoro::Task<DownloadResult> downloadAll() const;

    // ---- the steps a download is built from (used by the download itself and by its tests)

    // The drawer window of this room still has the focus, with the messenger frontmost.
    // Throws drawerDownloadUnavailable or Cancelled.
    void requireFocus() const;
    // The number shown by the drawer's first static text that matches `pattern`.
    std::optional<int> count(const QRegularExpression& pattern) const;
    // Unselects every selected item. Throws drawerDownloadUnavailable or Cancelled.
    QCoro::Task<void> clearSelection() const;
    // The grid's tiles in the list's order.
    std::vector<AXNode> tiles(const AXNode& list) const;
    // The checkbox a tile shows, given the tile's frame.
    std::optional<AXNode> checkbox(const AXNode& tile, const QRectF& bounds) const;
    static ItemPosition itemPosition(const QRectF& frame, const QRectF& list);
    // The file names a tile shows.
    QStringList fileNames(const AXNode& tile) const;
    // Selects one tile; true when its checkbox was pressed or the tile clicked.
    QCoro::Task<bool> select(const AXNode& tile, const QRectF& bounds) const;
    // A left click at `point`, made only when the element there is `node` or lies inside it.
    bool click(QPointF point, const AXNode& node) const;
    // The messenger's button that downloads the selection.
    std::optional<AXNode> downloadButton() const;
    // Whether one of `nodes` is a list (the grid inside a scroll area).
    static bool holdsGrid(const std::vector<AXNode>& nodes);

    // Downloads the current selection and places its files. Returns the batch's counts and the saved photo
    // names in selection order (none when the placement cannot tell). Throws KakaoError or Cancelled.
    QCoro::Task<std::pair<DownloadResult, std::optional<QStringList>>>
    downloadSelected(const QSet<QString>& names) const;
    // The messenger's result window with its counts, when it is the focused window.
    std::optional<std::pair<DownloadResult, AXNode>> downloadResult() const;

    // How many tiles one batch takes.
    int batchSize() const;

    static const LabelSet& selectAllLabels();
    static const LabelSet& downloadLabels();
    static const LabelSet& expiredLabels();
    static const LabelSet& resultTitles();
    // "^([\d,]+)(?:\s*개 선택|\s+selected)$": the number of selected items.
    static const QRegularExpression& selectionPattern();
    // "^([\d,]+)(?:\s*개|\s+items?)$": the number of items of the open tab.
    static const QRegularExpression& itemPattern();
};

template <> struct std::hash<KakaoDrawer::ItemPosition> {
    std::size_t operator()(const KakaoDrawer::ItemPosition& p) const noexcept {
        return std::hash<long long>()((static_cast<long long>(p.y) << 32) ^ static_cast<unsigned>(p.x));
    }
};
