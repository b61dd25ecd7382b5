/*
 * Draws every page in turn onto one cairo PDF surface, as a pale background, a dark bar and the
 * page's number, then reports whether cairo ended without an error.
 */
#pragma once

// PDFs written by the tests themselves: plain numbered pages of the chat PDF's size, drawn with cairo.

#include <cairo-pdf.h>
#include <cairo.h>

#include <QString>

namespace fixtures {

inline bool writeNumberedPdf(const QString& path, int pages, double width = 420, double height = 720) {
    const QByteArray file = path.toUtf8();
    cairo_surface_t* surface = cairo_pdf_surface_create(file.constData(), width, height);
    cairo_t* cr = cairo_create(surface);
    for (int i = 0; i < pages; ++i) {
        cairo_set_source_rgb(cr, 0.91, 0.94, 0.96);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0.1, 0.18, 0.25);
        cairo_rectangle(cr, 40, 60, width - 80, 40);
        cairo_fill(cr);
        cairo_move_to(cr, 40, 160);
        cairo_set_font_size(cr, 28);
        // Labels count from 1, so three pages read 1, 2 and 3.
        const QByteArray label = QByteArray::number(i + 1);
        cairo_show_text(cr, label.constData());
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing writes out what is left of the file, so the status is read only afterwards; read
    // sooner, it could miss a failed write.
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

} // namespace fixtures
