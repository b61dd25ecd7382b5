#include "appmodel/archive/ExportListing.h"

#include "platform/Text.h"

#include <QFileInfo>

namespace {

// Most names fold to themselves (Hangul, digits, lower-case letters): the key then shares the name's text.
QString folded(const QString& text) {
    QString out = text::fold(text);
    return out == text ? text : out;
}

} // namespace

ArchiveSearchKey ArchiveSearchKey::of(const SavedTranscript& transcript) {
    return {folded(transcript.title),
            folded(transcript.path.mid(transcript.path.lastIndexOf(QLatin1Char('/')) + 1))};
}

QList<ArchiveSearchKey> ArchiveSearchKey::of(const QList<SavedTranscript>& transcripts) {
    QList<ArchiveSearchKey> keys;
    keys.reserve(transcripts.size());
    for (const SavedTranscript& transcript : transcripts)
        keys.append(of(transcript));
    return keys;
}
