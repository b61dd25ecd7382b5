#pragma once

#include <QWidget>

class ArchiveButton;
class ArchiveState;
class Desktop;
class QLabel;
class QPushButton;
class WindowState;

// The strip at the foot of the room sidebar: the export folder's name, a button that opens it, and "변경…",
// which chooses another folder. Writes only the stored folder.
class ExportFolderBar : public QWidget {
    Q_OBJECT
public:
    ExportFolderBar(ArchiveState& archive, WindowState& window, Desktop& desktop, QWidget* parent = nullptr);

    // Chooses another export folder unless the window is busy or shows a sheet.
    void chooseExportFolder();

    QPushButton* folderButton() const { return folder; }
    QPushButton* changeButton() const { return change; }

    static inline const QString caption = QStringLiteral("기본 저장 폴더");

private:
    void refresh();

    ArchiveState& archive;
    WindowState& windowState;
    Desktop& desktop;
    QWidget* content;
    QPushButton* change;
    QPushButton* folder;
};
