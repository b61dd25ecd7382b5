#pragma once

#include <QString>

#include <optional>

// The export folder, where transcripts are saved and listed and the room folders live. The path stored under
// "chatExportFolder" names it, as stored (untrimmed); a blank or relative path names none, since it would
// resolve against whatever the working directory is, and none means the Downloads folder. Every place that
// shows, opens or uses the folder decides it here.
namespace exportFolder {

inline const QString key = QStringLiteral("chatExportFolder");

// The folder a stored value names, cleaned; none for a blank or relative value.
std::optional<QString> chosen(const QString& stored);
// The export folder in force: the chosen folder, or `downloads`.
QString resolve(const QString& stored, const QString& downloads);

} // namespace exportFolder
