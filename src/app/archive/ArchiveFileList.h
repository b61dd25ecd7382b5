#pragma once

#include "archive/ArchiveFileRowDelegate.h"

#include <QListView>

// The archive's rows: draws only the rows in sight, each through ArchiveFileRowDelegate, and makes their
// buttons work with the pointer and the keyboard. Up and down move between rows, left and right between the
// row's two buttons, Return, Enter or Space presses the button. A press becomes a click when it is let go
// over the same button; "PDF 만들기…" does nothing while the model says the window is busy.
class ArchiveFileList : public QListView {
    Q_OBJECT
public:
    using Part = ArchiveFileRowDelegate::Part;

    explicit ArchiveFileList(QWidget* parent = nullptr);

    ArchiveFileRowDelegate* rowDelegate() const { return delegate; }
    // The row under the pointer, -1 for none.
    int hoveredRow() const { return delegate->interaction().hoveredRow; }
    // Where a part of a row lies, in the viewport's coordinates (empty for a row out of the model).
    QRect partRect(int row, Part part) const;

    // Presses a row's button as a click on it would (assistive technology and tests do).
    void press(int row, Part part);

    // The rows changed: what the pointer held belongs to rows that are gone.
    void reset() override;

signals:
    void makePdfRequested(const QModelIndex& index);
    void revealRequested(const QModelIndex& index);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    // The rows move under a pointer that stays: the row under it lights up instead.
    void scrollContentsBy(int dx, int dy) override;

private:
    void setInteraction(const ArchiveFileRowDelegate::Interaction& next);
    void hover(const QPoint& point);
    void trigger(const QModelIndex& index, Part part);
    void updateRow(int row);
    // Puts the keyboard on the first whole row in sight, without scrolling.
    void keyboardToRowInSight();
    // Tells assistive technology which button the keyboard is on.
    void announceFocus();

    ArchiveFileRowDelegate* delegate;
};
