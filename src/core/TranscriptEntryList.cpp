#include "core/TranscriptEntryList.h"

#include "platform/Text.h"

#include <QSet>
#include <QStringList>

#include <vector>

ChatTranscript TranscriptEntryList::build(const QString& title) {
    if (noMessageYet())
        throw TranscriptError(TranscriptError::Kind::noMessages);
    const Writer& entries = store;
    // Senders in the order they first speak, told apart by their shared strings; equal texts under two
    // indices only repeat a name, which the canonical pass below removes.
    std::vector<bool> seen;
    QStringList firstSeen;
    int count = 0;
    bool anySystemNotice = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t kind = entries.kind(i);
        if (kind == Writer::messageKind) {
            ++count;
            const quint32 name = entries.nameIndex(i);
            if (name >= seen.size())
                seen.resize(name + 1);
            if (!seen[name]) {
                seen[name] = true;
                firstSeen.append(entries.stringAt(name));
            }
        } else if (kind == Writer::systemNotice) {
            anySystemNotice = true;
        }
    }
    if (count == 0 && !anySystemNotice)
        throw TranscriptError(TranscriptError::Kind::noMessages);
    // Distinct as the platform's strings are: canonically equal names are one participant, written as
    // first met.
    QSet<QString> keys;
    QStringList participants;
    for (const QString& name : firstSeen) {
        const QString key = text::nfc(name);
        if (!keys.contains(key)) {
            keys.insert(key);
            participants.append(name);
        }
    }
    text::sortStandard(participants);
    ChatTranscript t;
    t.title = title;
    t.entries = std::move(list);
    t.participants = std::move(participants);
    t.messageCount = count;
    return t;
}
