#pragma once

#include "kit/look/ArchivePalette.h"

#include <QLabel>
#include <QWidget>

#include <optional>

// Which palette colour a surface or a text takes.
enum class ArchiveRole { canvas, ink, secondary, rule, hover, rail, railSelection, selectionIcon };

QColor archiveColor(const ArchivePalette& palette, ArchiveRole role);

// A widget filled with one palette colour, optionally in a rounded rectangle; it follows the scheme.
class ArchiveSurface : public QWidget {
    Q_OBJECT
public:
    explicit ArchiveSurface(ArchiveRole fill, QWidget* parent = nullptr);

    // Corner radius at 100 %; 0 fills the whole rectangle.
    void setCornerRadius(double px);
    void setFill(ArchiveRole fill);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ArchiveRole role;
    double radius = 0;
};

// A 1-point line in the palette's rule colour.
class ArchiveRule : public QWidget {
    Q_OBJECT
public:
    ArchiveRule(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Keeps `widget`'s text in a palette colour, applied again whenever the scheme changes.
void archiveForeground(QWidget* widget, ArchiveRole role);

// A plain-text label in a palette colour at `px` logical pixels (scaled with the window).
QLabel* archiveLabel(const QString& text, double px, QFont::Weight weight, ArchiveRole role,
                     QWidget* parent = nullptr);
