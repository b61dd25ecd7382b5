#pragma once

#include <QDialog>
#include <QString>

class ArchiveButton;
class QLabel;

// An alert laid out as the desktop the application comes from lays one out: a column 260 wide (at 100 %) with
// the application's icon at the top, the bold title and the message centred beneath it, and the button across
// the column's whole width in the accent colour, on the application's palette in light and dark. Window-modal
// over its window; the button, Return and Escape all close it as a cancel.
class ProductAlert : public QDialog {
    Q_OBJECT
public:
    static constexpr double columnWidth = 260;

    ProductAlert(const QString& title, const QString& buttonTitle, QWidget* parent);

    QString title() const;
    // Shown as plain text: a message may carry a file's path, never markup or live links.
    void setMessage(const QString& message);
    QString message() const;
    ArchiveButton* button() const { return closeButton; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fit();

    QLabel* icon;
    QLabel* heading;
    QLabel* body;
    ArchiveButton* closeButton;
};
