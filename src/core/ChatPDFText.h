#pragma once

#include <QHash>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;
typedef struct _cairo_font_face cairo_font_face_t;
typedef struct _cairo_surface cairo_surface_t;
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

// The family that stands in for the design's faces. Other scripts come from fontconfig's fallback (the Noto
// families); emoji from the colour emoji font, which pango picks for emoji presentation and the layout names
// for lone pictographs. Naming it beside the text face would make it draw plain digits too, which it holds
// blank for keycaps.
inline constexpr char fontFamily[] = "Noto Sans CJK KR";
inline constexpr char colorEmojiFamily[] = "Noto Color Emoji";

// Pango and cairo's fonts serve one thread at a time in the whole process, and every use of them here holds
// this lock: cairo (1.16) keeps the faces of a font file in one list for all threads and adds and frees them
// without a lock of its own, and any call that makes or lets go of a scaled font (pango's layouts, cairo's
// text drawing, pages and documents) may free one. It is recursive: the classes here take it themselves, and
// a document's writer holds it around everything that draws.
[[nodiscard]] std::unique_lock<std::recursive_mutex> lockFonts();

// True when fontconfig resolves both the regular and the bold face to `fontFamily`. Without them pango
// would fall back to another face or draw boxes, so nothing is drawn at all. `config` null: the current one.
bool fontsAvailable(FcConfig* config = nullptr);

struct GlyphRun;

// Where lines are drawn: one document's cairo context, with what text drawing needs besides glyphs.
// Colour glyphs (emoji) become images, each drawn once into the document and reused wherever it recurs;
// a character that no font has becomes a box. Both carry their characters in the PDF's text layer through
// a blank glyph as wide as the picture. One per document, used by one thread at a time.
class TextCanvas {
public:
    explicit TextCanvas(cairo_t* cr);
    ~TextCanvas();
    TextCanvas(const TextCanvas&) = delete;
    TextCanvas& operator=(const TextCanvas&) = delete;

    cairo_t* context() const { return cr; }

    // The image of `glyph` of a colour font (file and face index), drawn with its origin at (x, baseline)
    // at `size` points.
    void drawColorGlyph(const QByteArray& file, int index, unsigned long glyph, double size, double x,
                        double baseline);
    // A box standing for a character that no font has, `advance` wide.
    void drawMissingGlyph(double size, double x, double baseline, double advance);
    // `utf8` in the text layer only, over `advance` points from (x, baseline).
    void drawHiddenText(const QByteArray& utf8, double size, double x, double baseline, double advance);

private:
    struct GlyphImage;
    cairo_t* cr;
    QHash<QByteArray, cairo_font_face_t*> faces;
    QHash<QByteArray, std::shared_ptr<GlyphImage>> images;
    cairo_font_face_t* blankFace = nullptr;
    unsigned long blankGlyph = 0;
    double blankAdvance = 0; // of `blankGlyph` at size 1
};

// One laid-out line: `ascent` above the baseline, `width` without trailing white space (never below 0),
// `height` = ceil(ascent + descent) + 3. It holds shaped glyphs only, no pango objects; its fonts are let go
// under the font lock, so a line may be copied, drawn and dropped on any thread.
class TextLine {
public:
    double ascent = 0;
    double width = 0;
    double height = 0;

    // Draws the line with its top at `top`.
    void draw(TextCanvas& canvas, double x, double top, Color color) const;
    // The characters the line shows.
    const QString& text() const { return characters; }
    // Clusters drawn as colour images (emoji), and characters drawn as missing-glyph boxes.
    int colorGlyphCount() const;
    int missingGlyphCount() const;

private:
    friend class Typesetter;
    QString characters;
    std::shared_ptr<const std::vector<GlyphRun>> runs;
};

class Typesetter;

// A text on one line, character (code point) by character: where each begins in UTF-16 (and the end), its
// share of the line's width in pango units as pango's wrapping counts it, and whether a line may be cut
// before it when no break opportunity fits (a cluster boundary; and the end).
struct CharacterAdvances {
    std::vector<qsizetype> offsets;
    std::vector<int> widths;
    std::vector<bool> cuttable;
};

// The lines of a text wrapped to a width, laid out a bounded piece at a time as they are taken, so that a
// paragraph of any length is laid out whole and only a piece of it is held at once. Split at "\n"; an
// empty paragraph keeps the height of a one-space line and a tab counts as four spaces. A copy continues
// with exactly the lines the original would give.
//
// Where a line has no break opportunity pango cuts it at the last character that fits, but only after
// looking for a break through everything left of the piece, for every line: text without one (a pasted
// key, a long run of one letter) would cost as many passes over the piece as it has lines. Such runs, once
// longer than `unbrokenLength` characters and wider than a line, are cut here the same way from one
// measuring pass; pango lays out everything around them.
class WrappedLines {
public:
    WrappedLines(const QString& text, double size, double width, qsizetype pieceLength = defaultPieceLength,
                 qsizetype unbrokenLength = defaultUnbrokenLength);

    // The next line, laid out with `typesetter` when needed; null when all are taken.
    const TextLine* peek(const Typesetter& typesetter);
    // Takes the line that `peek` gave.
    TextLine take();

    // Characters laid out at most at once (more only for a single character longer than that), far below
    // where pango's widths overflow.
    static constexpr qsizetype defaultPieceLength = 4096;
    // Characters without a break opportunity from which a run is cut into lines here.
    static constexpr qsizetype defaultUnbrokenLength = 64;

private:
    // A run with no break opportunity, wider than a line, measured from its start.
    struct Run {
        qsizetype start; // where it begins
        qsizetype end;   // where it ends, or the piece does
        bool closed;     // `end` is its own end
        CharacterAdvances measured;
    };
    void layOutNext(const Typesetter& typesetter);
    // The end of the piece from `position` whose break opportunities are known.
    qsizetype analyse(const Typesetter& typesetter, qsizetype end);
    // The first run from `from` on, in the piece up to `limit`, that is cut here.
    std::optional<Run> unbrokenRun(const Typesetter& typesetter, qsizetype from, qsizetype limit,
                                   qsizetype end);
    // Takes the lines of the run that begins at `position` that are certain; false when there are none.
    bool cutUnbroken(const Typesetter& typesetter, const Run& run);
    QString content;
    double size;
    double width;
    qsizetype pieceLength;
    qsizetype unbrokenLength;
    qsizetype position = 0; // where the lines not yet laid out begin
    bool done = false;      // everything is laid out
    std::deque<TextLine> ready;
    qsizetype analysedFrom = 0; // where the break opportunities in `breaks` were looked for
    qsizetype analysedTo = 0;
    std::vector<qsizetype> breaks;
    std::optional<Run> pending; // measured, and next to be cut
};

// Lays out text with the process's one font map, under the font lock. Regular or strong (bold) face at an
// absolute size in points.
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
    // All lines of `WrappedLines` over the text, in the regular face.
    std::vector<TextLine> wrapped(const QString& text, double size, double width) const;

    static constexpr char16_t ellipsis = u'…';

private:
    friend class WrappedLines;
    // The lines of `paragraph` (no line feed) wrapped to `width`, in the regular face.
    std::vector<TextLine> paragraphLines(const QString& paragraph, double size, double width) const;
    // `text` (no line feed) on one line in the regular face, character by character.
    CharacterAdvances advances(const QString& text, double size) const;
    // The UTF-16 offsets in `text`, after 0 and before its end, at which a line may break.
    std::vector<qsizetype> lineBreaks(const QString& text) const;
    std::shared_ptr<PangoLayout> newLayout(double size, bool strong) const;
    static void setText(PangoLayout* layout, const QByteArray& utf8);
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
