#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

// The INI form in which QSettings (IniFormat, Qt 6.4 on Linux) writes a settings file, made without
// QSettings: the same bytes for the same keys and values, so that files written here and by QSettings read
// alike, and so that a file is written in one piece that we check rather than through QSettings.
namespace iniForm {

// The whole file for `values`, keyed as QSettings keys them (no leading, trailing or doubled '/'): the keys
// without '/' under "[General]", then one section per first part of a key, sections and keys in QString
// order.
QByteArray file(const QMap<QString, QVariant>& values);

// A key as QSettings keeps it: "/a//b/" is "a/b".
QString normalizedKey(const QString& key);

} // namespace iniForm
