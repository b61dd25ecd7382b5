// The saved-transcript file-name parser and the safe title.
#include "FuzzSupport.h"

#include "core/TranscriptFilename.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const QString stem = QString::fromUtf8(fuzz::bytes(data, size));
    if (const std::optional<TranscriptFilename> name = TranscriptFilename::fromStem(stem)) {
        fuzz::require(!name->title.isEmpty() && name->date.isValid() &&
                      name->sequence >= 0); // "_0" reads as 0, as a decimal number
    }
    const QString safe = TranscriptFilename::safeTitle(stem);
    fuzz::require(!safe.isEmpty() && QFile::encodeName(safe).size() <= 150);
    fuzz::require(!safe.contains(QLatin1Char('/')) && !safe.contains(QLatin1Char(':')));
    return 0;
}
