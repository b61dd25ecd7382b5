/*
 * Chooses between two fixed RGB values for each scheme-dependent colour and offers accents that
 * ignore the scheme. `of` reads the widget's scheme at the moment of the call, so a palette made
 * earlier does not follow a later scheme change.
 */
#include "kit/look/ArchivePalette.h"

#include <QWidget>

ArchivePalette::ArchivePalette(ColorScheme scheme) {
    const bool dark = scheme == ColorScheme::dark;
    canvas = dark ? QColor(35, 35, 37) : QColor(252, 252, 252);
    ink = dark ? QColor(242, 242, 243) : QColor(36, 36, 38);
    secondary = dark ? QColor(182, 182, 187) : QColor(98, 98, 103);
    rule = dark ? QColor(65, 65, 68) : QColor(222, 222, 224);
    hover = dark ? QColor(45, 45, 48) : QColor(239, 239, 241);
    rail = dark ? QColor(28, 28, 30) : QColor(241, 241, 243);
    railSelection = dark ? QColor(57, 57, 61) : QColor(225, 225, 228);
    // Light mode takes a darker brown-gold, since pale gold (244, 199, 112) has little contrast
    // against a canvas of 252.
    selectionIcon = dark ? gold() : QColor(128, 96, 37);
}

ArchivePalette ArchivePalette::of(const QWidget* widget) {
    return ArchivePalette(colorSchemeOf(widget));
}

const QColor& ArchivePalette::gold() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QColor color(244, 199, 112);
    return color;
}

const QColor& ArchivePalette::buttonInk() {
    static const QColor color(50, 39, 21);
    return color;
}

const QColor& ArchivePalette::previewPaper() {
    static const QColor color(232, 240, 245);
    return color;
}

const QColor& ArchivePalette::previewInk() {
    static const QColor color(25, 47, 65);
    return color;
}

const QColor& ArchivePalette::previewGold() {
    static const QColor color(255, 226, 139);
    return color;
}
