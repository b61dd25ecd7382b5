// Text laid out and documents written on many threads at once: mixed scripts and emoji at many sizes, so that
// fonts are loaded and let go all the time, and lines made on one thread are drawn and dropped on another.
// Every result must equal the one made on a single thread.
#include "core/ChatPDF.h"
#include "core/ChatPDFText.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using ChatPDF::TextLine;
using ChatPDF::Typesetter;

const std::vector<QString>& samples() {
    static const std::vector<QString> texts{
        QStringLiteral("안녕하세요 반가워요, 오늘 회의는 세 시예요"),
        QStringLiteral("Déjà vu — naïve façade, “quotes” and ﬁ ligatures"),
        QStringLiteral("مرحبا بالعالم 123 שלום עולם"),
        QStringLiteral("ภาษาไทย สวัสดีครับ"),
        QStringLiteral("हिन्दी नमस्ते दुनिया"),
        QStringLiteral("漢字 中文 你好 ひらがな カタカナ"),
        QStringLiteral("좋아요 👍🏽 🇰🇷 👨‍👩‍👧 1️⃣ 🏳️‍🌈 🏖"),
        QStringLiteral("Привет, мир ελληνικά a\uE000b"),
        QStringLiteral("첫 줄\n\n셋째 줄\t탭 뒤 👋 ").repeated(3),
        QStringLiteral("아주 긴 채팅방 이름이 계속 이어집니다 ").repeated(5),
    };
    return texts;
}

// Sizes enough that the fonts of earlier ones are let go while others are made.
double sizeAt(int i) {
    return 7 + (i % 61) * 0.5;
}

// What a line comes to, for comparing lines made apart.
struct Shape {
    QString text;
    double width, height, ascent;
    int colour, missing;
    bool operator==(const Shape&) const = default;
};

Shape shape(const TextLine& line) {
    return {
        line.text(), line.width, line.height, line.ascent, line.colorGlyphCount(), line.missingGlyphCount()};
}

// A sample's line, fitted line and wrapped lines at one size.
struct Layout {
    std::vector<Shape> lines;
    std::vector<TextLine> made; // to be drawn and dropped elsewhere
    bool operator==(const Layout& other) const { return lines == other.lines; }
};

Layout layOut(const Typesetter& text, int sample, int size) {
    const QString& s = samples()[std::size_t(sample)];
    QString flat = s;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const double points = sizeAt(size);
    const bool strong = (sample + size) % 2 == 1;
    Layout out;
    const auto keep = [&](TextLine line) {
        out.lines.push_back(shape(line));
        out.made.push_back(std::move(line));
    };
    keep(text.line(flat.left(40), points, strong));
    keep(text.fitted(flat, points, strong, 150));
    for (TextLine& line : text.wrapped(s, points, 120 + size))
        keep(std::move(line));
    return out;
}

cairo_status_t discard(void*, const unsigned char*, unsigned int) {
    return CAIRO_STATUS_SUCCESS;
}

// A PDF page that lines are drawn on and then dropped, as the writer does.
class Sheet {
public:
    Sheet()
        : surface(cairo_pdf_surface_create_for_stream(&discard, nullptr, 420, 720)),
          cr(cairo_create(surface)), canvas(std::make_unique<ChatPDF::TextCanvas>(cr)) {}
    ~Sheet() {
        const auto fonts = ChatPDF::lockFonts();
        canvas.reset();
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }
    void draw(std::vector<TextLine> lines) {
        double y = 10;
        for (const TextLine& line : lines) {
            line.draw(*canvas, 10, y, ChatPDF::Color::hex(0x192F41));
            y += line.height;
            if (y > 650) {
                const auto fonts = ChatPDF::lockFonts();
                cairo_show_page(cr);
                y = 10;
            }
        }
    }

private:
    cairo_surface_t* surface;
    cairo_t* cr;
    std::unique_ptr<ChatPDF::TextCanvas> canvas;
};

TEST(ChatPDFThreads, LayoutsOnManyThreadsEqualThoseMadeAlone) {
    constexpr int sizes = 61;
    const int sampleCount = int(samples().size());
    std::vector<Layout> expected;
    {
        Typesetter alone;
        for (int sample = 0; sample < sampleCount; ++sample)
            for (int size = 0; size < sizes; ++size)
                expected.push_back(layOut(alone, sample, size));
    }
    for (Layout& layout : expected)
        layout.made.clear();

    // Each thread lays out with a typesetter of its own, a fresh one now and then, or the one they share; it
    // passes its lines to the next thread, which draws and drops them.
    constexpr int threadCount = 8;
#ifdef QUILLARY_TSAN_BUILD
    constexpr int rounds = 40; // ThreadSanitizer runs it ten times slower
#else
    constexpr int rounds = 120;
#endif
    const Typesetter shared;
    std::vector<std::deque<std::vector<TextLine>>> inboxes(threadCount);
    std::mutex inboxLock;
    std::atomic<int> mismatches = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            auto own = std::make_unique<Typesetter>();
            Sheet sheet;
            for (int round = 0; round < rounds; ++round) {
                if (round % 50 == 49)
                    own = std::make_unique<Typesetter>();
                const int index = (t * 7919 + round * 104729) % int(expected.size());
                Layout made = layOut(round % 5 == 0 ? shared : *own, index / sizes, index % sizes);
                if (!(made == expected[std::size_t(index)]))
                    ++mismatches;
                std::vector<TextLine> mine;
                {
                    std::lock_guard lock(inboxLock);
                    inboxes[std::size_t((t + 1) % threadCount)].push_back(std::move(made.made));
                    if (!inboxes[std::size_t(t)].empty()) {
                        mine = std::move(inboxes[std::size_t(t)].front());
                        inboxes[std::size_t(t)].pop_front();
                    }
                }
                sheet.draw(std::move(mine));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}

// The file without the moment it was written (cairo's creation date, and the identifier qpdf derives from
// it).
QByteArray timeless(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromLatin1(file.readAll());
    static const QRegularExpression moment(QStringLiteral("D:\\d{14}[^)]*|/ID \\[<[0-9a-f]+><[0-9a-f]+>\\]"));
    text.replace(moment, QStringLiteral("-"));
    return text.toLatin1();
}

TEST(ChatPDFThreads, DocumentsWrittenAtOnceEqualOneWrittenAlone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage photo(240, 180, QImage::Format_RGB32);
    photo.fill(QColor(0x3A, 0x7B, 0xC8));
    const QString photoPath = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(photo.save(photoPath, "JPEG"));

    ChatTranscript transcript;
    transcript.title = QStringLiteral("여러 언어 대화방 🌏");
    QHash<int, QStringList> photos;
    QHash<int, QUrl> links;
    for (int i = 0; i < 60; ++i) {
        if (i % 25 == 0)
            transcript.entries.push_back(
                ChatTranscript::Day{QStringLiteral("2024년 5월 %1일").arg(1 + i / 25)});
        const int index = int(transcript.entries.size());
        QString text = samples()[std::size_t(i) % samples().size()];
        if (i % 17 == 3) {
            text = QStringLiteral("사진");
            photos.insert(index, {photoPath});
        } else if (i % 13 == 5) {
            text = QStringLiteral("파일: 보고서 %1.pdf").arg(i);
            links.insert(index, QUrl(QStringLiteral("첨부/보고서 %1.pdf").arg(i)));
        }
        transcript.entries.push_back(
            ChatTranscript::Message{i % 3 ? QStringLiteral("김민지") : QStringLiteral("나"),
                                    QStringLiteral("오후 3:%1").arg(i % 60), text, std::nullopt});
    }
    const auto write = [&](const QString& name) {
        const QString path = dir.filePath(name);
        ChatPDF::write(transcript, QStringLiteral("나"), path, photos, {photoPath}, links);
        return timeless(path);
    };
    const QByteArray expected = write(QStringLiteral("alone.pdf"));
    ASSERT_FALSE(expected.isEmpty());

    constexpr int threadCount = 4;
    std::atomic<int> mismatches = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                if (write(QStringLiteral("at-once-%1-%2.pdf").arg(t).arg(round)) != expected)
                    ++mismatches;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}

} // namespace
