#pragma once

#include <QFont>

#include <optional>

class QWidget;

// Gives `widget` the system font at `px` logical pixels (times its window's interface size), in `weight`,
// with optional letter spacing; kept in step with the interface size.
void setInterfaceFont(QWidget* widget, double px, QFont::Weight weight = QFont::Normal,
                      std::optional<double> letterSpacing = std::nullopt);
