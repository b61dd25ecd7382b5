#pragma once

#include "kit/appearance/ColorScheme.h"

#include <QColor>

class QWidget;

// The application's colour set: neutral greys with one warm gold accent. Views make one from their
// current scheme each time they paint; nothing keeps it.
struct ArchivePalette {
    QColor canvas;
    QColor ink;
    QColor secondary;
    QColor rule;
    QColor hover;
    QColor rail;
    QColor railSelection;
    QColor selectionIcon;

    // The dark scheme takes the dark colours, every other the light ones.
    explicit ArchivePalette(ColorScheme scheme);
    // The palette for the scheme `widget` is drawn in now.
    static ArchivePalette of(const QWidget* widget);

    // The same in both schemes.
    static const QColor& gold();
    // Text and symbols drawn on gold.
    static const QColor& buttonInk();
    // The paper, text and own bubble of the page previews.
    static const QColor& previewPaper();
    static const QColor& previewInk();
    static const QColor& previewGold();
};
