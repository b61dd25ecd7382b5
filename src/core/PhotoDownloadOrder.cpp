#include "core/PhotoDownloadOrder.h"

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
#include <QTemporaryFile>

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

// Writes `data` to a temporary file beside `path` and renames it over `path`. The rename replaces the
// entry itself, so a link standing at `path` is replaced rather than followed out of the folder.
void writeAtomically(const QString& path, const QByteArray& data) {
    QTemporaryFile temp(path + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        throw FileSystemError(QStringLiteral("write"), path, EIO, temp.errorString());
    if (temp.write(data) != data.size() || !temp.flush())
        throw FileSystemError(QStringLiteral("write"), path, EIO, temp.errorString());
    temp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        throw FileSystemError::fromErrno(QStringLiteral("write"), path, errno);
    temp.setAutoRemove(false);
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
    const QString path = orderPath(folder);
    const bool holdsName = std::any_of(newestFirstRuns.cbegin(), newestFirstRuns.cend(),
                                       [](const QStringList& r) { return !r.isEmpty(); });
    if (!holdsName) {
        // Only our own file goes; a folder or a link of that name is none of ours.
        if (fsx::isRegularFile(path) && !QFile::remove(path))
            throw FileSystemError::fromErrno(QStringLiteral("remove"), path, errno ? errno : EIO);
        return;
    }
    QJsonArray runs;
    for (const QStringList& run : newestFirstRuns)
        runs.append(QJsonArray::fromStringList(run));
    QJsonObject object;
    object.insert(runsKey, runs);
    writeAtomically(path, QJsonDocument(object).toJson(QJsonDocument::Compact));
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
