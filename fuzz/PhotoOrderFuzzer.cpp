// The photo-order file reader (the input is the file) and the batch order of download names (the input's
// lines are the names).
#include "FuzzSupport.h"

#include "core/PhotoDownloadOrder.h"

#include <QFile>
#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const QByteArray raw = fuzz::bytes(data, size);
    const QString folder = fuzz::workFolder().path();
    {
        QFile file(folder + QLatin1Char('/') + PhotoDownloadOrder::fileName);
        fuzz::require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(raw);
    }
    if (const std::optional<PhotoDownloadOrder> order = PhotoDownloadOrder::read(folder)) {
        // A set drops repeats, so equal counts prove that no name occurs twice, within a run or
        // across runs: {a, b} and {b} would give 2 against 3 and abort.
        QSet<QString> seen;
        for (const QStringList& run : order->newestFirstRuns)
            for (const QString& name : run)
                seen.insert(name);
        qsizetype count = 0;
        for (const QStringList& run : order->newestFirstRuns)
            count += run.size();
        fuzz::require(seen.size() == count);
    }
    // Empty lines stay as names, so n line breaks give n + 1 paths, and an empty input gives the
    // single path "/d/".
    const QStringList names = QString::fromUtf8(raw).split(QLatin1Char('\n'));
    QStringList files;
    for (const QString& name : names)
        files << QStringLiteral("/d/") + name;
    // Declining to order is accepted; an order that is given must neither lose nor add a path.
    if (const std::optional<QStringList> ordered = PhotoDownloadOrder::selectionOrder(files))
        fuzz::require(ordered->size() == files.size());
    return 0;
}
