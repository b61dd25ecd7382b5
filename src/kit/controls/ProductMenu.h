#pragma once

#include <QColor>
#include <QMenu>

class QAction;
class QPalette;

// A context menu whose destructive items (removing something) read as such: their text is red.
class ProductMenu : public QMenu {
    Q_OBJECT
public:
    explicit ProductMenu(QWidget* parent = nullptr);

    // Adds an item that removes or deletes something.
    QAction* addDestructiveAction(const QString& text, const QObject* context, std::function<void()> action);

    static void markDestructive(QAction* action);
    static bool isDestructive(const QAction* action);
    // The red of destructive items on a menu drawn with `palette`.
    static QColor destructiveColor(const QPalette& palette);

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};
