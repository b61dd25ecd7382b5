// The chat PDF at scale: 20,000 text messages; 1,000 photos of 3000 × 4000 pixels; both together, with the
// peak resident memory of the writing and the PDF's growth per photo; one message of 13.8 MB, in lines and
// as one paragraph; one message of 1 or 5 MB with no break opportunity against spaced Korean text of the same
// size; 1,000 emoji against the same text without them.
#include "core/ChatPDF.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <cmath>
#include <unistd.h>

namespace {

// With both counts at work conversation() puts a photo on every 20th message, 20000 / 1000. When
// the photo count serves as the message count too, the stride is 1 and every message carries a
// photo.
constexpr int messageCount = 20000;
constexpr int photoCount = 1000;
// The 1,000 photo paths share these 8 pictures, 125 paths each, so the fixture encodes only 8
// JPEGs.
constexpr int distinctPhotos = 8;

// The same string is a sender in the conversations and the name passed to ChatPDF::write, so the
// two must stay equal for some messages to count as the user's own.
const QString me = QStringLiteral("나");

// A photo-like 3000 × 4000 JPEG: gradients, shapes and grain, so it compresses like a camera picture.
QByteArray cameraPhoto(int seed) {
    QImage image(3000, 4000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 3000, 4000);
    // Steps of 45 degrees give seeds 0 to 7 eight different hues, 0 to 315; seed 8 would start at
    // hue 0 again. The modulo keeps the second stop in range as well: seed 7 gives 315 + 120 =
    // 435, taken as 75.
    sky.setColorAt(0, QColor::fromHsv((seed * 45) % 360, 120, 230));
    sky.setColorAt(1, QColor::fromHsv((seed * 45 + 120) % 360, 180, 90));
    painter.fillRect(image.rect(), sky);
    QRandomGenerator random(quint32(seed + 1));
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv(random.bounded(360), random.bounded(255), random.bounded(255)));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(random.bounded(3000), random.bounded(4000), 100 + random.bounded(900),
                            100 + random.bounded(900));
    }
    // Painting has to end before the loop below writes to the pixels directly through scanLine().
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        // The cast relies on Format_RGB32, which stores each pixel as one 32-bit QRgb; another
        // format would need another pixel type here.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // bounded(17) yields 0 to 16, so the grain lies between -8 and 8. One value serves all
            // three channels, which changes a pixel's brightness and hardly its hue.
            const int grain = int(random.bounded(17)) - 8;
            const QRgb c = row[x];
            // qRgb keeps only the low eight bits of each channel, so without the clamp a red of
            // 250 with a grain of 8 would become 2 instead of 255.
            row[x] = qRgb(std::clamp(qRed(c) + grain, 0, 255), std::clamp(qGreen(c) + grain, 0, 255),
                          std::clamp(qBlue(c) + grain, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(88);
    writer.write(image);
    return bytes;
}

// Owns the temporary folder with the photos; the paths are valid only as long as the object lives,
// because QTemporaryDir removes the folder on destruction.
struct Fixture {
    QTemporaryDir dir;
    QStringList photos; // photoCount paths: hard links to a few distinct photos
    qint64 photoBytes = 0;

    Fixture() {
        // Each source file is closed at the end of its pass, so its bytes are on disk under that
        // name before the second loop links or copies it.
        for (int i = 0; i < distinctPhotos; ++i) {
            QFile file(dir.filePath(QStringLiteral("source-%1.jpg").arg(i)));
            file.open(QIODevice::WriteOnly);
            const QByteArray bytes = cameraPhoto(i);
            photoBytes += bytes.size();
            file.write(bytes);
        }
        for (int i = 0; i < photoCount; ++i) {
            const QString path =
                dir.filePath(QStringLiteral("KakaoTalk_Photo_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
            // Path 9 gets source-1, path 16 gets source-0, and so on in rotation, so neighbouring
            // photos in a chat differ.
            const QString source = dir.filePath(QStringLiteral("source-%1.jpg").arg(i % distinctPhotos));
            // link() returns 0 on success. Where the file system refuses hard links, the photo is
            // copied instead, which takes the disk space of all 1,000 photos.
            if (::link(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()) != 0)
                QFile::copy(source, path);
            photos << path;
        }
    }
};

// Built on the first call, which comes from conversation() when it places its first photo.
// Benchmarks without photos do not pay for it, and those with photos pay before their timed loop
// starts.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// `messages` messages in days of 200, four senders, one of them the user; a photo message every
// `messages / photos` messages when `photos` is set.
ChatTranscript conversation(int messages, int photos, QHash<int, QStringList>* photoMap) {
    static const QStringList senders{QStringLiteral("김민지"), QStringLiteral("이서준"), me,
                                     QStringLiteral("박지우")};
    static const QStringList texts{
        QStringLiteral("오늘 저녁은 어디서 먹을까요?"),
        QStringLiteral("회의 자료는 공유 폴더에 올려 두었습니다. 확인 부탁드려요!"),
        QStringLiteral("네 좋아요 👍"),
        QStringLiteral(
            "내일 오전 10시에 역 앞에서 만나요. 늦으면 연락 주세요.\n혹시 비가 오면 카페에서 봐요."),
        QStringLiteral("ㅋㅋㅋ 그건 정말 몰랐네"),
    };
    ChatTranscript t;
    t.title = QStringLiteral("벤치마크 대화방");
    // Integer division: fewer messages than photos gives a stride of 0, which means no photo
    // messages at all, just as a photo count of 0 does.
    const int stride = photos > 0 ? messages / photos : 0;
    for (int i = 0; i < messages; ++i) {
        // The day of the month stays within 1 to 28, so it exists in every month. Message 19,800
        // gives month 1 + 3 = 4 and day 1 + 99 % 28 = 16.
        if (i % 200 == 0)
            t.entries.push_back(ChatTranscript::Day{
                QStringLiteral("2024년 %1월 %2일").arg(1 + i / 6000).arg(1 + (i / 200) % 28)});
        // i % 7 % 4 makes the senders uneven: in each run of seven messages the first three
        // senders write twice and the fourth once. The clock moves one minute per message, so
        // message 125 is stamped 3:05.
        ChatTranscript::Message m{
            senders[i % 7 % 4],
            QStringLiteral("오후 %1:%2").arg(1 + i / 60 % 12).arg(i % 60, 2, 10, QLatin1Char('0')),
            texts[i % 5], std::nullopt};
        // The size check caps the photos when the stride was rounded down: 1,050 messages with 100
        // photos have a stride of 10 and 105 candidates, of which the last five stay text.
        if (stride && i % stride == 0 && photoMap && photoMap->size() < photos) {
            m.text = QStringLiteral("사진");
            // The key is the index the message is about to get in the entries, day entries
            // included, so this must run before the push_back below. Message 0 follows a day entry
            // and gets key 1; message 200 follows two and gets key 202.
            photoMap->insert(int(t.entries.size()), {fixture().photos[photoMap->size()]});
        }
        t.entries.push_back(m);
    }
    return t;
}

// Peak resident memory since the last reset, in MB (Linux: VmHWM, reset through clear_refs).
void resetPeakMemory() {
    // The reset lowers the peak to the current resident size, not to zero, so later figures still
    // include the transcript and whatever else is held. If the file cannot be opened, the old peak
    // stays.
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}
// The value follows the label in kB, so a line with 204800 gives 200 MB. Without such a line the
// result is 0.
double peakMemoryMB() {
    QFile file(QStringLiteral("/proc/self/status"));
    file.open(QIODevice::ReadOnly);
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

// One folder for all benchmarks, kept until the process ends, so a PDF left by run() can still be
// measured by its caller.
QTemporaryDir& outputFolder() {
    static QTemporaryDir dir;
    return dir;
}

// Writes the transcript once per iteration to the same bench.pdf. The caller builds the transcript
// beforehand, so its cost is not in the timing.
void run(benchmark::State& state, const ChatTranscript& t, const QHash<int, QStringList>& photos,
         int photoTotal) {
    const QString out = outputFolder().filePath(QStringLiteral("bench.pdf"));
    double seconds = 0;
    for (auto _ : state) {
        // With the old file gone, the size read after the loop cannot be that of an earlier
        // benchmark's PDF.
        QFile::remove(out);
        // Reset in each iteration, so the peak reported after the loop is that of the last one.
        resetPeakMemory();
        const auto start = std::chrono::steady_clock::now();
        ChatPDF::write(t, me, out, photos, {}, {});
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["peak_MB"] = peakMemoryMB();
    state.counters["pdf_MB"] = double(QFileInfo(out).size()) / (1024 * 1024);
    // Photos divided by the mean time of one write: 1,000 photos in three writes of 30 s
    // altogether give 100 per second. Runs without photos have no such counter.
    if (photoTotal)
        state.counters["photos_per_s"] = photoTotal / (seconds / double(state.iterations()));
}

void BM_TextMessages(benchmark::State& state) {
    const ChatTranscript t = conversation(messageCount, 0, nullptr);
    run(state, t, {}, 0);
}

void BM_Photos(benchmark::State& state) {
    QHash<int, QStringList> photos;
    const ChatTranscript t = conversation(photoCount, photoCount, &photos);
    run(state, t, photos, photoCount);
}

void BM_MessagesWithPhotos(benchmark::State& state) {
    QHash<int, QStringList> photos;
    const ChatTranscript t = conversation(messageCount, photoCount, &photos);
    run(state, t, photos, photoCount);
    // Growth over the same conversation without photos, per photo.
    const QString plain = outputFolder().filePath(QStringLiteral("plain.pdf"));
    QFile::remove(plain);
    // The same transcript with an empty photo map: the photo messages are still there, so the
    // difference in size comes from the map alone. This write is outside the timed loop.
    ChatPDF::write(t, me, plain, {}, {}, {});
    // Reads the bench.pdf that run() has just left, so no other run() may come in between.
    const double withPhotos = double(QFileInfo(outputFolder().filePath(QStringLiteral("bench.pdf"))).size());
    state.counters["KB_per_photo"] = (withPhotos - double(QFileInfo(plain).size())) / photoCount / 1024;
}

// One message of 13.8 MB of UTF-8: Korean sentences in lines of about 60 characters, or all in one paragraph.
ChatTranscript longMessage(bool oneParagraph) {
    const QString sentence = QStringLiteral("오늘 회의는 세 시에 시작합니다. 자료는 공유 폴더에 있어요. ");
    const int bytesPerSentence = int(sentence.toUtf8().size());
    // Whole sentences only: at 83 bytes each, 13,800,000 bytes make 166,265 sentences. The line
    // breaks come on top of that.
    const int count = int(13.8e6) / bytesPerSentence;
    QString text;
    // Counts characters, not bytes, with room for one line break per sentence, so the text does
    // not reallocate while it grows.
    text.reserve(qsizetype(count) * (sentence.size() + 1));
    for (int i = 0; i < count; ++i) {
        text += sentence;
        // A break after every second sentence, at i = 1, 3, 5 and so on.
        if (!oneParagraph && i % 2 == 1)
            text += QLatin1Char('\n');
    }
    ChatTranscript t;
    t.title = QStringLiteral("긴 메시지");
    t.entries.push_back(
        ChatTranscript::Message{QStringLiteral("김민지"), QStringLiteral("오후 1:00"), text, std::nullopt});
    return t;
}

void BM_LongMessageInLines(benchmark::State& state) {
    run(state, longMessage(false), {}, 0);
}

void BM_LongMessageOneParagraph(benchmark::State& state) {
    run(state, longMessage(true), {}, 0);
}

// One message of about `megabytes` MB of UTF-8 in one paragraph: spaced Korean sentences, or letters and
// digits with no break opportunity at all (a pasted key or encoded blob), which the lines must cut anywhere.
ChatTranscript sizedMessage(int megabytes, bool unbroken) {
    const qsizetype bytes = qsizetype(megabytes) * 1000 * 1000;
    QString text;
    if (unbroken) {
        static const QString alphabet =
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
        QRandomGenerator random(7);
        // The alphabet is ASCII, so one character is one byte of UTF-8 and the text's length can
        // be compared with the byte count directly.
        text.reserve(bytes);
        while (text.size() < bytes)
            text += alphabet[random.bounded(int(alphabet.size()))];
    } else {
        const QString sentence =
            QStringLiteral("오늘 회의는 세 시에 시작합니다. 자료는 공유 폴더에 있어요. ");
        // Rounds down to whole sentences: 1 MB holds 12,048 of 83 bytes, 999,984 bytes in all.
        const qsizetype count = bytes / sentence.toUtf8().size();
        text.reserve(count * sentence.size());
        for (qsizetype i = 0; i < count; ++i)
            text += sentence;
    }
    ChatTranscript t;
    t.title = QStringLiteral("긴 메시지");
    t.entries.push_back(
        ChatTranscript::Message{QStringLiteral("김민지"), QStringLiteral("오후 1:00"), text, std::nullopt});
    return t;
}

// Arguments: megabytes, and 1 for text with no break opportunity. Reports seconds per MB of UTF-8.
void BM_SizedMessage(benchmark::State& state) {
    const ChatTranscript t = sizedMessage(int(state.range(0)), state.range(1) != 0);
    // Measures the real text because the spaced variant falls slightly short of the nominal size.
    // std::get throws if the first entry is not a message, so sizedMessage() must not put a day
    // entry in front.
    const double megabytes =
        double(std::get<ChatTranscript::Message>(t.entries.front()).text.toUtf8().size()) / 1e6;
    // This clock spans the whole of run(), including the removal of the old file and the memory
    // readings, not only the PDF writing.
    const auto start = std::chrono::steady_clock::now();
    run(state, t, {}, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["s_per_MB"] = seconds / double(state.iterations()) / megabytes;
}

// 1,000 messages of one emoji cluster each (a rotation of 40 faces, hands with skin tones, flags, keycaps and
// family sequences); the same messages with a word in place of the emoji show what the emoji add.
ChatTranscript emojiMessages(bool withEmoji) {
    static const QStringList emoji{QStringLiteral("😀"),
                                   QStringLiteral("😂"),
                                   QStringLiteral("🥰"),
                                   QStringLiteral("😎"),
                                   QStringLiteral("🤔"),
                                   QStringLiteral("😭"),
                                   QStringLiteral("🙏"),
                                   QStringLiteral("🎉"),
                                   QStringLiteral("❤️"),
                                   QStringLiteral("🔥"),
                                   QStringLiteral("🌸"),
                                   QStringLiteral("🍜"),
                                   QStringLiteral("☕"),
                                   QStringLiteral("🚗"),
                                   QStringLiteral("🏖"),
                                   QStringLiteral("🎂"),
                                   QStringLiteral("👍"),
                                   QStringLiteral("👍🏻"),
                                   QStringLiteral("👍🏽"),
                                   QStringLiteral("👍🏿"),
                                   QStringLiteral("👋🏼"),
                                   QStringLiteral("👏🏾"),
                                   QStringLiteral("🇰🇷"),
                                   QStringLiteral("🇯🇵"),
                                   QStringLiteral("🇺🇸"),
                                   QStringLiteral("🇫🇷"),
                                   QStringLiteral("1️⃣"),
                                   QStringLiteral("2️⃣"),
                                   QStringLiteral("#️⃣"),
                                   QStringLiteral("👨‍👩‍👧"),
                                   QStringLiteral("👨‍👩‍👧‍👦"),
                                   QStringLiteral("🏳️‍🌈"),
                                   QStringLiteral("👩‍💻"),
                                   QStringLiteral("🧑‍🍳"),
                                   QStringLiteral("🐶"),
                                   QStringLiteral("🐱"),
                                   QStringLiteral("⭐"),
                                   QStringLiteral("✅"),
                                   QStringLiteral("💯"),
                                   QStringLiteral("🎵")};
    ChatTranscript t;
    t.title = QStringLiteral("이모지");
    // Each of the 40 emoji appears 25 times. As 40 is even, a given emoji always falls to the same
    // sender: even positions in the list to the other person, odd ones to the user.
    for (int i = 0; i < 1000; ++i)
        t.entries.push_back(ChatTranscript::Message{
            i % 2 ? me : QStringLiteral("김민지"),
            QStringLiteral("오후 1:%1").arg(i % 60, 2, 10, QLatin1Char('0')),
            QStringLiteral("좋아요 ") + (withEmoji ? emoji[i % emoji.size()] : QStringLiteral("네")),
            std::nullopt});
    return t;
}

void BM_EmojiMessages(benchmark::State& state) {
    run(state, emojiMessages(state.range(0) != 0), {}, 0);
}

// The floor: cairo and pango alone drawing the same 20,000 texts in plain bubbles (one layout per message,
// a rounded rectangle, no names, times, avatars, headers or links) on the same page size.
void BM_PlainBubbles(benchmark::State& state) {
    // The same call as in BM_TextMessages, so both benchmarks draw identical texts.
    const ChatTranscript t = conversation(messageCount, 0, nullptr);
    const QByteArray out = outputFolder().filePath(QStringLiteral("plain-bubbles.pdf")).toUtf8();
    for (auto _ : state) {
        cairo_surface_t* surface =
            cairo_pdf_surface_create(out.constData(), ChatPDF::pageWidth, ChatPDF::pageHeight);
        cairo_t* cr = cairo_create(surface);
        PangoLayout* layout = pango_cairo_create_layout(cr);
        PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK KR 13px");
        pango_layout_set_font_description(layout, font);
        // Pango measures in units of 1/PANGO_SCALE, so the 238 points of text width must be
        // scaled; the wrap mode below breaks inside a word only when the word does not fit on a
        // line.
        pango_layout_set_width(layout, 238 * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        double top = 76;
        for (const ChatTranscript::Entry& entry : t.entries) {
            const auto* m = std::get_if<ChatTranscript::Message>(&entry);
            if (!m)
                continue;
            const QByteArray text = m->text.toUtf8();
            pango_layout_set_text(layout, text.constData(), int(text.size()));
            int width = 0, height = 0;
            pango_layout_get_pixel_size(layout, &width, &height);
            // The bubble reaches 20 below the text height, 10 of padding above and 10 below. A
            // text 40 high at top 620 would end at 680, past 674, and moves to a new page.
            if (top + height + 20 > 674) {
                cairo_show_page(cr);
                top = 76;
            }
            // The text drawn for the previous bubble leaves a current point, and cairo_arc would
            // draw a line from it to the first corner.
            cairo_new_sub_path(cr);
            // The four arcs run clockwise from the top right corner, and cairo joins them with the
            // straight edges. The box spans x from 67 to 87 + width, which leaves 10 on each side
            // of the text at 77.
            cairo_arc(cr, 67 + width + 8, top + 12, 12, -M_PI / 2, 0);
            cairo_arc(cr, 67 + width + 8, top + height + 8, 12, 0, M_PI / 2);
            cairo_arc(cr, 79, top + height + 8, 12, M_PI / 2, M_PI);
            cairo_arc(cr, 79, top + 12, 12, M_PI, 3 * M_PI / 2);
            cairo_close_path(cr);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.1, 0.18, 0.25);
            cairo_move_to(cr, 77, top + 10);
            pango_cairo_show_layout(cr, layout);
            // The 20 of padding plus a gap of 8 before the next bubble.
            top += height + 28;
        }
        g_object_unref(layout);
        pango_font_description_free(font);
        cairo_destroy(cr);
        // The PDF is finished when the last reference to the surface goes. The context holds one
        // too, so both must be released, and doing it inside the loop puts the final writing into
        // the measured time.
        cairo_surface_destroy(surface);
    }
}

} // namespace

BENCHMARK(BM_PlainBubbles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TextMessages)->Unit(benchmark::kMillisecond)->Iterations(3);
// A fixed iteration count keeps the library from repeating a slow benchmark to reach its minimum
// time.
BENCHMARK(BM_Photos)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MessagesWithPhotos)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LongMessageInLines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LongMessageOneParagraph)->Unit(benchmark::kMillisecond)->Iterations(1);
// The product gives four runs: 1 and 5 MB, each spaced and unbroken. A cost that grows linearly
// shows as the same s_per_MB at both sizes.
BENCHMARK(BM_SizedMessage)
    ->ArgsProduct({{1, 5}, {0, 1}})
    ->ArgNames({"MB", "unbroken"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// Argument 0 writes the word and 1 the emoji, so the difference between the two runs is the cost
// of the emoji.
BENCHMARK(BM_EmojiMessages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// This main creates no Qt application object. cameraPhoto() manages without one because it paints
// only shapes on a QImage; drawing text with QPainter would need a QGuiApplication.
BENCHMARK_MAIN();
