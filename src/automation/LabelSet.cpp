/*
 * Texts are composed to NFC both when stored and when looked up, so differently encoded forms of a
 * label match.
 */
#include "automation/LabelSet.h"

#include "platform/Text.h"

LabelSet::LabelSet(std::initializer_list<QString> texts) : LabelSet(QStringList(texts)) {}

LabelSet::LabelSet(const QStringList& texts) : ordered(texts) {
    for (const QString& t : texts)
        keys.insert(text::nfc(t));
}

bool LabelSet::contains(const QString& t) const {
    return keys.contains(text::nfc(t));
}
