#pragma once

#include "kit/appearance/ProductAppearance.h"
#include "platform/Binding.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <array>
#include <optional>

class QPainter;

// The five colours of one window preview.
struct AppearancePreviewColors {
    QColor sidebar;
    QColor canvas;
    QColor ink;
    QColor rule;
    QColor accent;
};

// One choice of the picker: a small window preview over the mode's name.
class AppearanceTile : public QAbstractButton {
    Q_OBJECT
public:
    AppearanceTile(ProductAppearance mode, const AppearancePreviewColors& light,
                   const AppearancePreviewColors& dark, QWidget* parent = nullptr);

    ProductAppearance mode() const { return appearance; }
    // The symbol of the caption row: "checkmark.circle.fill" when selected, else "circle".
    QString symbol() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // A preview of one scheme in `rect`, as the tiles draw it.
    static void paintSample(QPainter& painter, const QRectF& rect, const AppearancePreviewColors& colors);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    ProductAppearance appearance;
    AppearancePreviewColors light;
    AppearancePreviewColors dark;
};

// The display-mode picker: system, light and dark as window previews in the host's colours.
class ProductAppearancePicker : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("화면 모드");

    ProductAppearancePicker(Binding<ProductAppearance> selection, const AppearancePreviewColors& lightPreview,
                            const AppearancePreviewColors& darkPreview, QWidget* parent = nullptr);
    // The same picker over an optional Bool (none = follow the system).
    ProductAppearancePicker(const Binding<std::optional<bool>>& dark,
                            const AppearancePreviewColors& lightPreview,
                            const AppearancePreviewColors& darkPreview, QWidget* parent = nullptr);

    AppearanceTile* tile(ProductAppearance mode) const { return tiles[static_cast<int>(mode)]; }

private:
    void refresh();

    Binding<ProductAppearance> selection;
    std::array<AppearanceTile*, 3> tiles{};
};
