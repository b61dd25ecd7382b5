#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class ArchiveState;
class QWidget;
class TranscriptOpener;
class WindowState;

// "TXT 열기…": the chooser of a transcript file, shown as a sheet on the main window and starting in the
// export folder; a chosen file goes to the opener.
class TranscriptChooser : public QObject {
    Q_OBJECT
public:
    inline static const QString chooserTitle = QStringLiteral("대화 TXT 선택");
    inline static const QString chooserPrompt = QStringLiteral("선택");
    inline static const QString filterName = QStringLiteral("대화 파일");

    // `window` carries the chooser's sheet.
    TranscriptChooser(ArchiveState& archive, WindowState& windowState, TranscriptOpener& opener,
                      QWidget* window, QObject* parent = nullptr);

    // Shows the chooser unless the window is busy or already shows a sheet.
    void chooseTranscript();
    // The chooser's one filter: the messenger's plain-text and comma-separated transcripts, whose layout the
    // reader tells apart by the header line.
    static QString nameFilter();

private:
    ArchiveState& archive;
    WindowState& windowState;
    TranscriptOpener& opener;
    QPointer<QWidget> window;
};
