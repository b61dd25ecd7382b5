#pragma once

#include "core/SavedTranscript.h"

#include <QWidget>

#include <functional>

class ArchiveButton;
class Desktop;
class QLabel;

// One saved transcript in the archive list: its title, when it was saved, and two actions: making a PDF
// from it and showing the file in the file manager. Knows nothing of the board.
class ArchiveFileRow : public QWidget {
    Q_OBJECT
public:
    ArchiveFileRow(SavedTranscript transcript, bool busy, std::function<void()> makePDF, Desktop& desktop,
                   QWidget* parent = nullptr);

    const SavedTranscript& transcript() const { return file; }
    void setBusy(bool busy);
    bool hovered() const { return isHovered; }

    // The saved column's lines: the date and the time (with "· 2번째" from the second save of a second), or
    // the one line "저장 시간 정보 없음".
    static QStringList savedLines(const SavedTranscript& transcript, const QLocale& locale = {});

    static constexpr int savedColumnWidth = 112;
    static constexpr int actionsColumnWidth = 150;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitTitle();

    SavedTranscript file;
    std::function<void()> makePDF;
    QLabel* title;
    ArchiveButton* pdfButton;
    bool isHovered = false;
};
