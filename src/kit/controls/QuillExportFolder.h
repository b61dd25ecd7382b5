#pragma once

#include <QString>

#include <functional>

class QWidget;

// The one chooser of the export folder, shared by the main window and the settings window: a folder dialog
// shown as a window-modal sheet. Callers store the chosen folder themselves.
namespace QuillExportFolder {

inline const QString chooserTitle = QStringLiteral("기본 저장 폴더 선택");
inline const QString chooserPrompt = QStringLiteral("이 폴더 사용");

// Shows the chooser on `window`, starting in `current`; `selected` gets the folder's plain path only when
// the user confirms one. Does nothing without a window or while a sheet is already shown on it.
void choose(QWidget* window, const QString& current, std::function<void(const QString&)> selected);

// Whether a window-modal dialog (a sheet) is shown on `window`.
bool hasSheet(const QWidget* window);

} // namespace QuillExportFolder
