#pragma once

#include "kit/look/ArchivePalette.h"

#include <QColor>
#include <QPushButton>
#include <QString>

#include <optional>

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
