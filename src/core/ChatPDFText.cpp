#include "core/ChatPDFText.h"

#include "platform/Text.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ChatPDF {

namespace {

bool resolvesTo(FcConfig* config, const char* family, bool bold) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    bool named = false;
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i)
        named = named || std::strcmp(reinterpret_cast<const char*>(value), family) == 0;
    int weight = 0;
    const bool weighted = FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch;
    FcPatternDestroy(match);
    return named && weighted && (bold ? weight >= FC_WEIGHT_DEMIBOLD : weight < FC_WEIGHT_DEMIBOLD);
}

std::shared_ptr<PangoLayout> adopt(PangoLayout* layout) {
    return std::shared_ptr<PangoLayout>(layout, [](PangoLayout* l) { g_object_unref(l); });
}

bool isTrailingSpace(gunichar c) {
    return g_unichar_isspace(c) || g_unichar_type(c) == G_UNICODE_SPACE_SEPARATOR;
}

// The typographic width of a line without its trailing white space, in points.
double visibleWidth(PangoLayout* layout, PangoLayoutLine* line, const PangoRectangle& logical) {
    const char* text = pango_layout_get_text(layout);
    const char* start = text + line->start_index;
    const char* end = start + line->length;
    const char* visibleEnd = end;
    while (visibleEnd > start) {
        const char* previous = g_utf8_prev_char(visibleEnd);
        if (!isTrailingSpace(g_utf8_get_char(previous)))
            break;
        visibleEnd = previous;
    }
    int width = logical.width;
    if (visibleEnd != end) {
        int x = 0;
        pango_layout_line_index_to_x(line, int(visibleEnd - text), 0, &x);
        width = x;
    }
    return std::max(0.0, double(width) / PANGO_SCALE);
}

// The one font map, made on first use (with fontconfig's configuration loaded first) and never freed.
// Pango's default map is one per thread and goes, with its fonts, when its thread ends: outside the lock.
PangoFontMap* fontMap() {
    static PangoFontMap* const map = [] {
        FcInit();
        return pango_cairo_font_map_new();
    }();
    return map;
}

void releaseFont(cairo_scaled_font_t* font) {
    const auto fonts = lockFonts();
    cairo_scaled_font_destroy(font);
}

} // namespace

std::unique_lock<std::recursive_mutex> lockFonts() {
    // Never destroyed: a line may let go of its fonts while the process exits.
    static auto* const mutex = new std::recursive_mutex;
    return std::unique_lock(*mutex);
}

bool fontsAvailable(FcConfig* config) {
    const auto fonts = lockFonts();
    if (!FcInit())
        return false;
    // Asked before every document: the answer is kept for the configuration it was found in (held, so that
    // no other configuration can take its address), whose fonts stay as they were loaded.
    static FcConfig* checked = nullptr;
    static bool available = false;
    FcConfig* current = config ? config : FcConfigGetCurrent();
    if (current != checked) {
        available = resolvesTo(current, fontFamily, false) && resolvesTo(current, fontFamily, true);
        FcConfigReference(current);
        if (checked)
            FcConfigDestroy(checked);
        checked = current;
    }
    return available;
}

// Glyphs of one font, positioned relative to the line's start on its baseline, with the clusters that tie
// them to their characters (so the PDF's text layer holds the text). Clusters that are drawn as pictures
// (colour glyphs, characters no font has) are not among them: they come as `pictures`.
struct GlyphRun {
    struct Picture {
        double x = 0;
        double advance = 0;
        QByteArray utf8;
        std::vector<cairo_glyph_t> colorGlyphs; // none: a missing-glyph box
    };
    std::shared_ptr<cairo_scaled_font_t> font;
    double size = 0; // points
    std::vector<cairo_glyph_t> glyphs;
    QByteArray utf8;
    std::vector<cairo_text_cluster_t> clusters;
    cairo_text_cluster_flags_t flags = cairo_text_cluster_flags_t(0);
    std::vector<Picture> pictures;
    QByteArray colorFile; // the colour font's file and face index, when the run is one
    int colorIndex = 0;
};

void TextLine::draw(TextCanvas& canvas, double x, double top, Color color) const {
    if (!runs)
        return;
    const auto fonts = lockFonts();
    cairo_t* cr = canvas.context();
    cairo_set_source_rgb(cr, color.r, color.g, color.b);
    const double baseline = top + ascent;
    thread_local std::vector<cairo_glyph_t> placed;
    for (const GlyphRun& run : *runs) {
        if (!run.glyphs.empty() || !run.utf8.isEmpty()) {
            placed.assign(run.glyphs.begin(), run.glyphs.end());
            for (cairo_glyph_t& glyph : placed) {
                glyph.x += x;
                glyph.y += baseline;
            }
            cairo_set_scaled_font(cr, run.font.get());
            cairo_show_text_glyphs(cr, run.utf8.constData(), int(run.utf8.size()), placed.data(),
                                   int(placed.size()), run.clusters.data(), int(run.clusters.size()),
                                   run.flags);
        }
        for (const GlyphRun::Picture& picture : run.pictures) {
            if (picture.colorGlyphs.empty())
                canvas.drawMissingGlyph(run.size, x + picture.x, baseline, picture.advance);
            for (const cairo_glyph_t& glyph : picture.colorGlyphs)
                canvas.drawColorGlyph(run.colorFile, run.colorIndex, glyph.index, run.size, x + glyph.x,
                                      baseline + glyph.y);
            canvas.drawHiddenText(picture.utf8, run.size, x + picture.x, baseline, picture.advance);
        }
    }
}

// Colour glyphs become images at the colour font's own bitmap size (Noto Color Emoji's only strike is
// 109 pixels per em), sharp at any zoom; each image goes into the PDF once.
constexpr double colorGlyphPixels = 109;

struct TextCanvas::GlyphImage {
    cairo_surface_t* surface = nullptr;
    double x = 0; // the image's top-left corner from the glyph's origin, in pixels
    double y = 0;
    double pixelsPerEm = 1; // of the bitmap strike
    ~GlyphImage() {
        if (surface)
            cairo_surface_destroy(surface);
    }
};

TextCanvas::TextCanvas(cairo_t* cr) : cr(cr) {
    const auto fonts = lockFonts();
    // The ideographic space: blank, and never drawn for ordinary text in the regular face's own place
    // (a pasted one keeps its own text through the same mechanism).
    blankFace = cairo_toy_font_face_create(fontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_matrix_t unit;
    cairo_matrix_init_identity(&unit);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_scaled_font_t* scaled = cairo_scaled_font_create(blankFace, &unit, &unit, options);
    cairo_font_options_destroy(options);
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(scaled, 0, 0, "\u3000", -1, &glyphs, &count, nullptr, nullptr,
                                         nullptr) == CAIRO_STATUS_SUCCESS &&
        count == 1) {
        cairo_text_extents_t extents;
        cairo_scaled_font_glyph_extents(scaled, glyphs, 1, &extents);
        blankGlyph = glyphs[0].index;
        blankAdvance = extents.x_advance;
    }
    cairo_glyph_free(glyphs);
    cairo_scaled_font_destroy(scaled);
}

TextCanvas::~TextCanvas() {
    const auto fonts = lockFonts();
    images.clear();
    for (cairo_font_face_t* face : std::as_const(faces))
        cairo_font_face_destroy(face);
    cairo_font_face_destroy(blankFace);
}

void TextCanvas::drawColorGlyph(const QByteArray& file, int index, unsigned long glyph, double size, double x,
                                double baseline) {
    const auto fonts = lockFonts();
    const QByteArray faceKey = file + '\0' + QByteArray::number(index);
    const QByteArray key = faceKey + '\0' + QByteArray::number(qulonglong(glyph));
    std::shared_ptr<GlyphImage>& image = images[key];
    if (!image) {
        image = std::make_shared<GlyphImage>();
        cairo_font_face_t*& face = faces[faceKey];
        if (!face) {
            // From the file alone: pango's own face may carry a synthetic bold, which bitmaps do not need.
            FcPattern* pattern = FcPatternCreate();
            FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(file.constData()));
            FcPatternAddInteger(pattern, FC_INDEX, index);
            face = cairo_ft_font_face_create_for_pattern(pattern);
            FcPatternDestroy(pattern);
        }
        cairo_matrix_t matrix, identity;
        cairo_matrix_init_scale(&matrix, colorGlyphPixels, colorGlyphPixels);
        cairo_matrix_init_identity(&identity);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &matrix, &identity, options);
        cairo_font_options_destroy(options);
        // The glyph's own bitmap, straight from FreeType: premultiplied BGRA is cairo's ARGB32.
        if (FT_Face ft = cairo_ft_scaled_font_lock_face(scaled)) {
            if (FT_Load_Glyph(ft, FT_UInt(glyph), FT_LOAD_COLOR) == 0 &&
                (ft->glyph->format != FT_GLYPH_FORMAT_BITMAP ||
                 FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) == 0) &&
                ft->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_BGRA && ft->glyph->bitmap.width > 0 &&
                ft->glyph->bitmap.rows > 0 && ft->size->metrics.y_ppem > 0) {
                const FT_Bitmap& bitmap = ft->glyph->bitmap;
                cairo_surface_t* surface =
                    cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(bitmap.width), int(bitmap.rows));
                if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
                    cairo_surface_flush(surface);
                    unsigned char* pixels = cairo_image_surface_get_data(surface);
                    const int stride = cairo_image_surface_get_stride(surface);
                    for (unsigned row = 0; row < bitmap.rows; ++row)
                        std::memcpy(pixels + std::ptrdiff_t(row) * stride,
                                    bitmap.buffer + std::ptrdiff_t(row) * bitmap.pitch,
                                    std::size_t(bitmap.width) * 4);
                    cairo_surface_mark_dirty(surface);
                    image->surface = surface;
                    image->pixelsPerEm = double(ft->size->metrics.y_ppem);
                    image->x = ft->glyph->bitmap_left;
                    image->y = -ft->glyph->bitmap_top;
                } else {
                    cairo_surface_destroy(surface);
                }
            }
            cairo_ft_scaled_font_unlock_face(scaled);
        }
        cairo_scaled_font_destroy(scaled);
    }
    if (!image->surface)
        return;
    const double scale = size / image->pixelsPerEm;
    cairo_save(cr);
    cairo_translate(cr, x + image->x * scale, baseline + image->y * scale);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, image->surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

void TextCanvas::drawMissingGlyph(double size, double x, double baseline, double advance) {
    const auto fonts = lockFonts();
    const double lineWidth = size / 14;
    const double inset = advance * 0.12 + lineWidth / 2;
    const double height = size * 0.72;
    if (advance - 2 * inset <= 0)
        return;
    cairo_save(cr);
    cairo_rectangle(cr, x + inset, baseline - height + lineWidth / 2, advance - 2 * inset,
                    height - lineWidth);
    cairo_set_line_width(cr, lineWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void TextCanvas::drawHiddenText(const QByteArray& utf8, double size, double x, double baseline,
                                double advance) {
    if (utf8.isEmpty() || blankAdvance <= 0)
        return;
    const auto fonts = lockFonts();
    // Two halves of the blank glyph, stretched to the picture's width, so that a reader selects and spaces
    // the text as drawn. Two glyphs for one cluster always go out as marked content with the characters
    // they stand for; cairo drops a single blank glyph that it could map to them directly.
    const double half = std::max(advance, size / 8) / 2;
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, half / blankAdvance, 0, 0, size, 0, 0);
    cairo_save(cr);
    cairo_set_font_face(cr, blankFace);
    cairo_set_font_matrix(cr, &matrix);
    const cairo_glyph_t glyphs[2]{{blankGlyph, x, baseline}, {blankGlyph, x + half, baseline}};
    const cairo_text_cluster_t cluster{int(utf8.size()), 2};
    cairo_show_text_glyphs(cr, utf8.constData(), int(utf8.size()), glyphs, 2, &cluster, 1,
                           cairo_text_cluster_flags_t(0));
    cairo_restore(cr);
}

int TextLine::colorGlyphCount() const {
    int count = 0;
    if (runs)
        for (const GlyphRun& run : *runs)
            for (const GlyphRun::Picture& picture : run.pictures)
                count += picture.colorGlyphs.empty() ? 0 : 1;
    return count;
}

int TextLine::missingGlyphCount() const {
    int count = 0;
    if (runs)
        for (const GlyphRun& run : *runs)
            for (const GlyphRun::Picture& picture : run.pictures)
                count += picture.colorGlyphs.empty() ? 1 : 0;
    return count;
}

namespace {

// Whether pango took `font` from a colour font (emoji), and which file and face that is.
bool colorFont(PangoFont* font, QByteArray& file, int& index) {
    if (!PANGO_IS_FC_FONT(font))
        return false;
    FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(font));
    FcBool color = FcFalse;
    FcChar8* path = nullptr;
    if (!pattern || FcPatternGetBool(pattern, FC_COLOR, 0, &color) != FcResultMatch || !color ||
        FcPatternGetString(pattern, FC_FILE, 0, &path) != FcResultMatch)
        return false;
    file = QByteArray(reinterpret_cast<const char*>(path));
    index = 0;
    FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
    return true;
}

// The line's runs as cairo draws them, the way pango's cairo renderer would hand them over.
std::vector<GlyphRun> glyphRuns(PangoLayout* layout, PangoLayoutLine* line) {
    const char* text = pango_layout_get_text(layout);
    std::vector<GlyphRun> runs;
    int x = 0;
    for (GSList* item = line->runs; item; item = item->next) {
        auto* glyphItem = static_cast<PangoGlyphItem*>(item->data);
        PangoGlyphString* glyphs = glyphItem->glyphs;
        PangoFont* pangoFont = glyphItem->item->analysis.font;
        cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(pangoFont));
        if (!scaled) {
            for (int i = 0; i < glyphs->num_glyphs; ++i)
                x += glyphs->glyphs[i].geometry.width;
            continue;
        }
        GlyphRun run;
        run.font.reset(cairo_scaled_font_reference(scaled), &releaseFont);
        cairo_matrix_t matrix;
        cairo_scaled_font_get_font_matrix(scaled, &matrix);
        run.size = matrix.yy;
        const bool color = colorFont(pangoFont, run.colorFile, run.colorIndex);
        const bool backward = glyphItem->item->analysis.level % 2;
        run.flags = backward ? CAIRO_TEXT_CLUSTER_FLAG_BACKWARD : cairo_text_cluster_flags_t(0);
        const double y = -double(glyphItem->y_offset) / PANGO_SCALE;

        const auto count = std::size_t(glyphs->num_glyphs);
        std::vector<int> positions(count + 1, 0);
        for (std::size_t i = 0; i < count; ++i)
            positions[i + 1] = positions[i] + glyphs->glyphs[i].geometry.width;
        const auto place = [&](std::size_t i) {
            const PangoGlyphInfo& info = glyphs->glyphs[i];
            return cairo_glyph_t{info.glyph, double(x + positions[i] + info.geometry.x_offset) / PANGO_SCALE,
                                 y + double(info.geometry.y_offset) / PANGO_SCALE};
        };
        // Empty glyphs (zero-width characters) draw nothing; glyphs the fonts lack are drawn as boxes.
        const auto drawable = [&](std::size_t i) { return glyphs->glyphs[i].glyph != PANGO_GLYPH_EMPTY; };
        const auto unknown = [&](std::size_t i) {
            return (glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0;
        };

        // Glyphs go in visual order; clusters follow the text in logical order, and in a right-to-left
        // run the first cluster covers the last glyphs (cairo's backward flag).
        std::vector<bool> asPicture(count, false);
        PangoGlyphItemIter iter;
        for (bool more = pango_glyph_item_iter_init_start(&iter, glyphItem, text); more;
             more = pango_glyph_item_iter_next_cluster(&iter)) {
            const auto first = std::size_t(backward ? iter.end_glyph + 1 : iter.start_glyph);
            const auto last = std::size_t(backward ? iter.start_glyph + 1 : iter.end_glyph);
            const char* bytes = text + iter.start_index;
            const int length = iter.end_index - iter.start_index;
            bool missing = false;
            for (std::size_t i = first; i < last; ++i)
                missing = missing || (drawable(i) && unknown(i));
            if (color || missing) {
                GlyphRun::Picture picture;
                picture.x = double(x + positions[first]) / PANGO_SCALE;
                picture.advance = double(positions[last] - positions[first]) / PANGO_SCALE;
                picture.utf8 = QByteArray(bytes, length);
                for (std::size_t i = first; i < last; ++i) {
                    asPicture[i] = true;
                    if (!missing && drawable(i))
                        picture.colorGlyphs.push_back(place(i));
                }
                if (missing || !picture.colorGlyphs.empty())
                    run.pictures.push_back(std::move(picture));
                continue;
            }
            int drawn = 0;
            for (std::size_t i = first; i < last; ++i)
                drawn += drawable(i) ? 1 : 0;
            run.utf8.append(bytes, length);
            run.clusters.push_back({length, drawn});
        }
        for (std::size_t i = 0; i < count; ++i)
            if (!asPicture[i] && drawable(i))
                run.glyphs.push_back(place(i));
        x += positions.back();
        runs.push_back(std::move(run));
    }
    return runs;
}

} // namespace

TextLine Typesetter::makeLine(PangoLayout* layout, PangoLayoutLine* line) {
    PangoRectangle logical{};
    pango_layout_line_get_extents(line, nullptr, &logical);
    TextLine out;
    out.ascent = -double(logical.y) / PANGO_SCALE;
    const double descent = double(logical.height + logical.y) / PANGO_SCALE;
    out.height = std::ceil(out.ascent + descent) + 3;
    out.width = visibleWidth(layout, line, logical);
    out.characters = QString::fromUtf8(pango_layout_get_text(layout) + line->start_index, line->length);
    out.runs = std::make_shared<const std::vector<GlyphRun>>(glyphRuns(layout, line));
    return out;
}

Typesetter::Typesetter() {
    const auto fonts = lockFonts();
    context = pango_font_map_create_context(fontMap());
    // Metrics as the PDF will hold them, not snapped to a screen's pixel grid.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // Pango otherwise rounds every advance to a whole point (one cairo unit here), which spaces small text
    // unevenly and makes every measured width differ from the font's.
    pango_context_set_round_glyph_positions(context, FALSE);
    pango_context_set_base_dir(context, PANGO_DIRECTION_LTR);
}

Typesetter::~Typesetter() {
    const auto fonts = lockFonts();
    recent.clear();
    g_object_unref(context);
}

std::shared_ptr<PangoLayout> Typesetter::newLayout(double size, bool strong) const {
    auto layout = adopt(pango_layout_new(context));
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, fontFamily);
    pango_font_description_set_weight(font, strong ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font);
    pango_font_description_free(font);
    pango_layout_set_auto_dir(layout.get(), false);
    // A word cut at the bubble's edge is cut at a character, with nothing added.
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    pango_layout_set_attributes(layout.get(), attributes);
    pango_attr_list_unref(attributes);
    return layout;
}

void Typesetter::setText(PangoLayout* layout, const QByteArray& utf8) {
    pango_layout_set_text(layout, utf8.constData(), int(utf8.size()));
    // A pictograph whose default is text presentation (🏖 without a variation selector) comes from the
    // colour emoji font too, as the platform's own fallback draws it. These are among the four-byte
    // characters U+1F000 to U+1FAFF, which the text face has none of. Only lone ones: pango already draws a
    // sequence (a selector, a skin tone, a joiner or tags after it, a joiner before it) as emoji, and an
    // attribute inside would split it.
    PangoAttrList* attributes = nullptr;
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.constData());
    const auto size = std::size_t(utf8.size());
    const auto at = [&](std::size_t i, std::initializer_list<unsigned char> sequence) {
        if (i + sequence.size() > size)
            return false;
        for (unsigned char byte : sequence)
            if (bytes[i++] != byte)
                return false;
        return true;
    };
    for (std::size_t i = 0; i + 3 < size; ++i) {
        if (bytes[i] != 0xF0 || bytes[i + 1] != 0x9F || bytes[i + 2] < 0x80 || bytes[i + 2] > 0xAB)
            continue;
        const std::size_t next = i + 4;
        const bool regionalIndicator = bytes[i + 2] == 0x87 && bytes[i + 3] >= 0xA6;
        const bool skinTone = bytes[i + 2] == 0x8F && bytes[i + 3] >= 0xBB && i >= 4 && bytes[i - 4] == 0xF0;
        const bool joined = (i >= 3 && at(i - 3, {0xE2, 0x80, 0x8D})) || at(next, {0xE2, 0x80, 0x8D});
        const bool selected = at(next, {0xEF, 0xB8, 0x8E}) || at(next, {0xEF, 0xB8, 0x8F});
        const bool modified = (at(next, {0xF0, 0x9F, 0x8F}) && next + 3 < size && bytes[next + 3] >= 0xBB) ||
                              at(next, {0xF3, 0xA0}) || at(next, {0xE2, 0x83, 0xA3});
        if (!regionalIndicator && !skinTone && !joined && !selected && !modified) {
            if (!attributes)
                attributes = pango_attr_list_copy(pango_layout_get_attributes(layout));
            PangoAttribute* family = pango_attr_family_new(colorEmojiFamily);
            family->start_index = guint(i);
            family->end_index = guint(next);
            pango_attr_list_change(attributes, family);
        }
        i += 3;
    }
    if (attributes) {
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);
    }
}

TextLine Typesetter::remembered(Key key, const std::function<TextLine()>& make) const {
    if (const auto found = recent.constFind(key); found != recent.cend())
        return *found;
    // Bounded: a long conversation has many distinct times but never needs old ones again.
    if (recent.size() >= 4096)
        recent.clear();
    TextLine made = make();
    recent.insert(std::move(key), made);
    return made;
}

TextLine Typesetter::line(const QString& text, double size, bool strong) const {
    const auto fonts = lockFonts();
    return remembered({text, size, strong, -1}, [&] { return layOut(text, size, strong); });
}

TextLine Typesetter::layOut(const QString& text, double size, bool strong) const {
    auto layout = newLayout(size, strong);
    pango_layout_set_single_paragraph_mode(layout.get(), true);
    const QByteArray utf8 = text.toUtf8();
    setText(layout.get(), utf8);
    return makeLine(layout.get(), pango_layout_get_line_readonly(layout.get(), 0));
}

TextLine Typesetter::fitted(const QString& text, double size, bool strong, double width) const {
    const auto fonts = lockFonts();
    return remembered({text, size, strong, width}, [&] { return shortened(text, size, strong, width); });
}

TextLine Typesetter::shortened(const QString& text, double size, bool strong, double width) const {
    // A line longer than any page is never laid out whole (pango's widths overflow): what could fit is
    // a short prefix of it.
    const QString candidate =
        text.size() > WrappedLines::defaultPieceLength ? text.left(WrappedLines::defaultPieceLength) : text;
    if (candidate.size() == text.size()) {
        TextLine whole = layOut(text, size, strong);
        if (whole.width <= width)
            return whole;
    }
    // By hand: pango's own ellipsizing would leave the hidden rest in the PDF's text layer.
    const QList<qsizetype> bounds = text::graphemeBoundaries(candidate);
    const auto withEllipsis = [&](qsizetype clusters) {
        return layOut(candidate.left(bounds[clusters]) + QChar(ellipsis), size, strong);
    };
    qsizetype low = 0; // fits, or is the fallback "…" alone
    // Known not to fit: the whole text; the whole candidate is tried when it is only a prefix.
    qsizetype high = bounds.size() - (candidate.size() == text.size() ? 1 : 0);
    while (high - low > 1) {
        const qsizetype middle = low + (high - low) / 2;
        if (withEllipsis(middle).width <= width)
            low = middle;
        else
            high = middle;
    }
    return withEllipsis(low);
}

std::vector<TextLine> Typesetter::paragraphLines(const QString& paragraph, double size, double width) const {
    auto layout = newLayout(size, false);
    const QByteArray utf8 = paragraph.toUtf8();
    pango_layout_set_single_paragraph_mode(layout.get(), true);
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_width(layout.get(), int(std::floor(width * PANGO_SCALE)));
    setText(layout.get(), utf8);
    std::vector<TextLine> lines;
    for (GSList* item = pango_layout_get_lines_readonly(layout.get()); item; item = item->next)
        lines.push_back(makeLine(layout.get(), static_cast<PangoLayoutLine*>(item->data)));
    return lines;
}

namespace {

// Where each code point of `text` begins in UTF-16, and the end. A lone surrogate is one character, as
// its UTF-8 replacement is.
std::vector<qsizetype> codePointOffsets(const QString& text) {
    std::vector<qsizetype> offsets;
    offsets.reserve(std::size_t(text.size()) + 1);
    for (qsizetype i = 0; i < text.size();) {
        offsets.push_back(i);
        i += text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
    }
    offsets.push_back(text.size());
    return offsets;
}

} // namespace

CharacterAdvances Typesetter::advances(const QString& text, double size) const {
    auto layout = newLayout(size, false);
    pango_layout_set_single_paragraph_mode(layout.get(), true);
    const QByteArray utf8 = text.toUtf8();
    setText(layout.get(), utf8);
    CharacterAdvances out;
    out.offsets = codePointOffsets(text);
    const std::size_t count = out.offsets.size() - 1;
    // The byte at which each character begins, to place pango's runs.
    std::vector<int> bytes;
    bytes.reserve(count + 1);
    for (const char* c = utf8.constData(); c < utf8.constData() + utf8.size(); c = g_utf8_next_char(c))
        bytes.push_back(int(c - utf8.constData()));
    bytes.push_back(int(utf8.size()));
    out.widths.assign(count, 0);
    if (bytes.size() != count + 1)
        return out;
    const char* all = pango_layout_get_text(layout.get());
    std::vector<int> runWidths;
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout.get(), 0);
    for (GSList* item = line ? line->runs : nullptr; item; item = item->next) {
        auto* run = static_cast<PangoGlyphItem*>(item->data);
        const auto first =
            std::size_t(std::lower_bound(bytes.begin(), bytes.end(), run->item->offset) - bytes.begin());
        runWidths.assign(std::size_t(run->item->num_chars), 0);
        pango_glyph_item_get_logical_widths(run, all, runWidths.data());
        for (std::size_t i = 0; i < runWidths.size() && first + i < count; ++i)
            out.widths[first + i] = runWidths[i];
    }
    int attributeCount = 0;
    const PangoLogAttr* attributes = pango_layout_get_log_attrs_readonly(layout.get(), &attributeCount);
    out.cuttable.assign(count + 1, true);
    for (std::size_t i = 0; i <= count && i < std::size_t(attributeCount); ++i)
        out.cuttable[i] = attributes[i].is_char_break;
    return out;
}

std::vector<qsizetype> Typesetter::lineBreaks(const QString& text) const {
    const QByteArray utf8 = text.toUtf8();
    const std::vector<qsizetype> offsets = codePointOffsets(text);
    std::vector<PangoLogAttr> attributes(offsets.size());
    pango_get_log_attrs(utf8.constData(), int(utf8.size()), -1, pango_context_get_language(context),
                        attributes.data(), int(attributes.size()));
    std::vector<qsizetype> breaks;
    for (std::size_t i = 1; i + 1 < offsets.size(); ++i)
        if (attributes[i].is_line_break)
            breaks.push_back(offsets[i]);
    return breaks;
}

std::vector<TextLine> Typesetter::wrapped(const QString& text, double size, double width) const {
    const auto fonts = lockFonts();
    std::vector<TextLine> lines;
    WrappedLines source(text, size, width);
    while (source.peek(*this))
        lines.push_back(source.take());
    return lines;
}

WrappedLines::WrappedLines(const QString& text, double size, double width, qsizetype pieceLength,
                           qsizetype unbrokenLength)
    : content(text), size(size), width(width), pieceLength(pieceLength), unbrokenLength(unbrokenLength) {
    if (content.contains(QLatin1Char('\t')))
        content.replace(QLatin1Char('\t'), QStringLiteral("    "));
}

const TextLine* WrappedLines::peek(const Typesetter& typesetter) {
    const auto fonts = lockFonts();
    while (ready.empty() && !done)
        layOutNext(typesetter);
    return ready.empty() ? nullptr : &ready.front();
}

TextLine WrappedLines::take() {
    TextLine line = std::move(ready.front());
    ready.pop_front();
    return line;
}

void WrappedLines::layOutNext(const Typesetter& typesetter) {
    qsizetype end = content.indexOf(QLatin1Char('\n'), position);
    if (end < 0)
        end = content.size();
    const auto finishParagraph = [&] {
        done = end == content.size();
        position = end + 1;
    };
    if (end == position) {
        ready.push_back(typesetter.line(QStringLiteral(" "), size, false));
        finishParagraph();
        return;
    }
    // Too short to hold a run that is cut here: pango's alone.
    const qsizetype limit = end - position < unbrokenLength ? end : analyse(typesetter, end);
    std::optional<Run> run =
        limit - position < unbrokenLength ? std::nullopt : unbrokenRun(typesetter, position, limit, end);
    if (run && run->start == position) {
        if (cutUnbroken(typesetter, *run))
            return;
        run = unbrokenRun(typesetter, run->end, limit, end);
    }
    if (run) {
        // Pango breaks before a run wider than a line: what comes before it ends a line there.
        for (TextLine& line :
             typesetter.paragraphLines(content.mid(position, run->start - position), size, width))
            ready.push_back(std::move(line));
        position = run->start;
        pending = std::move(run);
        return;
    }
    // A long paragraph goes in pieces: every line of a piece but its last is final (the rest of the
    // paragraph cannot change where they break), and the next piece starts where that last line did.
    for (qsizetype length = limit - position;; length *= 2) {
        if (end - position <= length) {
            for (TextLine& line :
                 typesetter.paragraphLines(content.mid(position, end - position), size, width))
                ready.push_back(std::move(line));
            finishParagraph();
            return;
        }
        qsizetype cut = position + length;
        if (content.at(cut - 1).isHighSurrogate())
            ++cut;
        std::vector<TextLine> lines =
            typesetter.paragraphLines(content.mid(position, cut - position), size, width);
        if (lines.size() < 2)
            continue; // one character wider than the piece: take more
        lines.pop_back();
        for (TextLine& line : lines) {
            position += line.text().size();
            ready.push_back(std::move(line));
        }
        return;
    }
}

qsizetype WrappedLines::analyse(const Typesetter& typesetter, qsizetype end) {
    // Break opportunities found from an earlier start hold here too; a piece goes no further than them.
    if (analysedFrom <= position && position < analysedTo &&
        analysedTo >= std::min(end, position + pieceLength / 2))
        return analysedTo;
    qsizetype limit = std::min(end, position + pieceLength);
    if (limit < end && content.at(limit - 1).isHighSurrogate())
        ++limit;
    breaks = typesetter.lineBreaks(content.mid(position, limit - position));
    for (qsizetype& at : breaks)
        at += position;
    analysedFrom = position;
    analysedTo = limit;
    return limit;
}

std::optional<WrappedLines::Run> WrappedLines::unbrokenRun(const Typesetter& typesetter, qsizetype from,
                                                           qsizetype limit, qsizetype end) {
    if (pending && pending->start == from) {
        std::optional<Run> run = std::move(pending);
        pending.reset();
        return run;
    }
    pending.reset();
    const qint64 room = qint64(std::floor(width * PANGO_SCALE));
    qsizetype start = from;
    const auto wide = [&](qsizetype runEnd, bool closed) -> std::optional<Run> {
        if (runEnd - start < unbrokenLength)
            return std::nullopt;
        CharacterAdvances measured = typesetter.advances(content.mid(start, runEnd - start), size);
        qint64 total = 0;
        for (const int advance : measured.widths)
            total += advance;
        if (total <= room)
            return std::nullopt;
        return Run{start, runEnd, closed, std::move(measured)};
    };
    for (auto next = std::upper_bound(breaks.cbegin(), breaks.cend(), from);
         next != breaks.cend() && *next < limit; ++next) {
        if (std::optional<Run> run = wide(*next, true))
            return run;
        start = *next;
    }
    return wide(limit, limit == end);
}

bool WrappedLines::cutUnbroken(const Typesetter& typesetter, const Run& run) {
    const CharacterAdvances& measured = run.measured;
    const std::size_t count = measured.widths.size();
    // Where the run goes on past the piece, its last characters may still join what follows or take
    // another shape: no cut is decided from them.
    constexpr std::size_t unsettled = 32;
    const std::size_t settled = run.closed ? count : (count > unsettled ? count - unsettled : 0);
    std::vector<qint64> before(count + 1, 0); // the measured width of the characters before each
    for (std::size_t i = 0; i < count; ++i)
        before[i + 1] = before[i] + measured.widths[i];
    const qint64 room = qint64(std::floor(width * PANGO_SCALE));
    // A line laid out alone loses the kerning with the character after it; never more than this.
    const qint64 kerning = qint64(size * PANGO_SCALE / 4);
    const auto layOut = [&](std::size_t from, std::size_t to) {
        return typesetter.layOut(
            content.mid(run.start + measured.offsets[from], measured.offsets[to] - measured.offsets[from]),
            size, false);
    };
    const auto fitsRoom = [&](const TextLine& line) {
        return qint64(std::ceil(line.width * PANGO_SCALE)) <= room;
    };
    std::size_t lineStart = 0;
    while (true) {
        const auto measuredWidth = [&](std::size_t to) { return before[to] - before[lineStart]; };
        std::size_t overflow = lineStart;
        while (overflow < settled && measuredWidth(overflow + 1) <= room)
            ++overflow;
        // The rest fits on a line, or nearly: pango lays it out with what follows the run.
        if (overflow >= settled || (run.closed && measuredWidth(count) <= room + kerning))
            break;
        const auto previousCut = [&](std::size_t at) {
            while (at > lineStart && !measured.cuttable[at])
                --at;
            return at;
        };
        const auto nextCut = [&](std::size_t at) {
            ++at;
            while (at < settled && !measured.cuttable[at])
                ++at;
            return at;
        };
        // As pango cuts a line that no break opportunity fits: at the last cluster boundary up to which the
        // line, laid out, fits; the first cluster alone when none does.
        const std::size_t first = nextCut(lineStart);
        if (first >= settled)
            break;
        std::size_t cut = std::max(previousCut(overflow), first);
        TextLine line = layOut(lineStart, cut);
        while (!fitsRoom(line) && cut > first) {
            cut = std::max(previousCut(cut - 1), first);
            line = layOut(lineStart, cut);
        }
        for (std::size_t next = nextCut(cut); next < settled && measuredWidth(next) <= room + kerning;
             next = nextCut(next)) {
            TextLine longer = layOut(lineStart, next);
            if (fitsRoom(longer)) {
                cut = next;
                line = std::move(longer);
            }
        }
        ready.push_back(std::move(line));
        lineStart = cut;
    }
    if (lineStart == 0)
        return false;
    position = run.start + measured.offsets[lineStart];
    return true;
}

} // namespace ChatPDF
