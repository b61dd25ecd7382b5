/*
 * Provides the building blocks of a settings form: framed sections, groups with an optional
 * heading, and checkboxes tied to a bound value. A group holds one section and hands its rows on
 * to that section's column. The switch keeps checkbox and binding in step in both directions,
 * comparing the two before each write so that an update cannot circle for ever.
 */
#include "kit/settings/ProductSettingsGroup.h"

#include "kit/appearance/ColorScheme.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/ProductControls.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

FormSection::FormSection(QWidget* parent) : QFrame(parent), column(new QVBoxLayout(this)) {
    onInterfaceScale(this, [this] {
        const int pad = S(this, 12);
        column->setContentsMargins(pad, S(this, 10), pad, S(this, 10));
        column->setSpacing(S(this, 10));
    });
}

void FormSection::addRow(QWidget* row) {
    column->addWidget(row);
}

void FormSection::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = colorSchemeOf(palette()) == ColorScheme::dark;
    const QColor fill =
        dark ? palette().color(QPalette::Window).lighter(135) : palette().color(QPalette::Base);
    p.setPen(QPen(productColor::primary(palette(), dark ? 0.10 : 0.07), 1));
    p.setBrush(fill);
    const double radius = Sf(this, 10);
    // The outline is one unit wide and centred on the path, so the half-unit inset keeps its outer
    // half inside the widget instead of being clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

ProductSettingsGroup::ProductSettingsGroup(const std::optional<QString>& title,
                                           std::initializer_list<QWidget*> rows, QWidget* parent)
    : QWidget(parent), box(new FormSection(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (title) {
        heading = makeLabel(*title, TextStyle::subheadline, QFont::DemiBold, true, false, this);
        heading->setAccessibleName(*title);
        auto* headerRow = new QHBoxLayout;
        onInterfaceScale(heading, [this, headerRow, column] {
            headerRow->setContentsMargins(S(this, 10), 0, 0, 0);
            column->setSpacing(S(this, 6));
        });
        headerRow->addWidget(heading);
        column->addLayout(headerRow);
    }
    column->addWidget(box);
    for (QWidget* row : rows)
        box->addRow(row);
}

ProductSettingsGroup::ProductSettingsGroup(const std::optional<QString>& title, QWidget* content,
                                           QWidget* parent)
    : ProductSettingsGroup(title, {content}, parent) {}

ProductSettingsSwitch::ProductSettingsSwitch(const QString& title, Binding<bool> binding, QWidget* parent)
    : QCheckBox(title, parent), isOn(std::move(binding)) {
    // Set before the signal is connected, so showing the initial value runs no handler.
    setChecked(isOn());
    // If the user ticks the box and the owner keeps false, setChecked(false) emits toggled again;
    // that nested call finds box and binding equal and ends the exchange.
    connect(this, &QCheckBox::toggled, this, [this](bool on) {
        if (on != isOn())
            isOn.set(on);
        // Show what the owner kept, which need not be what was asked for.
        if (isChecked() != isOn())
            setChecked(isOn());
    });
    isOn.onChange(this, [this] {
        const bool on = isOn();
        if (isChecked() != on)
            setChecked(on);
    });
}
