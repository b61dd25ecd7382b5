// The chat PDF writer. The input is a transcript (plain-text layout); when it does not parse, each line
// becomes a message of its own, so odd texts reach the writer either way.
#include "FuzzSupport.h"

#include "core/ChatPDF.h"
#include "core/ChatTranscript.h"
#include "core/TranscriptError.h"
#include "platform/FileSystemError.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > 16384)
        return 0; // the layout of long texts has its own tests and benchmark; keep runs fast
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    ChatTranscript transcript;
    try {
        transcript = ChatTranscript::parse(text, QStringLiteral("fuzz"));
    } catch (const TranscriptError&) {
        transcript.title = QStringLiteral("fuzz");
        int i = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            const QString sender = i % 3 == 0 ? QStringLiteral("나") : QStringLiteral("홍길동");
            transcript.entries.push_back(
                ChatTranscript::Message{sender, QStringLiteral("오후 3:04"), line, std::nullopt});
            ++i;
        }
    }
    const QString out = fuzz::workFolder().path() + QStringLiteral("/chat.pdf");
    QFile::remove(out);
    try {
        ChatPDF::write(transcript, QStringLiteral("나"), out, {}, {}, {});
        fuzz::require(QFile(out).size() > 0);
    } catch (const TranscriptError&) {
    } catch (const FileSystemError&) {
    }
    return 0;
}
