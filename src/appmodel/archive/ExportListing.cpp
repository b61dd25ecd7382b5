#include "appmodel/archive/ExportListing.h"

#include "platform/Text.h"

#include <QFileInfo>

ArchiveSearchKey ArchiveSearchKey::of(const SavedTranscript& transcript) {
    return {text::fold(transcript.title), text::fold(QFileInfo(transcript.path).fileName())};
}

QList<ArchiveSearchKey> ArchiveSearchKey::of(const QList<SavedTranscript>& transcripts) {
    QList<ArchiveSearchKey> keys;
    keys.reserve(transcripts.size());
    for (const SavedTranscript& transcript : transcripts)
        keys.append(of(transcript));
    return keys;
}
