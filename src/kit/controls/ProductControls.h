#pragma once

#include "kit/controls/ProductFont.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QToolButton>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

// Opens a web or mail address in the user's default handler; answers whether a handler took it.
using OpenLink = std::function<bool(const QUrl&)>;
// The desktop's default handlers.
OpenLink systemOpenLink();

// A system symbol drawn at a text style's size, in a palette colour or a colour of its own.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    enum class Tone { primary, secondary, tint, custom };

    SymbolView(const QString& symbol, TextStyle size, Tone tone = Tone::primary, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    QString symbol() const { return name; }
    void setTone(Tone tone, QColor color = {});
    // Pixel size at 100 % in place of the text style's.
    void setPointSize(double px);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name;
    double px;
    Tone tone;
    QColor color;
};

// A tool button showing a system symbol in the text colour; it re-colours with the palette.
class SymbolButton : public QToolButton {
    Q_OBJECT
public:
    SymbolButton(const QString& symbol, double iconPx, QWidget* parent = nullptr);

    QString symbol() const { return name; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyIcon();

    QString name;
    double iconPx;
};

// One line of outside text, cut in the middle when too long; the tooltip shows it whole.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return full; }
    void setSecondary(bool secondary) { dim = secondary; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString full;
    bool dim = true;
};

// A flat button whose whole row takes clicks; its children are laid out inside and only drawn.
class RowButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit RowButton(QWidget* parent = nullptr);

    // Children added to the layout let the clicks through to the row.
    void addToRow(QWidget* child, int stretch = 0);
    void addStretch();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A text link that opens its address through `open`. The text is shown as plain text.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString& text, const QUrl& url, OpenLink open, QWidget* parent = nullptr);

    QUrl url() const { return target; }
    // What a click does.
    void activate();

protected:
    void changeEvent(QEvent* event) override;

private:
    // Rich text fixes the link colour when it is set, so it is set again whenever the palette changes.
    void showCaption();

    QString caption;
    QUrl target;
    OpenLink open;
};

// A plain-text label in a text style, optionally in the secondary style and wrapping.
QLabel* makeLabel(const QString& text, TextStyle style, std::optional<QFont::Weight> weight = std::nullopt,
                  bool secondary = false, bool wrap = false, QWidget* parent = nullptr);
// The same as a heading for assistive technology, named by its text.
QLabel* makeHeading(const QString& text, TextStyle style, std::optional<QFont::Weight> weight = std::nullopt,
                    bool wrap = false, QWidget* parent = nullptr);
