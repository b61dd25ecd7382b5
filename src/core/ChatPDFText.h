#pragma once

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoLayoutLine PangoLayoutLine;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _FcConfig FcConfig;

// Text layout for the chat PDF: the two faces, single lines, hand truncation and wrapping, on pango.
namespace ChatPDF {

// An sRGB colour given as 0xRRGGBB.
struct Color {
    double r = 0, g = 0, b = 0;
    static constexpr Color hex(std::uint32_t rgb) {
        return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0};
    }
};

// The family that stands in for the design's faces, and the fallback that draws emoji as outlines
// (a colour emoji font would come out as bitmaps without a text layer).
inline constexpr char fontFamily[] = "Noto Sans CJK KR";
inline constexpr char emojiFamily[] = "Symbola";

// True when fontconfig resolves both the regular and the bold face to `fontFamily`. Without them pango
// would fall back to another face or draw boxes, so nothing is drawn at all. `config` null: the current one.
bool fontsAvailable(FcConfig* config = nullptr);

struct GlyphRun;

// One laid-out line: `ascent` above the baseline, `width` without trailing white space (never below 0),
// `height` = ceil(ascent + descent) + 3. It holds shaped glyphs only, no pango objects, so a line laid out
// on one thread can be drawn on another.
class TextLine {
public:
    double ascent = 0;
    double width = 0;
    double height = 0;

    // Draws the line with its top at `top`.
    void draw(cairo_t* cr, double x, double top, Color color) const;
    // The characters the line shows.
    const QString& text() const { return characters; }

private:
    friend class Typesetter;
    QString characters;
    std::shared_ptr<const std::vector<GlyphRun>> runs;
};

// Lays out text with the calling thread's fonts. Regular or strong (bold) face at an absolute size in
// points. One per thread: it is not thread-safe, the lines it makes are.
class Typesetter {
public:
    Typesetter();
    ~Typesetter();
    Typesetter(const Typesetter&) = delete;
    Typesetter& operator=(const Typesetter&) = delete;

    // The text on one line, never shortened.
    TextLine line(const QString& text, double size, bool strong) const;
    // The text on one line; when wider than `width`, the longest prefix of whole characters that fits with
    // "…" after it, or "…" alone.
    TextLine fitted(const QString& text, double size, bool strong, double width) const;
    // The text in the regular face, split at "\n" and wrapped to `width`; an empty paragraph keeps the
    // height of a one-space line and a tab counts as four spaces.
    std::vector<TextLine> wrapped(const QString& text, double size, double width) const;

    static constexpr char16_t ellipsis = u'…';

private:
    std::shared_ptr<PangoLayout> newLayout(double size, bool strong) const;
    TextLine layOut(const QString& text, double size, bool strong) const;
    TextLine shortened(const QString& text, double size, bool strong, double width) const;
    static TextLine makeLine(PangoLayout* layout, PangoLayoutLine* line);
    PangoContext* context = nullptr;

    // Names, times, day texts and the page title recur on every page: their lines are made once.
    struct Key {
        QString text;
        double size;
        bool strong;
        double width; // -1 for a line that is never shortened
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed) {
        return qHashMulti(seed, key.text, key.size, key.strong, key.width);
    }
    mutable QHash<Key, TextLine> recent;
    TextLine remembered(Key key, const std::function<TextLine()>& make) const;
};

} // namespace ChatPDF
