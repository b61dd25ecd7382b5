#include "core/ChatExport.h"

#include "core/ChatPDF.h"
#include "core/PhotoDownloadOrder.h"
#include "core/PhotoMatching.h"
#include "core/TranscriptError.h"
#include "core/TranscriptFilename.h"
#include "platform/FileSystemError.h"
#include "platform/Fsx.h"
#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QUuid>

#include <cerrno>
#include <sys/stat.h>

#include <algorithm>

namespace ChatExport {

namespace {

// Characters a URL path keeps as they are (besides letters, digits and "-._~").
const QByteArray pathAllowed = QByteArrayLiteral("!$&'()*+,;=:@~");

QString standardized(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString join(const QString& folder, const QString& name) {
    return folder + QLatin1Char('/') + name;
}

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

bool sameContents(const QString& a, const QString& b) {
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return false;
    if (first.size() != second.size())
        return false;
    constexpr qint64 chunk = qint64(1) << 20;
    while (true) {
        const QByteArray left = first.read(chunk);
        const QByteArray right = second.read(chunk);
        if (left != right)
            return false;
        if (left.isEmpty())
            return !first.error() && !second.error();
    }
}

void copyFile(const QString& from, const QString& to) {
    QFile file(from);
    errno = 0;
    if (!file.copy(to)) {
        const int code = errno ? errno : EIO;
        throw FileSystemError(QStringLiteral("copy"), to, code, file.errorString());
    }
}

// Creates one folder (its parent must exist); an existing folder is no error.
void makeFolder(const QString& path) {
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
        return;
    const int code = errno;
    struct stat st {};
    if (code == EEXIST && ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return;
    throw FileSystemError::fromErrno(QStringLiteral("create folder"), path, code);
}

// Folders here lie below the resolved export folder, so any link on their path, a dangling one included, was
// put there by someone else.
void refuseLinks(const QString& folder) {
    if (fsx::resolveExisting(folder) != folder || fsx::hasSymlinkBelow(QStringLiteral("/"), folder))
        throw TranscriptError(TranscriptError::Kind::unsafeExportFolder);
}

// The visible regular files directly in `folder`, other than `source`, in the file browser's order.
QStringList candidates(const QString& folder, const QString& source) {
    QStringList names;
    for (const QString& name : fsx::visibleNames(folder)) {
        const QString path = join(folder, name);
        if (readableFile(path) && path != source)
            names << name;
    }
    text::sortStandard(names);
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& name : names)
        paths << join(folder, name);
    return paths;
}

// "파일/<name>" percent-encoded as a relative URL path; nothing when no valid URL comes of it.
std::optional<QUrl> attachmentLink(const QString& name) {
    const QByteArray encoded = QUrl::toPercentEncoding(filesFolderName, pathAllowed) + '/' +
                               QUrl::toPercentEncoding(name, pathAllowed);
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (!url.isValid() || !url.scheme().isEmpty() || !url.authority().isEmpty())
        return std::nullopt;
    return url;
}

QStringList distinct(const QStringList& files) {
    QStringList out;
    QSet<QString> seen;
    for (const QString& file : files)
        if (!seen.contains(file)) {
            seen.insert(file);
            out << file;
        }
    return out;
}

} // namespace

bool readableFile(const QString& path) {
    return fsx::isRegularFile(path);
}

void prepareDirectory(const QString& folder) {
    const QString path = standardized(folder);
    refuseLinks(path);
    // Each missing level in turn, so the error names the level that failed.
    QStringList missing;
    for (QString level = path; !fsx::isOccupied(level) && level != QLatin1String("/");
         level = QFileInfo(level).path())
        missing.prepend(level);
    for (const QString& level : missing)
        makeFolder(level);
    if (missing.isEmpty())
        makeFolder(path);
    refuseLinks(path);
}

Destination archiveDestination(const QString& folder, const QString& name,
                               const std::optional<QString>& reusing) {
    const QString base = standardized(folder);
    QString candidate = join(base, name);
    for (int n = 2;; ++n) {
        if (!fsx::isOccupied(candidate))
            return {candidate, false};
        if (reusing && fsx::isRegularFile(candidate) && sameContents(candidate, *reusing))
            return {candidate, true};
        candidate = join(base, fsx::numberedCopyName(name, n));
    }
}

QHash<QString, QString> archive(const QStringList& files, const QString& folder, QStringList& added) {
    QHash<QString, QString> placed;
    if (files.isEmpty())
        return placed;
    prepareDirectory(folder);
    QStringList ordered = distinct(files);
    std::stable_sort(ordered.begin(), ordered.end(), [](const QString& a, const QString& b) {
        return text::codePointLess(fileName(a), fileName(b));
    });
    for (const QString& file : ordered) {
        const Destination destination = archiveDestination(folder, fileName(file), file);
        if (!destination.reused) {
            copyFile(file, destination.path);
            added << destination.path;
        }
        placed.insert(file, destination.path);
    }
    return placed;
}

Result save(const ChatTranscript& transcript, const std::optional<QString>& myName, const QString& source,
            const QString& exportFolder, const Options& options) {
    const QString root = fsx::resolveExisting(standardized(exportFolder));
    const QString room = join(join(root, rootFolderName), TranscriptFilename::safeTitle(transcript.title));
    const QString attachments = join(room, attachmentsFolderName);
    prepareDirectory(room);
    const QString sourcePath = fsx::resolveExisting(standardized(source));

    QStringList found;
    if ((options.includePhotos || options.includeFiles) && QFileInfo::exists(attachments)) {
        refuseLinks(attachments);
        found = candidates(attachments, sourcePath);
    }

    std::optional<PhotoDownloadOrder> order;
    if (options.includePhotos && !found.isEmpty())
        order = PhotoDownloadOrder::read(attachments);
    const PhotoMatching::Outcome matched = PhotoMatching::match(
        transcript, options.includePhotos, options.includeFiles, options.matchPhotoTimes, found, order);

    QStringList photoSet;
    for (const QStringList& files : matched.photos)
        photoSet += files;
    photoSet = distinct(photoSet + matched.unmatchedPhotos);
    QStringList fileSet;
    if (options.includeFiles) {
        for (const QString& file : matched.fileLinks)
            fileSet << file;
        for (const QString& file : found)
            if (!fsx::isPhotoFileName(fileName(file)))
                fileSet << file;
        fileSet = distinct(fileSet);
    }

    const QString temporary =
        join(room, temporaryFolderPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (::mkdir(QFile::encodeName(temporary).constData(), 0777) != 0)
        throw FileSystemError::fromErrno(QStringLiteral("create folder"), temporary, errno);
    // The temporary folder goes whatever happens; its removal never replaces the error that ended the export.
    const auto removeTemporary = qScopeGuard([&] { QDir(temporary).removeRecursively(); });

    const QString pdfName = fsx::deletingPathExtension(fileName(source)) + QLatin1Char('.') + pdfExtension;
    QStringList added;
    try {
        const Destination copy = archiveDestination(room, fileName(sourcePath), sourcePath);
        if (!copy.reused) {
            copyFile(sourcePath, copy.path);
            added << copy.path;
        }
        archive(photoSet, join(room, photosFolderName), added);
        const QHash<QString, QString> fileMap = archive(fileSet, join(room, filesFolderName), added);

        QHash<int, QUrl> links;
        for (auto it = matched.fileLinks.cbegin(); it != matched.fileLinks.cend(); ++it) {
            const QString placed = fileMap.value(it.value());
            if (placed.isEmpty())
                continue;
            if (const std::optional<QUrl> link = attachmentLink(fileName(placed)))
                links.insert(it.key(), *link);
        }

        const QString written = join(temporary, pdfName);
        ChatPDF::write(transcript, myName, written, matched.photos, matched.unmatchedPhotos, links);
        const QString final = archiveDestination(room, pdfName, std::nullopt).path;
        fsx::moveNoReplace(written, final);

        Result result;
        result.pdf = final;
        result.folder = room;
        result.photoCount = int(photoSet.size());
        result.fileCount = int(fileSet.size());
        result.unmatchedCount = matched.unmatchedCount;
        result.hasAttachmentLinks = !links.isEmpty();
        return result;
    } catch (...) {
        for (const QString& path : std::as_const(added))
            QFile::remove(path);
        throw;
    }
}

int removeAbandonedTemporaries(const QString& exportFolder) {
    const auto realFolder = [](const QString& path) {
        const QFileInfo info(path);
        return info.isDir() && !info.isSymLink();
    };
    const QString root = join(exportFolder, rootFolderName);
    if (!realFolder(exportFolder) || !realFolder(root))
        return 0;
    int removed = 0;
    for (const QString& roomName : fsx::visibleNames(root)) {
        const QString room = join(root, roomName);
        if (!realFolder(room))
            continue;
        const QStringList hidden = QDir(room).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& name : hidden) {
            if (!name.startsWith(temporaryFolderPrefix))
                continue;
            const QUuid id = QUuid::fromString(name.mid(temporaryFolderPrefix.size()));
            const QString path = join(room, name);
            if (id.isNull() || !realFolder(path))
                continue;
            if (QDir(path).removeRecursively())
                ++removed;
        }
    }
    return removed;
}

std::optional<QString> resolveAttachmentLink(const QUrl& link, const QString& pdf) {
    if (!link.isValid())
        return std::nullopt;
    if (!link.scheme().isEmpty() || !link.authority().isEmpty() || link.hasQuery() || link.hasFragment())
        return std::nullopt;
    const QStringList pieces = link.path(QUrl::FullyDecoded).split(QLatin1Char('/'));
    if (pieces.size() != 2 || !text::same(pieces[0], filesFolderName))
        return std::nullopt;
    const QString& name = pieces[1];
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QChar(0)))
        return std::nullopt;
    const QString folder = fsx::resolveExisting(standardized(QFileInfo(pdf).absolutePath()));
    const QString candidate = join(join(folder, filesFolderName), name);
    if (fsx::resolveExisting(candidate) != candidate || !readableFile(candidate))
        return std::nullopt;
    return candidate;
}

} // namespace ChatExport
