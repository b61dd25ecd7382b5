#pragma once

#include "kit/controls/ProductControls.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

// Release notes written in a small line-based Markdown subset: headings, bullets and plain lines, with
// emphasis, code spans and links inside a line. Nothing of the notes is read as markup of the toolkit: the
// inline rendering escapes every character and adds only its own tags. Links open only for http and https.
class ProductSettingsReleaseNotes : public QWidget {
    Q_OBJECT
public:
    enum class LineKind { heading, bullet, plain };
    struct Line {
        LineKind kind;
        // The line's text without its heading marks or bullet.
        QString text;
        bool operator==(const Line&) const = default;
    };

    ProductSettingsReleaseNotes(const QString& markdown, OpenLink open, QWidget* parent = nullptr);

    // The lines shown, in order: empty lines and top-level headings ("# ") dropped.
    static QList<Line> lines(const QString& markdown);
    // One line's inline Markdown as escaped rich text with only bold, italic, strike, code and link tags.
    static QString inlineHtml(const QString& line);
    // Whether a link in the notes may be opened: http and https only.
    static bool opensLink(const QUrl& url);

    // The labels made for the lines, in order.
    const QList<QLabel*>& lineLabels() const { return labels; }
    // What a click on a link does.
    void activateLink(const QString& href);

private:
    OpenLink open;
    QList<QLabel*> labels;
};
