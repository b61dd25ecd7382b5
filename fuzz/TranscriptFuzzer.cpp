// The transcript decoder and parser, in both layouts: the first byte picks the plain-text layout or the
// comma-separated one (whose header line is then put in front), the rest is the file's bytes.
#include "FuzzSupport.h"

#include "core/ChatTranscript.h"
#include "core/TranscriptError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    QByteArray file = fuzz::bytes(data + 1, size - 1);
    if (data[0] & 1)
        file.prepend("Date,User,Message\n");
    (void)ChatTranscript::decode(file, true);
    const std::optional<QString> text = ChatTranscript::decode(file, false);
    if (!text)
        return 0;
    (void)ChatTranscript::previewTitle(*text, QStringLiteral("fuzz"));
    try {
        const ChatTranscript transcript = ChatTranscript::parse(*text, QStringLiteral("fuzz"));
        int messages = 0;
        for (const ChatTranscript::Entry& entry : transcript.entries)
            messages += std::holds_alternative<ChatTranscript::Message>(entry) ? 1 : 0;
        fuzz::require(messages == transcript.messageCount);
        fuzz::require(transcript.participants.size() <= transcript.messageCount);
    } catch (const TranscriptError&) {
    }
    return 0;
}
