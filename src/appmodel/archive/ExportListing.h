#pragma once

#include "core/SavedTranscript.h"

#include <QList>
#include <QString>

// The key of one listing run of the export folder: a new folder or a new revision lists again.
struct ExportListRequest {
    QString folder;
    qint64 revision = 0;
    bool operator==(const ExportListRequest&) const = default;
};

// The last applied listing of the export folder, newest first; a failed listing has no transcripts.
struct ExportListing {
    QString folder;
    QList<SavedTranscript> transcripts;
    bool failed = false;
    bool operator==(const ExportListing&) const = default;
};
