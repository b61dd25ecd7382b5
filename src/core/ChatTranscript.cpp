#include "core/ChatTranscript.h"

#include "platform/Text.h"

std::optional<QString> ChatTranscript::matchingParticipant(const QString& name) const {
    for (const QString& p : participants)
        if (text::same(p, name))
            return p;
    return std::nullopt;
}

// The reader lands in the next commit.
ChatTranscript ChatTranscript::read(const QString&, const std::optional<QString>&) {
    throw TranscriptError(TranscriptError::Kind::noMessages);
}
ChatTranscript ChatTranscript::parse(const QString&, const QString&) {
    throw TranscriptError(TranscriptError::Kind::noMessages);
}
std::optional<QString> ChatTranscript::decode(QByteArrayView, bool) {
    return std::nullopt;
}
std::optional<QString> ChatTranscript::previewTitle(const QString&, const QString&) {
    return std::nullopt;
}
bool ChatTranscript::isSystemNotice(const QString&, const QString&) {
    return false;
}
