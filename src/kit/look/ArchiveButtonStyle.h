#pragma once

#include "kit/look/ArchivePalette.h"

#include <QColor>
#include <QFont>
#include <QPushButton>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

// The application's one button look, of three kinds. The look is a pure function of the kind, the palette
// and the button's state, so it is tested without painting.
struct ArchiveButtonStyle {
    enum class Kind { primary, outline, quiet };

    static constexpr double fontPx = 12;
    static constexpr double cornerRadius = 7;
    static constexpr double horizontalPadding = 12;
    static constexpr double minimumHeight = 32;
    static constexpr double borderWidth = 1;
    static constexpr double pressedPrimaryOpacity = 0.76;
    static constexpr double disabledOpacity = 0.46;

    struct Look {
        QColor ink;
        // None: nothing is drawn behind the label.
        std::optional<QColor> fill;
        // None: no border.
        std::optional<QColor> border;
        // The whole button's opacity.
        double opacity = 1.0;
    };

    Kind kind = Kind::primary;

    // A disabled button keeps its colours and only fades; it never shows the pressed state.
    Look look(const ArchivePalette& palette, bool pressed, bool enabled) const;

    // What a button shows: its title and the symbols before and after it.
    struct Face {
        QString title;
        QString leading;
        QString trailing;
    };
    // The size a face needs in `font`, at the interface size `scale`, with `verticalInset` above and below
    // the title (at 100 %).
    static QSizeF faceSize(const QFont& font, const Face& face, double scale, double verticalInset = 0);
    // Draws a button into `box`: the button itself, and views that draw buttons of their own (a list's rows).
    static void paintFace(QPainter& p, const QRectF& box, const Look& look, const QFont& font,
                          const Face& face, double scale);
};

// A push button drawn in ArchiveButtonStyle, with an optional symbol before or after its title.
class ArchiveButton : public QPushButton {
    Q_OBJECT
public:
    ArchiveButton(ArchiveButtonStyle::Kind kind, const QString& title, QWidget* parent = nullptr);

    ArchiveButtonStyle::Kind kind() const { return style.kind; }
    // A symbol drawn before the title ("list.bullet", "folder").
    void setLeadingSymbol(const QString& symbol);
    // A symbol drawn after the title ("arrow.right").
    void setTrailingSymbol(const QString& symbol);
    // Extra space above and below the title, at 100 %.
    void setVerticalInset(double px);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ArchiveButtonStyle style;
    QString leading;
    QString trailing;
    double verticalInset = 0;
};
