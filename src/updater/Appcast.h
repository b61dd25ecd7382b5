#pragma once

#include "updater/FeedItem.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace upd::Appcast {

// How deep elements may nest in a feed; feeds nest four or five levels.
constexpr int maxDepth = 32;

// The items of an appcast (RSS 2.0 with the updater's namespace); none when the document is malformed or
// nests deeper than `maxDepth`.
std::optional<QList<FeedItem>> parse(const QByteArray& document);
// Compares dotted versions component by component as numbers ("1.10" > "1.9"); missing parts count as 0.
int compareVersions(const QString& a, const QString& b);
// The highest item newer than `currentVersion`, if any.
std::optional<FeedItem> newestUpdate(const QList<FeedItem>& items, const QString& currentVersion);

} // namespace upd::Appcast
