// The resolver of the PDF's relative file links: whatever the link, the answer is a regular file directly in
// the "파일" folder beside the PDF, or nothing.
#include "FuzzSupport.h"

#include "core/ChatExport.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

const QString& room() {
    static const QString folder = [] {
        const QString path =
            QFileInfo(fuzz::workFolder().path()).canonicalFilePath() + QStringLiteral("/room");
        QDir().mkpath(path + QStringLiteral("/파일/folder"));
        QDir().mkpath(path + QStringLiteral("/사진"));
        for (const char* name :
             {"/파일/a.pdf", "/파일/a b.pdf", "/파일/it's #1?.pdf", "/a.pdf", "/사진/a.jpg"}) {
            QFile file(path + QString::fromUtf8(name));
            file.open(QIODevice::WriteOnly);
            file.write("x");
        }
        QFile::link(path + QStringLiteral("/a.pdf"), path + QStringLiteral("/파일/link.pdf"));
        return path;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const QString pdf = room() + QStringLiteral("/chat.pdf");
    const QByteArray raw = fuzz::bytes(data, size);
    for (const QUrl& link : {QUrl::fromEncoded(raw), QUrl(QString::fromUtf8(raw))}) {
        const std::optional<QString> file = ChatExport::resolveAttachmentLink(link, pdf);
        if (!file)
            continue;
        fuzz::require(QFileInfo(*file).path() == room() + QStringLiteral("/파일"));
        fuzz::require(ChatExport::readableFile(*file));
    }
    return 0;
}
