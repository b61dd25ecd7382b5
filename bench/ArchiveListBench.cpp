// The archive of a large export folder: 50,000 saved transcripts of a few hundred rooms, the application
// started on it, as a user meets it. A probe timer on the main thread ticks every 2 ms and keeps the longest
// gap between two ticks, the longest time the window could not answer, in each phase:
//   - listing: from the window's first turn until the listing is applied and the window is idle again;
//   - grouping: a room is registered whose name holds thousands of the transcripts, then chosen in the
//     sidebar, then all rooms again;
//   - search: three keystrokes in the archive's search field (a match of a few hundred rows, a narrower one,
//     none) and the clear button (all rows again);
//   - scroll: the archive list dragged to its end in twenty steps and back to the top.
// Also: the time from the listing's end (its outcome reaching the main thread) to the first rows painted,
// and the resident memory the application grew by (at the end, and at its peak).
#include "AppScene.h"
#include "BenchMain.h"
#include "EventLoopProbe.h"
#include "appmodel/archive/ArchiveState.h"
#include "archive/SavedTranscriptsPane.h"
#include "core/TranscriptFilename.h"
#include "platform/sim/TranscriptWriter.h"
#include "rooms/RoomBoard.h"

#include "ProcessStatus.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdio>
#include <functional>

namespace {

using namespace benchdata;

// Room names as people give them: Hangul, Latin, emoji, brackets, long ones.
QStringList roomNames(QRandomGenerator& rng, int count) {
    const QStringList heads = {QStringLiteral("가족"),
                               QStringLiteral("회사 동기"),
                               QStringLiteral("Book Club"),
                               QStringLiteral("2024 봄 제주 여행 준비방"),
                               QStringLiteral("동창회"),
                               QStringLiteral("풋살 모임 ⚽"),
                               QStringLiteral("스터디"),
                               QStringLiteral("Café 모임"),
                               QStringLiteral("아파트 관리"),
                               QStringLiteral("프로젝트 A팀"),
                               QStringLiteral("운동 같이해요 💪"),
                               QStringLiteral("맛집 탐방")};
    const QStringList tails = {QString(),
                               QStringLiteral(" (3박 4일 일정 공유)"),
                               QStringLiteral(" 2기"),
                               QStringLiteral(" 🎉"),
                               QStringLiteral(" - 공지"),
                               QStringLiteral(" 서울"),
                               QStringLiteral(" with friends")};
    QStringList names;
    for (int i = 0; names.size() < count; ++i) {
        const QString name = heads[rng.bounded(int(heads.size()))] + tails[rng.bounded(int(tails.size()))] +
                             (i < 60 ? QString() : QStringLiteral(" %1").arg(i));
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

// Writes `count` saved transcripts of `rooms` into `folder`, as the messenger names them, newest last; a few
// share their second with the one before ("_2").
void writeArchive(const QString& folder, const QStringList& rooms, int count, QRandomGenerator& rng) {
    QDir().mkpath(folder);
    QDateTime at(QDate(2019, 3, 1), QTime(9, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        // A few rooms are exported often, most now and then.
        const int pick = int(std::pow(rng.generateDouble(), 2.2) * rooms.size());
        sim::Room room;
        room.displayName = rooms[pick];
        room.participants = {QStringLiteral("엄마"), QStringLiteral("아빠")};
        for (int m = 0; m < 3; ++m)
            room.messages.push_back({at.date(), sim::TranscriptWriter::twelveHour(at.time().hour(), m),
                                     room.participants[m % 2], QStringLiteral("메시지 %1").arg(i), 0});
        const bool sameSecond = i > 0 && rng.bounded(30) == 0;
        if (!sameSecond)
            at = at.addSecs(60 + rng.bounded(3 * 3600));
        QString name = TranscriptFilename::safeTitle(room.displayName) +
                       at.toString(QStringLiteral("_yyyy-MM-dd_HHmmss"));
        if (sameSecond)
            name += QStringLiteral("_2");
        QFile file(folder + QLatin1Char('/') + name + QStringLiteral(".txt"));
        if (file.open(QIODevice::WriteOnly))
            file.write(sim::TranscriptWriter::bytes(room, QStringLiteral("김민수"), at.toLocalTime(),
                                                    sim::TranscriptVariant::utf8));
    }
}

// The view that scrolls the archive's rows: the list itself, or the area around the pane.
QAbstractScrollArea* archiveScroller(QWidget* board) {
    if (auto* list = board->findChild<QAbstractItemView*>(QStringLiteral("archive-list")))
        return list;
    return board->findChild<QScrollArea*>(QStringLiteral("archive-area"));
}

// Notes when the archive's rows are first painted: a paint of the list's viewport while it holds rows, or of
// a row of its own.
class FirstRowsPainted : public QObject {
public:
    explicit FirstRowsPainted(std::function<bool()> rowsShown) : rowsShown(std::move(rowsShown)) {
        qApp->installEventFilter(this);
    }
    ~FirstRowsPainted() override { qApp->removeEventFilter(this); }
    std::optional<QElapsedTimer> at;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (at || event->type() != QEvent::Paint || !rowsShown())
            return false;
        const QObject* parent = watched->parent();
        if (watched->objectName() == QStringLiteral("archive-file-row") ||
            (parent && parent->objectName() == QStringLiteral("archive-list"))) {
            at.emplace();
            at->start();
        }
        return false;
    }

private:
    std::function<bool()> rowsShown;
};

// Each figure as it is taken, on stderr: a run that takes minutes shows how far it got.
void report(benchmark::State& state, const char* name, double value) {
    state.counters[name] = value;
    std::fprintf(stderr, "%s = %.0f\n", name, value);
}

void ArchiveOfManyTranscripts(benchmark::State& state) {
    const int count = int(state.range(0));
    for (auto _ : state) {
        AppScene scene;
        QRandomGenerator rng(24);
        const QStringList rooms = roomNames(rng, 300);
        QElapsedTimer writing;
        writing.start();
        writeArchive(scene.downloads(), rooms, count, rng);
        report(state, "write_files_ms", double(writing.elapsed()));
        // Twelve registered rooms; the third is registered later, in the grouping phase.
        QList<SavedRoom> registered;
        for (int i = 0; i < 12; ++i)
            if (i != 2)
                registered.append({QUuid::createUuid(), rooms[i], std::nullopt});
        SavedRoom::store(registered, scene.prefs);

        const long rssBefore = fixtures::statusKb("VmRSS:");
        fixtures::resetPeakResident();

        // ---- listing
        EventLoopProbe probe;
        QElapsedTimer total;
        total.start();
        scene.start(QStringLiteral("김민수"));
        const qint64 startMs = total.elapsed();
        // Building the window is not the listing's: the probe starts over once the window is up.
        probe.reset();
        RoomBoardModel& model = *scene.app->boardModel();
        ArchiveState& archive = model.archive;
        auto* pane =
            scene.app->board()->findChild<SavedTranscriptsPane*>(QStringLiteral("saved-transcripts"));
        FirstRowsPainted painted([&] { return pane->contents().body == ArchiveBody::rows; });
        std::optional<QElapsedTimer> listed;
        const auto arrived = QObject::connect(&archive, &ArchiveState::exportListingChanged, [&] {
            if (!listed && archive.exportListing()) {
                listed.emplace();
                listed->start();
            }
        });
        spinUntil([&] { return archive.exportListing() && !archive.exportListLoading() && painted.at; });
        QObject::disconnect(arrived);
        const qint64 listingMs = total.elapsed();
        idle(300);
        report(state, "start_ms", double(startMs));
        report(state, "listed",
               archive.exportListing() ? double(archive.exportListing()->transcripts.size()) : 0);
        report(state, "listing_ms", double(listingMs));
        report(state, "listing_stall_ms", double(probe.longestGapMs()));
        if (listed && painted.at)
            report(state, "first_rows_after_listing_ms", double(listed->elapsed() - painted.at->elapsed()));

        // ---- grouping: a room that holds many transcripts is registered, chosen, and all rooms again
        probe.reset();
        model.rooms.beginNameEdit(std::nullopt);
        model.rooms.setDraft(rooms[2]);
        QElapsedTimer step;
        step.start();
        model.rooms.saveName();
        report(state, "register_room_ms", double(step.elapsed()));
        idle(200);
        const QUuid added = model.rooms.rooms().first().id;
        step.restart();
        model.rooms.choose(added);
        report(state, "choose_room_ms", double(step.elapsed()));
        idle(200);
        report(state, "room_rows", double(archive.exportsByRoom().value(added).size()));
        step.restart();
        model.rooms.choose(std::nullopt);
        report(state, "choose_all_rooms_ms", double(step.elapsed()));
        idle(200);
        report(state, "grouping_stall_ms", double(probe.longestGapMs()));

        // ---- search: keystrokes in the search field, then its clear button
        auto* search = pane->findChild<QLineEdit*>(QStringLiteral("archive-search"));
        qint64 searchStall = 0;
        qint64 shownAfter[3] = {};
        int k = 0;
        for (const QString& key : {QStringLiteral("동"), QStringLiteral("창"), QStringLiteral("#")}) {
            probe.reset();
            typeText(search, key);
            idle(150);
            searchStall = std::max(searchStall, probe.longestGapMs());
            shownAfter[k++] = pane->contents().shown.size();
        }
        probe.reset();
        if (auto* clear = pane->findChild<QAbstractButton*>(QStringLiteral("archive-search-clear")))
            clear->click();
        idle(150);
        searchStall = std::max(searchStall, probe.longestGapMs());
        report(state, "search_stall_ms", double(searchStall));
        report(state, "search_rows_1", double(shownAfter[0]));
        report(state, "search_rows_2", double(shownAfter[1]));

        // ---- scroll: dragged to the end in steps, then back to the top
        probe.reset();
        QScrollBar* bar = archiveScroller(scene.app->board())->verticalScrollBar();
        for (int i = 1; i <= 20; ++i) {
            bar->setValue(int(qint64(bar->maximum()) * i / 20));
            idle(10);
        }
        idle(100);
        bar->setValue(0);
        idle(100);
        report(state, "scroll_stall_ms", double(probe.longestGapMs()));

        report(state, "rss_growth_MB", double(fixtures::statusKb("VmRSS:") - rssBefore) / 1024);
        report(state, "peak_rss_growth_MB", double(fixtures::statusKb("VmHWM:") - rssBefore) / 1024);
    }
}

BENCHMARK(ArchiveOfManyTranscripts)->Arg(10000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchMain::runWith<QApplication>(argc, argv, QuillaryApp::setUpApplication);
}
