#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <initializer_list>

// A set of labels compared by canonical equivalence (no case folding, no trimming here: the caller trims
// where the rule says so). The original texts are kept in their given order.
class LabelSet {
public:
    LabelSet(std::initializer_list<QString> texts);
    explicit LabelSet(const QStringList& texts);

    bool contains(const QString& text) const;
    const QStringList& texts() const { return ordered; }

private:
    QStringList ordered;
    QSet<QString> keys; // NFC forms
};
