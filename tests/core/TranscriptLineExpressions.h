/*
 * Builds the patterns for bracketed messages, dated messages, dated notices and day dividers. The
 * date and time cores are strings embedded in the larger patterns, and each function keeps its
 * result in a local static, built on the first call and returned by reference.
 */
#pragma once

#include "platform/Text.h"

#include <QRegularExpression>
#include <QString>

// The messenger's line patterns written as ICU regular expressions: the reference that the reader's
// hand-written matchers must agree with, group for group.
namespace fixtures {

// Both cores use only non-capturing groups, so embedding them does not shift the outer numbering:
// a dated message has date 1, time 2, name 3 and text 4.
inline const QString& dateCore() {
    static const QString core = QStringLiteral(
        "\\d{4}(?:년\\s*\\d{1,2}월\\s*\\d{1,2}일|\\s*[./-]\\s*\\d{1,2}\\s*[./-]\\s*\\d{1,2}\\.?)");
    return core;
}
inline const QString& timeCore() {
    static const QString core =
        QStringLiteral("(?:(?:오전|오후|AM|PM)[ \\t]*)?\\d{1,2}:\\d{2}(?::\\d{2})?(?:[ \\t]*(?:AM|PM))?");
    return core;
}

// The lazy name runs on until a bracketed time follows: "[a] b] [10:00] hi" gives the name "a] b".
inline const QRegularExpression& bracketsRegex() {
    static const QRegularExpression re = text::icuRegex(QStringLiteral("^\\[(.+?)\\][ \\t]*\\[(") +
                                                        timeCore() + QStringLiteral(")\\][ \\t]?(.*)$"));
    return re;
}
inline const QRegularExpression& datedMessageRegex() {
    static const QRegularExpression re =
        text::icuRegex(QStringLiteral("^(") + dateCore() + QStringLiteral(")[ \\t]+(") + timeCore() +
                       QStringLiteral("),[ \\t]*(.+?)[ \\t]+[:：][ \\t]?(.*)$"));
    return re;
}
// This also matches every dated message, so datedMessageRegex has to be tried first to tell them
// apart.
inline const QRegularExpression& datedNoticeRegex() {
    static const QRegularExpression re =
        text::icuRegex(QStringLiteral("^(") + dateCore() + QStringLiteral(")[ \\t]+(") + timeCore() +
                       QStringLiteral("),[ \\t]*(.+)$"));
    return re;
}
inline const QRegularExpression& dayDividerRegex() {
    static const QRegularExpression re =
        text::icuRegex(QStringLiteral("^[-─=]{3,}\\s*(") + dateCore() + QStringLiteral(".*?)\\s*[-─=]{3,}$"));
    return re;
}

} // namespace fixtures
