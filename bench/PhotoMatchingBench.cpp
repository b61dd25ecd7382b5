// Matching 5,000 downloaded photos against a 100,000-message transcript: names, download order and time.
#include "core/PhotoMatching.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

constexpr int messageCount = 100000;
// Photo messages are spread evenly: 100000 / 5000 makes every twentieth message one, so all the
// photos find a place in the transcript.
constexpr int photoCount = 5000;

// Must agree with `messageTime` on the minute for the same index, or the photo messages no longer
// line up with their files. Index 725 is 1450 minutes in, which gives 2024-03-02-00-10-05; the
// last index, 4999, falls on 7 March, so the day never leaves the month.
QString photoName(int i) {
    // One photo every 2 minutes from 2024-03-01 00:00, seconds from the index.
    const int minutes = i * 2;
    const int day = 1 + minutes / 1440, hour = (minutes / 60) % 24, minute = minutes % 60;
    return QStringLiteral("KakaoTalk_Photo_2024-03-%1-%2-%3-%4.jpg")
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(i % 60, 2, 10, QLatin1Char('0'));
}

// The same minute as `photoName`, but without seconds and with month, day and hour unpadded: index
// 725 gives "2024-3-2 0:10".
QString messageTime(int i) {
    const int minutes = i * 2;
    return QStringLiteral("2024-3-%1 %2:%3")
        .arg(1 + minutes / 1440)
        .arg((minutes / 60) % 24)
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

struct Fixture {
    ChatTranscript transcript;
    QStringList candidates;
    PhotoDownloadOrder order;

    Fixture() {
        const int stride = messageCount / photoCount;
        int photo = 0;
        for (int m = 0; m < messageCount; ++m) {
            ChatTranscript::Message message{QStringLiteral("친구"),
                                            QStringLiteral("오후 3:07"),
                                            QStringLiteral("그래서 오늘 저녁은 어디서 먹을까요? %1").arg(m),
                                            {}};
            // Messages 0, 20, 40 and so on up to 99980 become photos 0 to 4999. This test comes
            // first, so a multiple of both 20 and 997, such as 19940, is a photo and not a file.
            if (m % stride == 0 && photo < photoCount) {
                // Every tenth photo message names its file and anchors the download order.
                message.text =
                    photo % 10 == 0 ? QStringLiteral("사진: ") + photoName(photo) : QStringLiteral("사진");
                message.attachmentTime = messageTime(photo);
                ++photo;
            } else if (m % 997 == 0) {
                message.text = QStringLiteral("파일: 문서%1.pdf").arg(m);
            }
            transcript.entries.push_back(message);
        }
        for (int i = 0; i < photoCount; ++i)
            candidates.append(QStringLiteral("/room/Quillary/방/첨부/") + photoName(i));
        // Runs of 500 photos, newest first.
        for (int start = 0; start < photoCount; start += 500) {
            QStringList run;
            for (int i = std::min(photoCount, start + 500) - 1; i >= start; --i)
                run.append(photoName(i));
            order.newestFirstRuns.append(run);
        }
    }
};

// Built on the first call and then shared, so the two benchmarks that use it match the same data
// and building it stays outside their timed loops.
const Fixture& fixture() {
    static const Fixture f;
    return f;
}

void BM_MatchByNameAndOrder(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        const PhotoMatching::Outcome out =
            PhotoMatching::match(f.transcript, true, true, false, f.candidates, f.order);
        benchmark::DoNotOptimize(out.photos.size());
        state.counters["matched"] = double(out.photos.size());
    }
}

void BM_MatchWithTimes(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        // Unlike the benchmark above, the fourth argument is true and no download order is given.
        const PhotoMatching::Outcome out =
            PhotoMatching::match(f.transcript, true, true, true, f.candidates, std::nullopt);
        benchmark::DoNotOptimize(out.photos.size());
        state.counters["matched"] = double(out.photos.size());
    }
}

// Every photo and every photo message in one minute: each message claims all 5,000 files, which must not
// cost 5,000 x 5,000 steps.
void BM_CrowdedMinute(benchmark::State& state) {
    ChatTranscript transcript;
    QStringList candidates;
    for (int i = 0; i < photoCount; ++i) {
        transcript.entries.push_back(ChatTranscript::Message{QStringLiteral("친구"), QStringLiteral("15:07"),
                                                             QStringLiteral("사진"),
                                                             QStringLiteral("2024-3-5 15:07")});
        // Seconds repeat after 60 files, so the index at the end keeps the names distinct: files 5
        // and 65 both have second 05 but end in -5 and -65.
        candidates.append(QStringLiteral("/room/KakaoTalk_Photo_2024-03-05-15-07-%1-%2.jpg")
                              .arg(i % 60, 2, 10, QLatin1Char('0'))
                              .arg(i));
    }
    for (auto _ : state) {
        const PhotoMatching::Outcome out =
            PhotoMatching::match(transcript, true, true, true, candidates, std::nullopt);
        benchmark::DoNotOptimize(out.unmatchedPhotos.size());
    }
}

} // namespace

BENCHMARK(BM_MatchByNameAndOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchWithTimes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrowdedMinute)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
