#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

class QAbstractItemView;
class QHelpEvent;
class QModelIndex;
class QStyleOptionViewItem;
class QWidget;

// Text that comes from outside the application (a room's or a participant's name, a file's name or path, a
// transcript, the messenger) is shown exactly as written. Qt reads markup into any text that looks like it:
// a tooltip, a message box or a label of automatic format then draws the markup and loads the local images
// an <img> names. It also takes an '&' in a menu item or a button for a mnemonic, and "[*]" in a window
// title for the modified mark. Labels that show such text are plain-text labels; the other surfaces go
// through these helpers.
namespace outsideText {

// Rich text that shows as exactly `text`: escaped, its blanks and line breaks kept, no line broken where it
// has none, and marked as rich so that Qt looks for no markup in it.
QString richText(const QString& text);
// The rich text of a tooltip of `text` shown at `globalPos`: each line on one line, as Qt would otherwise
// wrap a path into a narrow box at its slashes, and a line too wide for the screen there cut in its middle,
// so that no tooltip grows wider than the screen.
QString toolTipText(const QString& text, const QPoint& globalPos, const QWidget* widget = nullptr);

// Sets `text` as the widget's tooltip and has it shown as written (as `toolTipText`); toolTip() (and the
// accessible description Qt takes from it) keeps the text itself.
void setToolTip(QWidget* widget, const QString& text);
// Shows `text` as written in a tooltip; an empty text hides it.
void showToolTip(const QPoint& globalPos, const QString& text, QWidget* widget, const QRect& rect = {});
// For an item delegate's help event: shows the row's tooltip (its Qt::ToolTipRole) as written. False for
// any other event, which the delegate leaves to its base.
bool showItemToolTip(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                     const QModelIndex& index);

// A menu item's or a button's text: an '&' shows as itself and grabs no mnemonic, and a tab opens no
// shortcut column.
QString actionText(const QString& text);
// A window title: "[*]" shows as itself.
QString windowTitle(const QString& text);
// A name set into a sentence: one with right-to-left text or direction marks is isolated, so that it cannot
// turn the rest of the sentence around; any other is left as it is.
QString isolated(const QString& text);

} // namespace outsideText
