// The chat PDF writer. The input is a transcript (plain-text layout); when it does not parse, each line
// becomes a message of its own, so odd texts reach the writer either way.
//
// The fonts are the system's but for the CJK OpenType collections, which are left out, and the text face
// ("Noto Sans CJK KR"), which is Lexi Gulim (TrueType, every Hangul syllable) under that name, its strong
// face too (fontconfig calls it bold without thickening it, which cairo would embed as outlines drawn anew).
// For an OpenType (CFF) face cairo reads the whole CFF table (16 MB) several times for every document it
// embeds the face in, which took nine tenths of every run; a TrueType face it embeds by copying just the
// glyphs drawn. The writer's own work is the same with either: Hangul
// shapes and wraps through a real Korean font, ideographs and kana come from Droid Sans Fallback, Latin, the
// other scripts and emoji from the system's fallback fonts as before. Only this process sees the renaming.
#include "FuzzSupport.h"

#include "core/ChatPDF.h"
#include "core/ChatPDFText.h"
#include "core/ChatTranscript.h"
#include "core/TranscriptError.h"
#include "platform/FileSystemError.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // LeakSanitizer is off here as in every run of this project (fontconfig, pango and cairo keep their
    // caches for the whole process), so libFuzzer's leak check would only run such inputs twice. Flags
    // given on the command line come later and win.
    static std::vector<char*> arguments(*argv, *argv + *argc);
    static char noLeakCheck[] = "-detect_leaks=0";
    arguments.insert(arguments.begin() + 1, noLeakCheck);
    arguments.push_back(nullptr);
    *argc = int(arguments.size()) - 1;
    *argv = arguments.data();

    // Before fontconfig first loads its configuration. Its own font cache, since the renaming happens when
    // the fonts are scanned.
    const QString folder = fuzz::workFolder().path();
    const QString config = folder + QStringLiteral("/fonts.conf");
    QFile file(config);
    fuzz::require(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <cachedir>%1/font-cache</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
  <selectfont><rejectfont><glob>*/Noto*CJK-*.ttc</glob></rejectfont></selectfont>
  <match target="scan">
    <test name="family"><string>LexiGulim</string></test>
    <edit name="family" mode="assign"><string>%2</string></edit>
  </match>
  <match target="font">
    <test name="family"><string>%2</string></test>
    <edit name="embolden" mode="assign"><bool>false</bool></edit>
  </match>
</fontconfig>
)")
                   .arg(folder, QString::fromUtf8(ChatPDF::fontFamily))
                   .toUtf8());
    file.close();
    ::setenv("FONTCONFIG_FILE", QFile::encodeName(config).constData(), 1);
    if (!ChatPDF::fontsAvailable()) {
        std::fprintf(stderr, "fuzz_chatpdf: Lexi Gulim is missing: run scripts/bootstrap\n");
        std::abort();
    }
    return 0;
}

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
