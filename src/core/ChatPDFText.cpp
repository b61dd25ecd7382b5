#include "core/ChatPDFText.h"

#include "platform/Text.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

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

} // namespace

bool fontsAvailable(FcConfig* config) {
    if (!FcInit())
        return false;
    return resolvesTo(config, fontFamily, false) && resolvesTo(config, fontFamily, true);
}

// Glyphs of one font, positioned relative to the line's start on its baseline, with the clusters that tie
// them to their characters (so the PDF's text layer holds the text).
struct GlyphRun {
    std::shared_ptr<cairo_scaled_font_t> font;
    std::vector<cairo_glyph_t> glyphs;
    QByteArray utf8;
    std::vector<cairo_text_cluster_t> clusters;
    cairo_text_cluster_flags_t flags = cairo_text_cluster_flags_t(0);
};

void TextLine::draw(cairo_t* cr, double x, double top, Color color) const {
    if (!runs)
        return;
    cairo_set_source_rgb(cr, color.r, color.g, color.b);
    const double baseline = top + ascent;
    thread_local std::vector<cairo_glyph_t> placed;
    for (const GlyphRun& run : *runs) {
        placed.assign(run.glyphs.begin(), run.glyphs.end());
        for (cairo_glyph_t& glyph : placed) {
            glyph.x += x;
            glyph.y += baseline;
        }
        cairo_set_scaled_font(cr, run.font.get());
        cairo_show_text_glyphs(cr, run.utf8.constData(), int(run.utf8.size()), placed.data(),
                               int(placed.size()), run.clusters.data(), int(run.clusters.size()), run.flags);
    }
}

namespace {

// The line's runs as cairo draws them, the way pango's cairo renderer would hand them over.
std::vector<GlyphRun> glyphRuns(PangoLayout* layout, PangoLayoutLine* line) {
    const char* text = pango_layout_get_text(layout);
    std::vector<GlyphRun> runs;
    int x = 0;
    for (GSList* item = line->runs; item; item = item->next) {
        auto* glyphItem = static_cast<PangoGlyphItem*>(item->data);
        PangoGlyphString* glyphs = glyphItem->glyphs;
        GlyphRun run;
        cairo_scaled_font_t* scaled =
            pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(glyphItem->item->analysis.font));
        if (!scaled) {
            for (int i = 0; i < glyphs->num_glyphs; ++i)
                x += glyphs->glyphs[i].geometry.width;
            continue;
        }
        run.font.reset(cairo_scaled_font_reference(scaled), &cairo_scaled_font_destroy);
        run.utf8 = QByteArray(text + glyphItem->item->offset, glyphItem->item->length);
        const bool backward = glyphItem->item->analysis.level % 2;
        run.flags = backward ? CAIRO_TEXT_CLUSTER_FLAG_BACKWARD : cairo_text_cluster_flags_t(0);
        const double y = -double(glyphItem->y_offset) / PANGO_SCALE;

        // Glyphs go in visual order; clusters follow the text in logical order, and in a right-to-left
        // run the first cluster covers the last glyphs (cairo's backward flag).
        std::vector<bool> drawn(std::size_t(glyphs->num_glyphs), false);
        std::vector<int> positions(std::size_t(glyphs->num_glyphs) + 1, 0);
        for (int i = 0; i < glyphs->num_glyphs; ++i) {
            const PangoGlyphInfo& info = glyphs->glyphs[i];
            positions[std::size_t(i) + 1] = positions[std::size_t(i)] + info.geometry.width;
            // Empty glyphs (zero-width characters) and glyphs the fonts lack draw nothing.
            if (info.glyph == PANGO_GLYPH_EMPTY || (info.glyph & PANGO_GLYPH_UNKNOWN_FLAG))
                continue;
            drawn[std::size_t(i)] = true;
            run.glyphs.push_back(
                {info.glyph, double(x + positions[std::size_t(i)] + info.geometry.x_offset) / PANGO_SCALE,
                 y + double(info.geometry.y_offset) / PANGO_SCALE});
        }
        PangoGlyphItemIter iter;
        for (bool more = pango_glyph_item_iter_init_start(&iter, glyphItem, text); more;
             more = pango_glyph_item_iter_next_cluster(&iter)) {
            const int first = backward ? iter.end_glyph + 1 : iter.start_glyph;
            const int last = backward ? iter.start_glyph + 1 : iter.end_glyph;
            int count = 0;
            for (int i = first; i < last; ++i)
                count += drawn[std::size_t(i)] ? 1 : 0;
            run.clusters.push_back({iter.end_index - iter.start_index, count});
        }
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

Typesetter::Typesetter() : context(pango_font_map_create_context(pango_cairo_font_map_get_default())) {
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
    g_object_unref(context);
}

std::shared_ptr<PangoLayout> Typesetter::newLayout(double size, bool strong) const {
    auto layout = adopt(pango_layout_new(context));
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, (std::string(fontFamily) + "," + emojiFamily).c_str());
    pango_font_description_set_weight(font, strong ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font);
    pango_font_description_free(font);
    pango_layout_set_auto_dir(layout.get(), false);
    return layout;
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
    return remembered({text, size, strong, -1}, [&] { return layOut(text, size, strong); });
}

TextLine Typesetter::layOut(const QString& text, double size, bool strong) const {
    auto layout = newLayout(size, strong);
    pango_layout_set_single_paragraph_mode(layout.get(), true);
    const QByteArray utf8 = text.toUtf8();
    pango_layout_set_text(layout.get(), utf8.constData(), int(utf8.size()));
    return makeLine(layout.get(), pango_layout_get_line_readonly(layout.get(), 0));
}

TextLine Typesetter::fitted(const QString& text, double size, bool strong, double width) const {
    return remembered({text, size, strong, width}, [&] { return shortened(text, size, strong, width); });
}

TextLine Typesetter::shortened(const QString& text, double size, bool strong, double width) const {
    TextLine whole = layOut(text, size, strong);
    if (whole.width <= width)
        return whole;
    // By hand: pango's own ellipsizing would leave the hidden rest in the PDF's text layer.
    const QList<qsizetype> bounds = text::graphemeBoundaries(text);
    const auto withEllipsis = [&](qsizetype clusters) {
        return layOut(text.left(bounds[clusters]) + QChar(ellipsis), size, strong);
    };
    qsizetype low = 0;                  // fits, or is the fallback "…" alone
    qsizetype high = bounds.size() - 1; // known not to fit (the whole text)
    while (high - low > 1) {
        const qsizetype middle = low + (high - low) / 2;
        if (withEllipsis(middle).width <= width)
            low = middle;
        else
            high = middle;
    }
    return withEllipsis(low);
}

std::vector<TextLine> Typesetter::wrapped(const QString& text, double size, double width) const {
    std::vector<TextLine> lines;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        auto layout = newLayout(size, false);
        QString content = paragraph;
        if (content.isEmpty())
            content = QStringLiteral(" ");
        else
            content.replace(QLatin1Char('\t'), QStringLiteral("    "));
        const QByteArray utf8 = content.toUtf8();
        pango_layout_set_single_paragraph_mode(layout.get(), true);
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        pango_layout_set_width(layout.get(), int(std::floor(width * PANGO_SCALE)));
        pango_layout_set_text(layout.get(), utf8.constData(), int(utf8.size()));
        for (GSList* item = pango_layout_get_lines_readonly(layout.get()); item; item = item->next)
            lines.push_back(makeLine(layout.get(), static_cast<PangoLayoutLine*>(item->data)));
    }
    return lines;
}

} // namespace ChatPDF
