// The messenger's drawer window, its grid of tiles, the selection, downloads and the result window.
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimMessenger.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace sim {

namespace {
// Screen coordinates, not offsets. The fixed literals in buildDrawer and updateDrawerChrome are
// built on them: 916 is drawerX plus a 16 pixel inset, so moving the drawer means changing those
// numbers as well.
constexpr double drawerX = 900, drawerY = 60, drawerHeight = 820;
constexpr double gridTop = 190, gridHeight = 620;
// tileStep is the tile plus a gap of 6. At the default width of 520 the list is 508 wide, and (508
// - 2) / 124 rounds down to four columns.
constexpr double tileSize = 118, tileStep = 124, sectionHeader = 28;
constexpr double virtualMargin = 300;
const QString photoName = QStringLiteral("KakaoTalk_Photo_%1%2.%3");
const QString videoName = QStringLiteral("KakaoTalk_Video_%1%2.%3");
const QString stampFormat = QStringLiteral("yyyy-MM-dd-HH-mm-ss");
const QString countKo = QStringLiteral("%1개"), countEn = QStringLiteral("%1 items");
const QString selectedKo = QStringLiteral("%1개 선택"), selectedEn = QStringLiteral("%1 selected");
const QString resultKo = QStringLiteral("저장 완료: %1개, 실패: %2개");
const QString resultEn = QStringLiteral("Saved: %1, Failed: %2");
const QString viewerTitle = QStringLiteral("미리보기");

// The English locale is fixed here so that 1234 becomes 1,234 whatever the machine's own locale
// is.
QString grouped(int n) {
    return QLocale(QLocale::English).toString(n);
}

// The hue steps by 47 degrees per index and wraps at 360, so index 7 gives 329 and index 8 gives
// 16. Neighbouring items therefore differ in colour, and the same index gives the same picture on
// each call.
QByteArray tinyImage(const QString& extension, int index) {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((index * 47) % 360, 160, 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const bool png = extension.compare(QStringLiteral("png"), Qt::CaseInsensitive) == 0;
    // An image format may have no encoder in the running Qt. The fallback is PNG whatever the
    // extension says, and the buffer is emptied and rewound first so that no partial output stays
    // in front of it.
    if (!image.save(&buffer, png ? "PNG" : "JPEG") || bytes.isEmpty()) {
        bytes.clear();
        buffer.seek(0);
        image.save(&buffer, "PNG");
    }
    return bytes;
}

// `name` in `folder`, or with " (1)", " (2)" … before the extension when that is taken.
QString freeDownloadPath(const QString& folder, const QString& name) {
    const QDir dir(folder);
    QString path = dir.filePath(name);
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    // Only the last suffix counts: for "a.tar.gz" the base is "a.tar", and the first alternative
    // is "a.tar (1).gz".
    const QString base = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    // exists() follows links and is false for a link whose target is gone. The extra symlink test
    // treats such a name as taken, so the download does not write through the link.
    for (int n = 1; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = dir.filePath(suffix.isEmpty() ? QStringLiteral("%1 (%2)").arg(base).arg(n)
                                             : QStringLiteral("%1 (%2).%3").arg(base).arg(n).arg(suffix));
    return path;
}
} // namespace

// Flattens the open tab of the drawer's room into one list, copied anew from the scenario on each
// call, so scenario changes show up at the next call. An index into this list is the position that
// the selection, the tiles and the hover set refer to. An unknown room gives an empty list.
std::vector<SimMessenger::Item> SimMessenger::items() const {
    std::vector<Item> out;
    const Room* r = nullptr;
    for (const Room& x : desk.scenario().rooms)
        if (x.id == drawer.roomId)
            r = &x;
    if (!r)
        return out;
    if (drawer.media) {
        for (const MediaItem& m : r->media) {
            Item i;
            i.kind = m.kind;
            i.extension = !m.extension.isEmpty()       ? m.extension
                          : m.kind == MediaKind::photo ? QStringLiteral("jpeg")
                                                       : QStringLiteral("mp4");
            i.expired = m.expired;
            i.failDownload = m.failDownload;
            i.month = m.month;
            i.content = m.content;
            out.push_back(i);
        }
    } else {
        for (const FileItem& f : r->files) {
            Item i;
            i.media = false;
            i.fileName = f.fileName;
            i.sizeText = f.sizeText;
            i.expired = f.expired;
            i.failDownload = f.failDownload;
            i.month = f.month;
            i.content = f.content;
            out.push_back(i);
        }
    }
    return out;
}

int SimMessenger::itemCount() const {
    return int(items().size());
}

// Asking for the room and tab already on show only raises the window, keeping selection and
// scroll. Anything else, even the other tab of the same room, closes the window and builds a new
// one. The hook is emitted in both cases.
void SimMessenger::openDrawer(int roomId, bool media) {
    if (drawer.window && drawer.roomId == roomId && drawer.media == media) {
        desk.showWindow(drawer.window);
        desk.emitHook(Hook::drawerOpened, roomId);
        return;
    }
    closeDrawer();
    drawer.roomId = roomId;
    drawer.media = media;
    buildDrawer();
    desk.showWindow(drawer.window);
    desk.emitHook(Hook::drawerOpened, roomId);
}

// The result and viewer windows outlive the drawer, and a reopened drawer keeps its width.
void SimMessenger::closeDrawer() {
    if (drawer.window)
        desk.remove(drawer.window);
    // Starting from a fresh struct drops every pointer into the removed window at once, along with
    // selection, scroll, hover set and the batch counter, which counts from 1 again in the next
    // drawer.
    Drawer fresh;
    fresh.width = drawer.width;
    fresh.result = drawer.result;
    fresh.viewer = drawer.viewer;
    drawer = fresh;
}

// Serves the first opening, tab switches and ordinary resizes. Selection and scroll live in the
// drawer struct and survive a rebuild, so a caller that needs them reset must do it before
// calling.
void SimMessenger::buildDrawer() {
    Room* r = room(drawer.roomId);
    if (!r)
        return;
    // Rebuilt in place: the window keeps its identity across tab switches and resizes.
    SimElement* w = drawer.window;
    if (w) {
        // The loop walks a copy of the child list, so removing elements cannot disturb the
        // iteration. The close button is spared because only the branch that creates the window
        // adds one.
        for (SimElement* c : std::vector<SimElement*>(w->children))
            if (c != w->closeButton)
                desk.remove(c);
        // placeGrid and updateDrawerChrome take a non-null pointer or a map entry to mean that the
        // element still exists, so all of them are reset before the parts are made again.
        drawer.area = drawer.list = drawer.scrollBar = nullptr;
        drawer.sections.clear();
        drawer.tiles.clear();
        drawer.chrome.clear();
        w->frame = QRectF(drawerX, drawerY, drawer.width, drawerHeight);
        w->closeButton->frame = QRectF(drawerX + 8, drawerY + 6, 14, 16);
    } else {
        w = make(app, ax::role::window, t(Text::drawer),
                 QRectF(drawerX, drawerY, drawer.width, drawerHeight));
        drawer.window = w;
        addCloseButton(w, [this] { closeDrawer(); });
    }
    if (!faults().headerMissing)
        make(w, ax::role::staticText, {}, QRectF(916, 72, 200, 22))->value = t(Text::drawer);
    make(w, ax::role::staticText, {}, QRectF(916, 98, 300, 18))->value = r->displayName;
    const std::pair<Text, QRectF> tabs[] = {{Text::mediaTab, QRectF(916, 124, 100, 26)},
                                            {Text::filesTab, QRectF(1022, 124, 60, 26)},
                                            {Text::linksTab, QRectF(1088, 124, 60, 26)}};
    for (int i = 0; i < 3; ++i) {
        SimElement* tab = make(w, ax::role::radioButton, t(tabs[i].first), tabs[i].second);
        tab->hasSelected = true;
        tab->selected = (i == 0 && drawer.media) || (i == 1 && !drawer.media);
        // The third tab gets no press action and is never marked selected; only the first two
        // switch the grid.
        if (i < 2)
            tab->actions[ax::Action::press] = [this, i] {
                const bool media = i == 0;
                if (drawer.media != media) {
                    drawer.media = media;
                    // Positions index the open tab's list, so a selection carried over would name
                    // unrelated items. Pressing the tab that is already open changes nothing and
                    // still succeeds.
                    drawer.selection.clear();
                    drawer.scroll = 0;
                    buildDrawer();
                }
                return ax::Error::success;
            };
    }
    // Without the grid, area and list stay null: placeGrid then returns at once, and the chrome
    // goes to the end of the window's children.
    if (!faults().gridMissing) {
        drawer.area = make(w, ax::role::scrollArea, {}, QRectF(drawerX, gridTop, drawer.width, gridHeight));
        drawer.list = make(drawer.area, ax::role::list);
    }
    updateDrawerChrome();
    placeGrid();
}

// The counts, the clear button, the selection text, "전체 선택" and the icon buttons, in a fixed order.
void SimMessenger::updateDrawerChrome() {
    // Removes and remakes the whole chrome, so an element pointer taken earlier does not carry
    // over a selection change. It must run after each change to the selection, the item list or
    // the width, since setSelected and placeGrid do not call it.
    SimElement* w = drawer.window;
    if (!w)
        return;
    // The right-hand controls keep their distance from the right edge: at width 700 dx is 180 and
    // the clear button moves from 1156 to 1336. The item count on the left stays put.
    const double dx = drawer.width - 520;
    const bool english = desk.scenario().language == Language::en;
    const int n = itemCount();
    const int s = int(drawer.selection.size());
    for (SimElement* c : drawer.chrome)
        desk.remove(c);
    drawer.chrome.clear();
    const auto chrome = [&](const char* role, const QString& title, QRectF frame) {
        return make(w, role, title, frame);
    };
    std::vector<SimElement*> made;
    if (!faults().itemCountMissing) {
        SimElement* count = chrome(ax::role::staticText, {}, QRectF(916, 160, 120, 20));
        count->value =
            (english ? countEn : countKo).arg(faults().thousandsCount ? grouped(n) : QString::number(n));
        made.push_back(count);
    }
    // The clear button and the selection text exist only while something is selected, so with an
    // empty selection they are absent, not disabled.
    if (s >= 1) {
        if (!faults().clearButtonMissing) {
            SimElement* clear = chrome(ax::role::button, {}, QRectF(1156 + dx, 161, 18, 18));
            clear->hasEnabled = true;
            const auto press = [this] {
                // With the fault on, the press still reports success while the selection stays, so
                // a caller can notice only by looking at the selection again.
                if (!faults().clearIneffective)
                    clearSelection();
                return ax::Error::success;
            };
            clear->actions[ax::Action::press] = press;
            clear->onClick = [press] { press(); };
            made.push_back(clear);
        }
        SimElement* selected = chrome(ax::role::staticText, {}, QRectF(1180 + dx, 160, 100, 20));
        selected->value = (english ? selectedEn : selectedKo).arg(s);
        made.push_back(selected);
    }
    if (!drawer.media || faults().selectAllBothTabs) {
        SimElement* all = chrome(ax::role::button, t(Text::selectAll), QRectF(1300 + dx, 158, 100, 24));
        all->hasEnabled = true;
        const auto selectAll = [this] {
            // Items already selected keep their place and the rest follow in grid order: with five
            // items and 3 selected, the result is 3, 0, 1, 2, 4. Downloads run in that order.
            const int count = itemCount();
            for (int p = 0; p < count; ++p)
                if (std::find(drawer.selection.begin(), drawer.selection.end(), p) == drawer.selection.end())
                    setSelected(p, true);
            updateDrawerChrome();
            return ax::Error::success;
        };
        all->actions[ax::Action::press] = selectAll;
        // A click selects all too: the automation clicks it when the press fails.
        all->onClick = [selectAll] { selectAll(); };
        made.push_back(all);
    }
    const auto download = [this] {
        // Tested at the moment of the press, on top of the enabled attribute set when the button
        // was made, so a press on a disabled button fails and schedules nothing.
        if (drawer.selection.empty() || faults().downloadButtonDisabled)
            return ax::Error::failure;
        startDownload();
        return ax::Error::success;
    };
    const auto downloadButton = [&](const QString& title, const QRectF& frame) {
        if (faults().downloadButtonMissing)
            return;
        SimElement* b = chrome(ax::role::button, title, frame);
        b->hasEnabled = true;
        b->enabled = s >= 1 && !faults().downloadButtonDisabled;
        b->actions[ax::Action::press] = download;
        b->onClick = [download] { download(); };
        made.push_back(b);
    };
    if (faults().labelledDownload) {
        downloadButton(t(Text::download), QRectF(1290 + dx, 832, 110, 32));
    } else {
        // Neither icon button has a title and the share button has no action, so only position and
        // order tell them apart: share comes first, download second.
        SimElement* share = chrome(ax::role::button, {}, QRectF(1340 + dx, 832, 32, 32));
        share->hasEnabled = true;
        made.push_back(share);
        downloadButton({}, QRectF(1378 + dx, 832, 32, 32));
    }
    // Chrome sits between the tabs and the grid.
    auto& kids = w->children;
    // The new elements are taken out of the child list and put back as one block in front of the
    // scroll area. The insertion point is looked up after the erasing, because erasing from the
    // vector invalidates iterators.
    for (SimElement* e : made)
        std::erase(kids, e);
    auto at = drawer.area ? std::find(kids.begin(), kids.end(), drawer.area) : kids.end();
    kids.insert(at, made.begin(), made.end());
    drawer.chrome = made;
}

// Computes the whole layout from items, width and scroll value, then moves, adds or removes
// elements to match. Existing tiles are reused, so they keep their identity when the grid scrolls
// or is resized in place.
void SimMessenger::placeGrid() {
    if (!drawer.list)
        return;
    const std::vector<Item> all = items();
    const double listWidth = drawer.width - 12;
    const int columns = std::max(1, int(std::floor((listWidth - 2) / tileStep)));
    struct Section {
        QString month;
        std::vector<int> positions;
        double top = 0, height = 0;
    };
    std::vector<Section> sections;
    for (int p = 0; p < int(all.size()); ++p) {
        // A section starts wherever the month differs from the previous item's, with no sorting,
        // so a month that comes back later in the list gets a second section.
        if (sections.empty() || sections.back().month != all[std::size_t(p)].month)
            sections.push_back(Section{all[std::size_t(p)].month, {}, 0, 0});
        sections.back().positions.push_back(p);
    }
    double height = 0;
    for (Section& s : sections) {
        s.top = height;
        // Division rounded up: nine items in four columns give (9 + 3) / 4 = 3 rows, and a section
        // height of 28 + 3 * 124 = 400.
        const int rows = int((s.positions.size() + std::size_t(columns) - 1) / std::size_t(columns));
        s.height = sectionHeader + tileStep * rows;
        height += s.height;
    }
    // The scroll value runs from 0 to 1 over the part that does not fit. Content 1240 high
    // overflows by 620, so 0.5 puts the list's top at 190 - 310 = -120, and 1 brings its bottom to
    // the area's bottom at 810. With no overflow the value has no effect.
    const double overflow = std::max(height - gridHeight, 0.0);
    const double listY = gridTop - drawer.scroll * overflow;
    drawer.list->frame = QRectF(drawerX, listY, listWidth, std::max(height, 1.0));

    // The scroll bar exists only when the list is taller than the area.
    if (overflow > 0 && !drawer.scrollBar) {
        drawer.scrollBar = make(drawer.area, ax::role::scrollBar, {}, QRectF());
        drawer.scrollBar->writers[ax::Attribute::value] =
            writer<double>(&Faults::gridScrollRejects, [this](double d) {
                drawer.scroll = std::clamp(d, 0.0, 1.0);
                placeGrid();
            });
    } else if (overflow <= 0 && drawer.scrollBar) {
        desk.remove(drawer.scrollBar);
        drawer.scrollBar = nullptr;
    }
    if (drawer.scrollBar) {
        drawer.scrollBar->frame = QRectF(drawerX + drawer.width - 12, gridTop, 12, gridHeight);
        drawer.scrollBar->value = drawer.scroll;
    }

    // With the virtualized grid only what touches the band from -110 to 1110 exists as elements;
    // otherwise everything does.
    const auto visible = [&](double top, double bottom) {
        return !faults().virtualizedGrid ||
               (bottom >= gridTop - virtualMargin && top <= gridTop + gridHeight + virtualMargin);
    };
    std::vector<SimElement*> order;
    for (int si = 0; si < int(sections.size()); ++si) {
        const Section& s = sections[std::size_t(si)];
        const double top = listY + s.top;
        // The lookup inserts a null entry when there is none, so the branch for an invisible
        // section has to erase it again. The reference must not be used after that erase.
        SimElement*& section = drawer.sections[si];
        if (!visible(top, top + s.height)) {
            if (section) {
                // The tiles belong to the section being removed. Entries left in the map would
                // make a later pass reuse elements that are gone.
                for (int p : s.positions)
                    drawer.tiles.erase(p);
                desk.remove(section);
                section = nullptr;
            }
            drawer.sections.erase(si);
            continue;
        }
        if (!section) {
            section = make(drawer.list, ax::role::group);
            make(section, ax::role::staticText)->value = s.month;
        }
        section->frame = QRectF(drawerX, top, listWidth, s.height);
        section->children.front()->frame = QRectF(drawerX + 8, top, 200, sectionHeader);
        order.push_back(section);
        // Tiles that come back into view were made later than their neighbours, so the child order
        // is rebuilt with the month text first and the tiles by position.
        std::vector<SimElement*> sectionKids{section->children.front()};
        for (std::size_t k = 0; k < s.positions.size(); ++k) {
            const int p = s.positions[k];
            const Item& item = all[std::size_t(p)];
            // With four columns, the item at k = 5 lands in column 1 of row 1: x is 908 + 124 =
            // 1032, and y is the section's top + 28 + 124.
            const QRectF f(drawerX + 8 + tileStep * double(k % std::size_t(columns)),
                           top + sectionHeader + tileStep * double(k / std::size_t(columns)), tileSize,
                           tileSize);
            SimElement*& tile = drawer.tiles[p];
            if (!visible(f.top(), f.bottom())) {
                if (tile)
                    desk.remove(tile);
                drawer.tiles.erase(p);
                continue;
            }
            if (!tile) {
                tile = make(section, ax::role::group);
                make(tile, ax::role::image);
                if (!item.media) {
                    make(tile, ax::role::staticText)->value = item.fileName;
                    make(tile, ax::role::staticText)->value = item.sizeText;
                }
                if (item.expired) {
                    SimElement* holder = tile;
                    if (faults().expiredInOverlay)
                        holder = make(tile, ax::role::group);
                    make(holder, ax::role::staticText)->value = t(Text::expired);
                }
                tile->onClick = [this, p] { toggleItem(p, true); };
                tile->onHover = [this, p](bool in) {
                    if (in)
                        drawer.hovered.insert(p);
                    else
                        drawer.hovered.erase(p);
                    if (!in) {
                        showCheckbox(p, false);
                        return;
                    }
                    // The hover set is updated at once while the checkbox waits for the hover
                    // delay. The timer checks the set again, so a pointer that left in the
                    // meantime shows nothing, and it captures the position instead of the tile,
                    // which may have been removed by then.
                    const auto wait = delay(&Timing::hover);
                    if (wait.count() == 0)
                        showCheckbox(p, true);
                    else
                        after(wait, [this, p] {
                            if (drawer.hovered.count(p))
                                showCheckbox(p, true);
                        });
                };
            }
            tile->frame = f;
            tile->nonFinite = faults().nonFiniteFrames;
            for (SimElement* c : tile->children) {
                if (c->role == QLatin1String(ax::role::button))
                    c->frame = QRectF(f.x() + 4, f.y() + 4, 22, 22);
                else if (c->role == QLatin1String(ax::role::image) ||
                         c->role == QLatin1String(ax::role::group))
                    c->frame = f;
            }
            // On a file tile the name sits 80 below the tile's top and the size 98 below it.
            int text = 0;
            for (SimElement* c : tile->children)
                if (c->role == QLatin1String(ax::role::staticText)) {
                    const bool isExpired = item.expired && c == tile->children.back();
                    c->frame = isExpired ? QRectF(f.x() + 30, f.y() + 6, 60, 16)
                                         : QRectF(f.x() + 8, f.y() + 80 + 18.0 * text++, 102, 16);
                }
            for (SimElement* c : tile->children)
                if (c->role == QLatin1String(ax::role::group) && !c->children.empty())
                    c->children.front()->frame = QRectF(f.x() + 30, f.y() + 6, 60, 16);
            // Run on each layout so that a tile made anew gets its checkbox back when its position
            // is selected or hovered.
            showCheckbox(p, drawer.hovered.count(p) > 0);
            sectionKids.push_back(tile);
        }
        section->children = sectionKids;
    }
    drawer.list->children = order;
}

// The flag is only one reason for a checkbox: a selected item keeps its box when the pointer
// leaves. A position without a tile is ignored, and the box appears when placeGrid makes the tile.
void SimMessenger::showCheckbox(int position, bool hovered) {
    auto it = drawer.tiles.find(position);
    if (it == drawer.tiles.end() || !it->second)
        return;
    SimElement* tile = it->second;
    const bool selected =
        std::find(drawer.selection.begin(), drawer.selection.end(), position) != drawer.selection.end();
    const bool wanted = selected || hovered || faults().checkboxAlwaysShown;
    SimElement* box = nullptr;
    for (SimElement* c : tile->children)
        if (c->role == QLatin1String(ax::role::button))
            box = c;
    if (wanted && !box) {
        // The tile's frame is optional and is read unchecked here; placeGrid sets it before
        // calling this method.
        const QRectF f = *tile->frame;
        box = make(tile, ax::role::button, {}, QRectF(f.x() + 4, f.y() + 4, 22, 22));
        box->nonFinite = tile->nonFinite;
        box->hasEnabled = true;
        if (!faults().checkboxAXPressUnsupported)
            box->actions[ax::Action::press] = [this, position] {
                toggleItem(position, false);
                return ax::Error::success;
            };
        box->onClick = [this, position] { toggleItem(position, false); };
    } else if (!wanted && box) {
        desk.remove(box);
    }
}

// Appends, so the selection keeps the order in which items were picked, and setting a state twice
// changes nothing. Positions are not range-checked; finishDownload skips those outside the list.
void SimMessenger::setSelected(int position, bool on) {
    auto& sel = drawer.selection;
    const auto it = std::find(sel.begin(), sel.end(), position);
    if (on && it == sel.end())
        sel.push_back(position);
    else if (!on && it != sel.end())
        sel.erase(it);
    showCheckbox(position, drawer.hovered.count(position) > 0);
}

// Unselects every item; a checkbox stays only where the pointer still hovers.
void SimMessenger::clearSelection() {
    // showCheckbox reads the selection, so it must already be empty when the boxes are updated;
    // the copy remembers which tiles to visit.
    const std::vector<int> old = drawer.selection;
    drawer.selection.clear();
    for (int p : old)
        showCheckbox(p, drawer.hovered.count(p) > 0);
    updateDrawerChrome();
}

void SimMessenger::toggleItem(int position, bool fromClick) {
    // Applies to clicks on the tile itself; the checkbox passes false and still toggles. The
    // viewer window is made once and then only raised, and this path neither changes the selection
    // nor emits the hook.
    if (fromClick && faults().tileClickOpensViewer) {
        if (!drawer.viewer) {
            drawer.viewer = make(app, ax::role::window, viewerTitle, QRectF(600, 100, 700, 700));
            SimElement* viewer = drawer.viewer;
            addCloseButton(viewer, [this, viewer] {
                desk.remove(viewer);
                drawer.viewer = nullptr;
            });
        }
        desk.showWindow(drawer.viewer);
        return;
    }
    const bool on =
        std::find(drawer.selection.begin(), drawer.selection.end(), position) == drawer.selection.end();
    setSelected(position, on);
    // The neighbour is added only when selecting: a click on 3 selects 3 and 4, and a second click
    // on 3 leaves 4 selected.
    if (on && faults().clickSelectsTwo && position + 1 < itemCount())
        setSelected(position + 1, true);
    updateDrawerChrome();
    desk.emitHook(Hook::tileSelected, position);
}

// The wait grows with the number of items selected at the press: a base of 200 ms and 50 ms per
// item make 350 ms for three. What gets downloaded is the selection at the time finishDownload
// runs.
void SimMessenger::startDownload() {
    const int count = int(drawer.selection.size());
    after(delay(&Timing::downloadBase) + delay(&Timing::downloadPerItem) * count,
          [this] { finishDownload(); });
}

void SimMessenger::finishDownload() {
    // Closing the drawer before the delay ends cancels the download: no file, hook or result
    // follows.
    if (!drawer.window)
        return;
    const int batch = ++drawer.batch;
    desk.emitHook(Hook::downloadStarted, batch);
    const std::vector<Item> all = items();
    // Taken once, so all files of a batch share one stamp. It follows the desktop's clock, in
    // local time.
    const QString stamp = QLocale::c().toString(desk.clock().now().toLocalTime(), stampFormat);
    const bool single = drawer.selection.size() == 1 && faults().singleWithoutNumber;
    int saved = 0, failed = 0;
    QDir().mkpath(desk.services().downloads);
    for (int p : drawer.selection) {
        if (p < 0 || p >= int(all.size()))
            continue;
        const Item& item = all[std::size_t(p)];
        // A failed item uses up no number: if the second of three media items is expired, the
        // files are numbered -001 and -002, and the result reports one failure.
        if (item.expired || item.failDownload) {
            ++failed;
            continue;
        }
        ++saved;
        QString name;
        if (item.media) {
            const QString number =
                single ? QString() : QStringLiteral("-%1").arg(saved, 3, 10, QLatin1Char('0'));
            // The three values go in with a single arg call, so a percent sign inside the
            // extension is not taken for a placeholder.
            name = (item.kind == MediaKind::photo ? photoName : videoName).arg(stamp, number, item.extension);
        } else {
            // Only the last path component: a stored item name must not lead outside Downloads.
            name = QFileInfo(item.fileName).fileName();
            if (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String(".")) {
                --saved;
                ++failed;
                continue;
            }
            // Renaming comes before the search for a free path, so the collision test sees the
            // final name. Upper case changes the extension too, and form D splits Hangul syllables
            // into their parts, giving different characters that look the same.
            if (faults().downloadName == DownloadName::upperCase)
                name = name.toUpper();
            else if (faults().downloadName == DownloadName::decomposed)
                name = name.normalized(QString::NormalizationForm_D);
        }
        const QString path = faults().overwriteCollision ? QDir(desk.services().downloads).filePath(name)
                                                         : freeDownloadPath(desk.services().downloads, name);
        QByteArray content = item.content;
        // Content comes from the item itself, then from the scenario's callback, then from a
        // generator; an empty result at one stage falls through to the next.
        if (content.isEmpty() && desk.scenario().itemContent)
            if (const Room* r = room(drawer.roomId))
                content = desk.scenario().itemContent(*r, item.media, p);
        if (content.isEmpty())
            content = faults().realImages && item.media && item.kind == MediaKind::photo
                          ? tinyImage(item.extension, p)
                          : deterministicBytes(name + QString::number(drawer.roomId), 64);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write(content);
            f.close();
            written << path;
            desk.note(QStringLiteral("file downloaded: %1").arg(path));
        }
    }
    // resultMissingFrom names the first batch without a result: with 3, batches 1 and 2 show one,
    // and batch 3 and later do not.
    const bool missing =
        faults().resultMissing || (faults().resultMissingFrom && batch >= *faults().resultMissingFrom);
    if (missing) {
        // Normally closeResult clears the selection. With no result window to close, it has to
        // happen here, and placeGrid then takes the checkboxes away.
        if (!faults().selectionKeptAfterDownload) {
            drawer.selection.clear();
            placeGrid();
            updateDrawerChrome();
        }
        return;
    }
    // Counts and batch are captured by value, so this result and its hook still describe this
    // download if another one starts during the wait.
    after(delay(&Timing::result), [this, saved, failed, batch] {
        showResult(saved, failed);
        desk.emitHook(Hook::resultShown, batch);
    });
}

void SimMessenger::showResult(int saved, int failed) {
    // A result still open is replaced without going through closeResult, so the selection is not
    // cleared at this point.
    if (drawer.result)
        desk.remove(drawer.result);
    SimElement* w = make(app, ax::role::window, t(Text::resultTitle), QRectF(1000, 400, 320, 160));
    drawer.result = w;
    if (!faults().resultNoCloseButton)
        addCloseButton(w, [this] { closeResult(); });
    QString message;
    // English wins over the thousands variant, which groups only the saved count: 1234 becomes
    // 1,234.
    if (faults().resultEnglish || desk.scenario().language == Language::en)
        message = resultEn.arg(saved).arg(failed);
    else if (faults().resultThousands)
        message =
            resultKo.arg(QStringLiteral("%1,%2").arg(saved / 1000).arg(saved % 1000, 3, 10, QLatin1Char('0')))
                .arg(failed);
    else
        message = resultKo.arg(saved).arg(failed);
    make(w, ax::role::staticText, {}, QRectF(1016, 440, 288, 40))->value = message;
    button(w, t(Text::ok), QRectF(1224, 516, 80, 24), [this] { closeResult(); });
    desk.showWindow(w, !faults().resultNotFocused);
}

// Shared by the OK button and the close button. It also works once the drawer is closed:
// clearSelection then finds nothing to redraw, and no drawer is raised.
void SimMessenger::closeResult() {
    if (!drawer.result)
        return;
    desk.remove(drawer.result);
    drawer.result = nullptr;
    if (!faults().selectionKeptAfterDownload)
        clearSelection();
    if (drawer.window)
        desk.showWindow(drawer.window);
    desk.emitHook(Hook::resultClosed, drawer.batch);
}

// ---------------------------------------------------------------- the user's own moves

void SimMessenger::userOpenDrawer(int roomId, bool media) {
    // The public moves take the desktop's lock; the private methods they call in this class do not
    // take it themselves.
    std::lock_guard guard(desk.lock());
    openDrawer(roomId, media);
}

void SimMessenger::userSelect(bool media, const std::vector<int>& positions) {
    std::lock_guard guard(desk.lock());
    // Selecting on a tab that is not open does nothing. Unlike toggleItem, this only adds to the
    // selection and emits no tileSelected hook.
    if (!drawer.window || drawer.media != media)
        return;
    for (int p : positions)
        setSelected(p, true);
    updateDrawerChrome();
}

void SimMessenger::resizeDrawer(double width) {
    std::lock_guard guard(desk.lock());
    // Kept even with no drawer open, because the next buildDrawer uses it.
    drawer.width = width;
    if (!drawer.window)
        return;
    if (faults().resizeInPlace) {
        // The same elements, moved: positions taken before now name other tiles.
        drawer.window->frame = QRectF(drawerX, drawerY, width, drawerHeight);
        if (drawer.area)
            drawer.area->frame = QRectF(drawerX, gridTop, width, gridHeight);
        // Going from 520 to 700 changes four columns to five, so position 4 moves from the start
        // of the second row to the end of the first.
        placeGrid();
        updateDrawerChrome();
        desk.note(QStringLiteral("drawer resized in place: %1").arg(width));
        return;
    }
    buildDrawer();
}

void SimMessenger::addItem(int roomId, bool media) {
    std::lock_guard guard(desk.lock());
    Room* r = room(roomId);
    if (!r)
        return;
    if (media) {
        MediaItem m;
        // Taking the first item's month puts the new item into the first section instead of
        // opening another one above it.
        m.month = r->media.empty() ? QStringLiteral("2024년 5월") : r->media.front().month;
        r->media.insert(r->media.begin(), m);
    } else {
        FileItem f;
        f.fileName = QStringLiteral("새 파일.txt");
        f.sizeText = QStringLiteral("1 KB");
        f.month = r->files.empty() ? QStringLiteral("2024년 5월") : r->files.front().month;
        r->files.insert(r->files.begin(), f);
    }
    // Only a drawer showing this room and tab needs refreshing; otherwise the next build reads the
    // new item from the scenario.
    if (drawer.window && drawer.roomId == roomId && drawer.media == media) {
        placeGrid();
        updateDrawerChrome();
    }
}

} // namespace sim
