// The drawer's element primitives and the download of one selected batch.
#include "automation/KakaoDrawer.h"

#include "automation/KakaoError.h"
#include "automation/KakaoTalkElements.h"
#include "core/RoomAttachmentFolder.h"
#include "platform/BackgroundJob.h"
#include "platform/Fsx.h"
#include "platform/Text.h"
#include "platform/WorkerPools.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

using namespace std::chrono_literals;

using kakao::hasRole;
using kakao::isEnabled;

namespace {

// Being noreturn, it ends the function that calls it, so code after a failed check may dereference
// an optional without testing it again.
[[noreturn]] void unavailable() {
    throw KakaoError(KakaoError::Kind::drawerDownloadUnavailable);
}

// Both ends are inclusive: a width of exactly 14 passes within(width, 14, 23).
bool within(double value, double low, double high) {
    return value >= low && value <= high;
}

// The result window's text holds both markers and exactly two runs of ASCII digits.
std::optional<std::pair<int, int>> resultCounts(const QString& text) {
    static const QString savedMarker = QStringLiteral("저장 완료:");
    static const QString failedMarker = QStringLiteral("실패:");
    if (!text.contains(savedMarker) || !text.contains(failedMarker))
        return std::nullopt;
    std::vector<int> numbers;
    QString piece;
    // Closes the current run of digits. An empty piece is ignored, so several separators in a row
    // add no number. A run too large for int is dropped rather than clamped; when one of two runs
    // is dropped, the size check below rejects the text.
    const auto flush = [&] {
        if (piece.isEmpty())
            return;
        if (const auto n = text::parseInt(piece); n && *n <= std::numeric_limits<int>::max())
            numbers.push_back(int(*n));
        piece.clear();
    };
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9')
            piece.append(c);
        else
            flush();
    }
    // A text that ends in a digit has no separator to close its last run. For "저장 완료: 38, 실패: 2"
    // the loop alone would yield only 38; this call adds the 2.
    flush();
    if (numbers.size() != 2)
        return std::nullopt;
    return std::pair{numbers[0], numbers[1]};
}

} // namespace

// Anchored at both ends, so the selection text and the item total can't be mistaken for each
// other: "12개 선택" matches here but not itemPattern(), where "개" has to end the text.
const QRegularExpression& KakaoDrawer::selectionPattern() {
    static const QRegularExpression pattern =
        text::icuRegex(QStringLiteral("^([\\d,]+)(?:\\s*개 선택|\\s+selected)$"));
    return pattern;
}

const QRegularExpression& KakaoDrawer::itemPattern() {
    static const QRegularExpression pattern =
        text::icuRegex(QStringLiteral("^([\\d,]+)(?:\\s*개|\\s+items?)$"));
    return pattern;
}

const LabelSet& KakaoDrawer::selectAllLabels() {
    static const LabelSet set{QStringLiteral("전체 선택"), QStringLiteral("모두 선택"),
                              QStringLiteral("Select All")};
    return set;
}

const LabelSet& KakaoDrawer::downloadLabels() {
    static const LabelSet set{QStringLiteral("내려받기"), QStringLiteral("다운로드"),
                              QStringLiteral("Download")};
    return set;
}

const LabelSet& KakaoDrawer::expiredLabels() {
    static const LabelSet set{QStringLiteral("만료"), QStringLiteral("다운로드 기간 만료"),
                              QStringLiteral("저장 기간 만료"), QStringLiteral("Expired")};
    return set;
}

const LabelSet& KakaoDrawer::resultTitles() {
    static const LabelSet set{QStringLiteral("저장"), QStringLiteral("Save"), QStringLiteral("Download")};
    return set;
}

// Called before steps that press, click or scroll, because the user can switch windows at any
// moment. The token is checked first, so a cancelled task ends as cancelled and not as an
// unavailable drawer.
void KakaoDrawer::requireFocus() const {
    token.check();
    if (!platform.apps->isActive(app))
        unavailable();
    // Reads the focused window anew and compares it with the stored drawer element. A result
    // window or another chat in front of the drawer fails here.
    const auto focused = root.attribute<ax::Element>(ax::Attribute::focusedWindow);
    if (!focused || *focused != window.element)
        unavailable();
    // The drawer shows the room's name trimmed like every label; a room named with a trailing blank is
    // still this room.
    const LabelSet name{matchedName.trimmed()};
    for (const AXNode& child : window.nodes(ax::Attribute::children))
        if (hasRole(child, ax::role::staticText) && child.matches(name))
            return;
    unavailable();
}

// Only the first matching text decides: if its number can't be parsed or doesn't fit an int, the
// result is empty and later texts are not tried. An empty result therefore differs from a shown 0,
// and callers treat the two differently where it matters.
std::optional<int> KakaoDrawer::count(const QRegularExpression& pattern) const {
    for (const AXNode& child : window.nodes(ax::Attribute::children)) {
        if (!hasRole(child, ax::role::staticText))
            continue;
        const auto value = child.attribute<QString>(ax::Attribute::value);
        if (!value || !pattern.match(*value).hasMatch())
            continue;
        // The leading run of numbers and commas; the commas go.
        QString digits;
        // For "1,204개" the comma is skipped and the loop stops at "개", leaving "1204". Whole code
        // points are walked, so a digit outside the basic plane isn't split into surrogates.
        for (const char32_t c : value->toUcs4()) {
            if (c == U',')
                continue;
            if (!QChar::isNumber(c))
                break;
            digits.append(QString::fromUcs4(&c, 1));
        }
        const auto n = text::parseInt(digits);
        if (!n || *n < 0 || *n > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(*n);
    }
    return std::nullopt;
}

// Finds the selection text, then the small button beside it by geometry, presses that button and
// reads the count again to confirm. With no selection shown it returns without touching anything.
QCoro::Task<void> KakaoDrawer::clearSelection() const {
    requireFocus();
    if (const auto selected = count(selectionPattern()); !selected || *selected < 1)
        co_return;
    const auto children = window.nodes(ax::Attribute::children);
    std::optional<QRectF> textFrame;
    for (const AXNode& child : children) {
        if (!hasRole(child, ax::role::staticText))
            continue;
        const auto value = child.attribute<QString>(ax::Attribute::value);
        if (value && selectionPattern().match(*value).hasMatch()) {
            textFrame = child.bounds();
            // The text's frame is the only reference for locating the button, so there is no way
            // to go on without it.
            if (!textFrame)
                unavailable();
            break;
        }
    }
    if (!textFrame)
        unavailable();
    // The unlabelled button just left of the selection text, on its line.
    std::optional<AXNode> clear;
    // With the text starting at x = 100, an enabled button 18 points wide that ends at x = 92
    // leaves a gap of 8 and fits, provided the two centres lie less than 3 points apart
    // vertically. The first fit is taken.
    for (const AXNode& child : children) {
        if (!hasRole(child, ax::role::button) || !isEnabled(child))
            continue;
        const auto f = child.bounds();
        if (!f || !within(f->width(), 14, 23) || std::abs(f->center().y() - textFrame->center().y()) >= 3 ||
            !within(textFrame->left() - f->right(), 1, 12))
            continue;
        clear = child;
        break;
    }
    if (!clear || !platform.apps->isActive(app))
        unavailable();
    // The accessibility press comes first; a real click is the fallback. The frame is read again
    // for the click, and click() refuses if something else lies at that point.
    if (platform.ax->performAction(clear->element, ax::Action::press) != ax::Error::success) {
        const auto f = clear->bounds();
        if (!f || !click(f->center(), *clear))
            unavailable();
    }
    // The count is read again after a pause, since the press alone proves nothing. Both a vanished
    // selection text and a shown 0 count as cleared.
    co_await platform.sleep(110ms, token);
    if (const auto after = count(selectionPattern()); after && *after != 0)
        unavailable();
}

// Walks exactly two levels, list to sections to groups, and keeps a group only if one of its
// direct children is an image. Other groups in a section are left out.
std::vector<AXNode> KakaoDrawer::tiles(const AXNode& list) const {
    std::vector<AXNode> out;
    for (const AXNode& section : list.nodes(ax::Attribute::children))
        for (const AXNode& tile : section.nodes(ax::Attribute::children)) {
            if (!hasRole(tile, ax::role::group))
                continue;
            const auto inner = tile.nodes(ax::Attribute::children);
            if (std::any_of(inner.begin(), inner.end(),
                            [](const AXNode& c) { return hasRole(c, ax::role::image); }))
                out.push_back(tile);
        }
    return out;
}

// The download loop takes a tile that shows a checkbox while the pointer is elsewhere as selected,
// so a false match here would make it skip an item.
std::optional<AXNode> KakaoDrawer::checkbox(const AXNode& tile, const QRectF& bounds) const {
    for (const AXNode& child : tile.nodes(ax::Attribute::children)) {
        if (!hasRole(child, ax::role::button))
            continue;
        const auto f = child.bounds();
        if (!f)
            continue;
        // The button has to start strictly inside the tile's top left corner. For a tile at (200,
        // 300), a button at (205, 305) gives offsets of 5 and 5 and fits; one flush with the
        // tile's edge gives 0 and doesn't.
        const double dx = f->left() - bounds.left();
        const double dy = f->top() - bounds.top();
        if (dx > 0 && dx < 8 && dy > 0 && dy < 8 && within(f->width(), 12, 30))
            return child;
    }
    return std::nullopt;
}

// A tile at (212, 480.4) in a list at (200, -1000) gets (12, 1480). After scrolling by 300 points
// both frames have shifted alike and the difference is the same; rounding absorbs fractions of a
// point.
KakaoDrawer::ItemPosition KakaoDrawer::itemPosition(const QRectF& frame, const QRectF& list) {
    return ItemPosition{int(std::lround(frame.left() - list.left())),
                        int(std::lround(frame.top() - list.top()))};
}

QStringList KakaoDrawer::fileNames(const AXNode& tile) const {
    QStringList names;
    for (const AXNode& child : tile.nodes(ax::Attribute::children)) {
        if (!hasRole(child, ax::role::staticText))
            continue;
        const auto value = child.attribute<QString>(ax::Attribute::value);
        // A text counts as a name when it has an extension and no slash: "report.pdf" is kept,
        // "a/b.pdf" and "report" are not.
        if (value && !value->contains(QLatin1Char('/')) && !fsx::pathExtension(*value).isEmpty())
            names.append(*value);
    }
    return names;
}

// A return of true means the press or click was delivered, not that the tile is now selected. The
// download loop checks that afterwards against the drawer's own count.
QCoro::Task<bool> KakaoDrawer::select(const AXNode& tile, const QRectF& bounds) const {
    requireFocus();
    // The download loop tests this same offset against the visible area before it calls here, so
    // the point isn't scrolled out of view. It typically falls on the checkbox: a box 5 points in
    // and 20 wide spans 5 to 25.
    const QPointF point(bounds.left() + 13, bounds.top() + 13);
    // Hovering shows the checkbox; the pointer itself is not warped.
    if (auto moved = platform.input->mouseEvent(input::MouseType::moved, ax::Point{point.x(), point.y()}))
        platform.input->post(*moved);
    // The checkbox may take a moment to appear after the hover. Eight tries with 18 ms between
    // them allow at least 144 ms before the plain click below; a press and click that both fail
    // also lead to another try.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (const auto box = checkbox(tile, bounds)) {
            if (platform.ax->performAction(box->element, ax::Action::press) == ax::Error::success ||
                click(point, window)) {
                co_await platform.sleep(23ms, token);
                co_return true;
            }
        }
        co_await platform.sleep(18ms, token);
    }
    // No checkbox could be used, so the tile itself is clicked. Passing the window accepts
    // whatever drawer element lies at the point.
    if (!click(point, window))
        co_return false;
    co_await platform.sleep(23ms, token);
    co_return true;
}

bool KakaoDrawer::click(QPointF point, const AXNode& node) const {
    if (!platform.apps->isActive(app))
        return false;
    ax::Backend* backend = platform.ax;
    if (!backend)
        return false;
    // Asks for the topmost element across the whole system. If another window covers the point,
    // the element found there doesn't descend from `node` and no click is sent.
    const ax::Reply hit =
        backend->elementAtPosition(backend->systemWideElement(), float(point.x()), float(point.y()));
    const auto* element = std::get_if<ax::Element>(&hit.value);
    if (hit.error != ax::Error::success || !element || element->isNull() ||
        !AXNode(*element).hasAncestor(node))
        return false;
    const ax::Point at{point.x(), point.y()};
    // Both events are created before either is posted, so a failure can't leave the mouse button
    // held down.
    auto down = platform.input->mouseEvent(input::MouseType::leftDown, at);
    auto up = platform.input->mouseEvent(input::MouseType::leftUp, at);
    if (!down || !up)
        return false;
    platform.input->setIntegerField(*down, input::Field::clickState, 1);
    platform.input->setIntegerField(*up, input::Field::clickState, 1);
    platform.input->post(*down);
    platform.input->post(*up);
    return true;
}

// Goes by label first and by geometry second. Any doubt in the geometric search gives no button,
// because a wrong pick would press share instead of download.
std::optional<AXNode> KakaoDrawer::downloadButton() const {
    const auto children = window.nodes(ax::Attribute::children);
    for (const AXNode& child : children)
        if (hasRole(child, ax::role::button) && isEnabled(child) && child.matches(downloadLabels()))
            return child;
    // The unlabelled icon pair at the bottom right: share, then download.
    const auto frame = window.bounds();
    if (const auto selected = count(selectionPattern()); !frame || !selected || *selected < 1)
        return std::nullopt;
    std::vector<std::pair<AXNode, double>> candidates;
    for (const AXNode& child : children) {
        if (!hasRole(child, ax::role::button))
            continue;
        const auto f = child.bounds();
        // In a window whose right and bottom edges are at 900 and 700, a 32-point square ending at
        // (880, 680) is 20 points from both edges and qualifies. So does its neighbour ending at x
        // = 842.
        if (!f || !within(f->width(), 28, 36) || !within(f->height(), 28, 36) ||
            !within(frame->bottom() - f->bottom(), 4, 55) || !within(frame->right() - f->right(), 8, 110))
            continue;
        candidates.emplace_back(child, f->center().x());
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    // After sorting by centre, the second entry is the right-hand one. With one candidate or
    // three, the position no longer tells which is the download button.
    if (candidates.size() != 2)
        return std::nullopt;
    const auto left = candidates[0].first.bounds();
    const auto right = candidates[1].first.bounds();
    // The two must look like a pair: nearly the same height and centres 32 to 42 points apart, as
    // with 826 and 864, which differ by 38. Only the button that is returned has to be enabled.
    if (!left || !right || std::abs(left->center().y() - right->center().y()) >= 2 ||
        !within(right->center().x() - left->center().x(), 32, 42) || !isEnabled(candidates[1].first))
        return std::nullopt;
    return candidates[1].first;
}

bool KakaoDrawer::holdsGrid(const std::vector<AXNode>& nodes) {
    return std::any_of(nodes.begin(), nodes.end(),
                       [](const AXNode& n) { return hasRole(n, ax::role::list); });
}

// The download loop fills a batch up to exactly this number. An unreadable bundle path or a
// different version falls back to the smaller batch.
int KakaoDrawer::batchSize() const {
    // One version of the messenger takes 50 photos and videos at a time.
    static const QString largeBatchVersion = QStringLiteral("2010");
    if (media)
        if (const auto bundle = platform.apps->bundlePath(app))
            if (platform.apps->infoString(*bundle, QString::fromLatin1(apps::bundleVersionKey)) ==
                largeBatchVersion)
                return 50;
    return 40;
}

QCoro::Task<std::pair<KakaoDrawer::DownloadResult, std::optional<QStringList>>>
KakaoDrawer::downloadSelected(const QSet<QString>& names) const {
    requireFocus();
    // Taken before anything is pressed, so the batch's files are the ones that appear afterwards.
    const std::optional<QSet<QString>> before =
        destination ? RoomAttachmentFolder::downloads(platform.services) : std::nullopt;
    if (const auto selected = count(selectionPattern()); !selected || *selected < 1)
        unavailable();
    // An absent button and a button without a frame both leave `frame` empty, so the single test
    // below covers both.
    const auto button = downloadButton();
    const auto frame = button ? button->bounds() : std::nullopt;
    if (!frame || !platform.apps->isActive(app))
        unavailable();
    if (platform.ax->performAction(button->element, ax::Action::press) != ax::Error::success &&
        !click(frame->center(), *button))
        unavailable();

    std::optional<std::pair<DownloadResult, AXNode>> shown;
    // 450 checks with 400 ms between them wait about three minutes. Running out raises a different
    // error from the earlier ones, because by then the download has been started.
    for (int check = 0; check < 450; ++check) {
        token.check();
        shown = downloadResult();
        if (shown)
            break;
        co_await platform.sleep(400ms, token);
    }
    if (!shown)
        throw KakaoError(KakaoError::Kind::drawerDownloadUnconfirmed);

    DownloadResult result = shown->first;
    std::optional<QStringList> order;
    if (destination) {
        // With the export folder on another file system every file is copied byte by byte, dozens of videos
        // at a time: the placing runs on a worker while this waits, with the result window still open.
        QCoro::Task<RoomAttachmentFolder::Placement> placing =
            onPool(workerPools::userInitiated(), [before, count = result.saved, media = media, names,
                                                  at = *destination, services = platform.services,
                                                  beforeMoves = beforeMoves] {
                return RoomAttachmentFolder::organize(before, count, media, names, at, services, beforeMoves);
            });
        const RoomAttachmentFolder::Placement placed = co_await placing;
        result.organized = placed.moved;
        order = placed.photoOrder;
    }
    // The outcome of the press is not tested here. A result window that stays focused makes the
    // next requireFocus() throw.
    if (const auto close = shown->second.attribute<ax::Element>(ax::Attribute::closeButton))
        platform.ax->performAction(*close, ax::Action::press);
    co_await platform.sleep(120ms, token);
    co_return std::pair{result, order};
}

std::optional<std::pair<KakaoDrawer::DownloadResult, AXNode>> KakaoDrawer::downloadResult() const {
    const auto focused = root.attribute<ax::Element>(ax::Attribute::focusedWindow);
    if (!focused)
        return std::nullopt;
    const AXNode result(*focused);
    // The title alone is not enough: a window with a matching title but no text with both counts
    // gives nothing, and the caller keeps polling.
    if (!result.matches(resultTitles()))
        return std::nullopt;
    for (const AXNode& child : result.nodes(ax::Attribute::children)) {
        if (!hasRole(child, ax::role::staticText))
            continue;
        const auto value = child.attribute<QString>(ax::Attribute::value);
        if (!value)
            continue;
        if (const auto counts = resultCounts(*value)) {
            DownloadResult r;
            r.saved = counts->first;
            r.failed = counts->second;
            return std::pair{r, result};
        }
    }
    return std::nullopt;
}
