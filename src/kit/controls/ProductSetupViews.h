#pragma once

#include "kit/controls/ProductControls.h"

#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

// The header of a setup screen or card: title, optional subtitle and symbol, prominent or plain.
class ProductSetupHeader : public QWidget {
    Q_OBJECT
public:
    ProductSetupHeader(const QString& title, const std::optional<QString>& subtitle = std::nullopt,
                       const std::optional<QString>& symbol = std::nullopt, bool prominent = false,
                       QWidget* parent = nullptr);

    QLabel* titleLabel() const { return heading; }
    // None without a subtitle.
    QLabel* subtitleLabel() const { return subtitle; }
    // The tinted tile of a prominent header with a symbol, else none.
    QWidget* symbolTile() const { return tile; }
    // The symbol in line before the title of a plain header, else none.
    SymbolView* inlineSymbol() const { return inlined; }

private:
    QLabel* heading;
    QLabel* subtitle = nullptr;
    QWidget* tile = nullptr;
    SymbolView* inlined = nullptr;
};

// A card that asks for a system permission: a plain header with a lock, the caller's details and a row
// of the caller's actions.
class PermissionGuide : public QWidget {
    Q_OBJECT
public:
    static inline const QString symbol = QStringLiteral("lock.shield");

    PermissionGuide(const QString& title, const QString& reason, QWidget* details, QWidget* actions,
                    QWidget* parent = nullptr);

    ProductSetupHeader* header() const { return top; }

private:
    ProductSetupHeader* top;
};

// A one-line status with an icon per state.
class ProductSettingsStatus : public QWidget {
    Q_OBJECT
public:
    enum class State { ready, limited, needsAttention, unavailable, checking };
    static QString symbol(State state);

    ProductSettingsStatus(const QString& text, State state, QWidget* parent = nullptr);

    void set(const QString& text, State state);
    QString text() const;
    State state() const { return current; }
    SymbolView* icon() const { return image; }

private:
    State current;
    SymbolView* image;
    QLabel* label;
};

// The gear button that opens the settings window.
class ProductSettingsButton : public SymbolButton {
    Q_OBJECT
public:
    static inline const QString symbol = QStringLiteral("gearshape");
    // Names the shortcut of the settings command.
    static inline const QString shortcutHint = QStringLiteral(" (Ctrl+,)");

    ProductSettingsButton(const QString& appName, const std::optional<QString>& title,
                          std::function<void()> action, QWidget* parent = nullptr);

    QString title() const { return name; }

private:
    QString name;
};

// A default save folder with buttons to change and reveal it.
class SaveFolderControls : public QWidget {
    Q_OBJECT
public:
    static inline const QString heading = QStringLiteral("기본 저장 폴더");
    static inline const QString chooseTitle = QStringLiteral("변경…");
    static inline const QString revealTitle = QStringLiteral("파일 관리자에서 보기");

    SaveFolderControls(const QString& path, std::function<void()> choose, std::function<void()> reveal,
                       QWidget* parent = nullptr);

    ElidedLabel* pathLabel() const { return shown; }
    QPushButton* chooseButton() const { return chooser; }
    QPushButton* revealButton() const { return revealer; }

private:
    ElidedLabel* shown;
    QPushButton* chooser;
    QPushButton* revealer;
};
