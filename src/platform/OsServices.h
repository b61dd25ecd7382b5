#pragma once

#include <QString>

#include <functional>

namespace os {

// What the system tells about the user and their folders. Built once in main() from the system;
// tests build it with temporary folders and fixed names.
struct Services {
    QString home;
    QString fullName;
    QString downloads;
    // The volume's name for a path (the location menu of a save panel shows it).
    std::function<QString(const QString& path)> volumeNameOf;

    static Services system();

    // The folder's name as a file browser shows it: its last path component.
    QString displayName(const QString& path) const;
    QString volumeName(const QString& path) const;
};

} // namespace os
