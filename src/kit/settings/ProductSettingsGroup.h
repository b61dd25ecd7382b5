#pragma once

#include "platform/Binding.h"

#include <QCheckBox>
#include <QFrame>
#include <QString>
#include <QWidget>

#include <initializer_list>
#include <optional>

class QLabel;
class QVBoxLayout;

// One rounded section of a grouped form; its rows stand in a column.
class FormSection : public QFrame {
    Q_OBJECT
public:
    explicit FormSection(QWidget* parent = nullptr);
    void addRow(QWidget* row);
    QVBoxLayout* rows() const { return column; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* column;
};

// A group of controls inside a settings pane: one form section under an optional header.
class ProductSettingsGroup : public QWidget {
    Q_OBJECT
public:
    ProductSettingsGroup(const std::optional<QString>& title, std::initializer_list<QWidget*> rows,
                         QWidget* parent = nullptr);
    ProductSettingsGroup(const std::optional<QString>& title, QWidget* content, QWidget* parent = nullptr);

    void addRow(QWidget* row) { box->addRow(row); }
    // The header, or none.
    QLabel* header() const { return heading; }
    FormSection* section() const { return box; }

private:
    QLabel* heading = nullptr;
    FormSection* box;
};

// A labelled switch row bound to a Bool.
class ProductSettingsSwitch : public QCheckBox {
    Q_OBJECT
public:
    ProductSettingsSwitch(const QString& title, Binding<bool> isOn, QWidget* parent = nullptr);

private:
    Binding<bool> isOn;
};
