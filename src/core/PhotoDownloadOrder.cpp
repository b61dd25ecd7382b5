#include "core/PhotoDownloadOrder.h"

#include "platform/DirHandle.h"
#include "platform/FileSystemError.h"
#include "platform/Fsx.h"
#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>

const QString PhotoDownloadOrder::fileName = QStringLiteral(".quillary-photo-order.json");
const QString PhotoDownloadOrder::runsKey = QStringLiteral("newestFirstRuns");

namespace {

const QRegularExpression& downloadName() {
    static const QRegularExpression pattern = text::icuRegex(
        QStringLiteral(R"(^KakaoTalk_(?:Photo|Video)_(\d{4}-\d{2}-\d{2}-\d{2}-\d{2}-\d{2})(?:-(\d+))?$)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString orderPath(const QString& folder) {
    return QDir::cleanPath(folder + QLatin1Char('/') + PhotoDownloadOrder::fileName);
}

// The order file lies in the room's "첨부" folder, this many levels below the export folder.
constexpr qsizetype levelsBelowExportFolder = 3;

// Writes `data` to a new file beside the order file and renames it over it, all inside the folder opened
// level by level without following links: a link standing at the file's name is replaced, never followed,
// and a room folder that is a link is not written through at all. The file gets the user's umask.
void writeAtomically(const fsx::DirHandle& folder, const QByteArray& data) {
    const QString temporary =
        PhotoDownloadOrder::fileName + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128);
    try {
        folder.writeNew(temporary, data);
    } catch (const FileSystemError& error) {
        // Named after the file the caller knows, not the temporary one.
        throw FileSystemError::fromErrno(error.operation(), folder.pathOf(PhotoDownloadOrder::fileName),
                                         error.errorCode());
    }
    try {
        folder.replace(temporary, PhotoDownloadOrder::fileName);
    } catch (...) {
        try {
            folder.remove(temporary);
        } catch (const FileSystemError&) {
        }
        throw;
    }
}

std::optional<QStringList> decodeRun(const QJsonValue& value) {
    if (!value.isArray())
        return std::nullopt;
    QStringList run;
    for (const QJsonValue& name : value.toArray()) {
        if (!name.isString())
            return std::nullopt;
        run.append(name.toString());
    }
    return run;
}

} // namespace

void PhotoDownloadOrder::write(const QString& folder) const {
    const bool holdsName = std::any_of(newestFirstRuns.cbegin(), newestFirstRuns.cend(),
                                       [](const QStringList& r) { return !r.isEmpty(); });
    fsx::DirHandle dir;
    try {
        dir = fsx::openBelowResolved(folder, levelsBelowExportFolder, false);
    } catch (const FileSystemError& error) {
        if (!holdsName && error.errorCode() == ENOENT)
            return; // no folder, so no file to remove
        throw;
    }
    if (!holdsName) {
        // Only our own file goes; a folder or a link of that name is none of ours.
        if (dir.kind(fileName) == fsx::DirHandle::Kind::file)
            dir.remove(fileName);
        return;
    }
    QJsonArray runs;
    for (const QStringList& run : newestFirstRuns)
        runs.append(QJsonArray::fromStringList(run));
    QJsonObject object;
    object.insert(runsKey, runs);
    writeAtomically(dir, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<PhotoDownloadOrder> PhotoDownloadOrder::read(const QString& folder) {
    const QString path = orderPath(folder);
    if (!fsx::isRegularFile(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto runs = object.constFind(runsKey);
    if (runs == object.constEnd() || !runs->isArray())
        return std::nullopt;

    PhotoDownloadOrder order;
    // Names are looked up by their file-name key, so two names that share a key would stand for one file
    // in two places: such a record is as unusable as one that repeats a name.
    QSet<QString> keys;
    qsizetype count = 0;
    for (const QJsonValue& value : runs->toArray()) {
        std::optional<QStringList> run = decodeRun(value);
        if (!run)
            return std::nullopt;
        for (const QString& name : *run)
            keys.insert(text::fileNameKey(name));
        count += run->size();
        order.newestFirstRuns.append(std::move(*run));
    }
    if (keys.size() != count)
        return std::nullopt;
    return order;
}

std::optional<QStringList> PhotoDownloadOrder::selectionOrder(const QStringList& files) {
    std::vector<std::pair<qint64, QString>> numbered;
    numbered.reserve(files.size());
    std::optional<QString> timestamp;
    for (const QString& file : files) {
        const QString name = QFileInfo(file).fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString stem = dot > 0 ? name.left(dot) : name;
        const QRegularExpressionMatch match = downloadName().match(stem);
        if (!match.hasMatch())
            return std::nullopt;
        const QString stamp = match.captured(1);
        if (!timestamp)
            timestamp = stamp;
        else if (!text::same(*timestamp, stamp))
            return std::nullopt;
        std::optional<qint64> number = text::parseInt(match.captured(2));
        if (!number) {
            if (files.size() != 1)
                return std::nullopt;
            number = 1;
        }
        numbered.emplace_back(*number, file);
    }
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList ordered;
    ordered.reserve(qsizetype(numbered.size()));
    for (std::size_t i = 0; i < numbered.size(); ++i) {
        if (numbered[i].first != qint64(i) + 1)
            return std::nullopt;
        ordered.append(numbered[i].second);
    }
    return ordered;
}
