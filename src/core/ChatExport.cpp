#include "core/ChatExport.h"

#include "core/ChatPDF.h"
#include "core/PhotoDownloadOrder.h"
#include "core/PhotoMatching.h"
#include "core/TranscriptError.h"
#include "core/TranscriptFilename.h"
#include "platform/DirHandle.h"
#include "platform/FileSystemError.h"
#include "platform/Fsx.h"
#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace ChatExport {

namespace {

using fsx::DirHandle;

// Characters a URL path keeps as they are (besides letters, digits and "-._~").
const QByteArray pathAllowed = QByteArrayLiteral("!$&'()*+,;=:@~");

// Another export may take a free name between the probe and the copy; then the next free name is taken.
constexpr int placementAttempts = 64;

QString standardized(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString join(const QString& folder, const QString& name) {
    return folder + QLatin1Char('/') + name;
}

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

// An open file descriptor, closed with its owner.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Opens a regular file for reading without following a link at its last component.
int openRegular(const QString& path) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw FileSystemError::fromErrno(QStringLiteral("open"), path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw FileSystemError::fromErrno(QStringLiteral("open"), path, EINVAL);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool sameContents(int a, int b) {
    struct stat sa {};
    struct stat sb {};
    if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0 || sa.st_size != sb.st_size)
        return false;
    if (::lseek(a, 0, SEEK_SET) < 0 || ::lseek(b, 0, SEEK_SET) < 0)
        return false;
    std::vector<char> left(std::size_t(1) << 16);
    std::vector<char> right(left.size());
    while (true) {
        const ssize_t n = ::read(a, left.data(), left.size());
        if (n < 0)
            return false;
        ssize_t got = 0;
        while (got < n) {
            const ssize_t m = ::read(b, right.data() + got, std::size_t(n - got));
            if (m <= 0)
                return false;
            got += m;
        }
        if (n == 0)
            return ::read(b, right.data(), 1) == 0;
        if (!std::equal(left.begin(), left.begin() + n, right.begin()))
            return false;
    }
}

// The free-name rule inside an opened folder, reusing a regular file whose contents equal `source`.
Destination destinationIn(const DirHandle& folder, const QString& name, int source) {
    const fsx::FreeName free = fsx::freeCopyName(folder, name, [&](const QString& candidate) {
        if (source < 0)
            return false;
        try {
            const FileDescriptor existing{folder.openFile(candidate)};
            return sameContents(existing.fd, source);
        } catch (const FileSystemError&) {
            return false;
        }
    });
    return {folder.pathOf(free.name), free.reused};
}

// A file this export created: removed by the rollback only while it is still the very file we made.
struct AddedFile {
    std::shared_ptr<DirHandle> folder;
    QString name;
    dev_t device = 0;
    ino_t inode = 0;
};

// The list in an export's temporary folder of the copies it made, one line each: where in the room folder
// (its own name, or "사진"/ or "파일"/ before it, percent-encoded) and what the file was when made (device,
// inode, size, modification time in nanoseconds). An export that the end of the process cuts off leaves it
// behind, and the clean-up takes back the copies that are still exactly as they were made.
const char placementsName[] = "placed";

struct Placement {
    QString folder; // empty for the room folder itself
    QString name;
    qint64 device = 0;
    qint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0;

    static Placement of(const QString& folder, const QString& name, const struct stat& st) {
        return {folder,
                name,
                qint64(st.st_dev),
                qint64(st.st_ino),
                qint64(st.st_size),
                qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    bool operator==(const Placement&) const = default;

    QByteArray line() const {
        QByteArray path = QUrl::toPercentEncoding(name);
        if (!folder.isEmpty())
            path = QUrl::toPercentEncoding(folder) + '/' + path;
        return path + ' ' + QByteArray::number(device) + ' ' + QByteArray::number(inode) + ' ' +
               QByteArray::number(size) + ' ' + QByteArray::number(modified) + '\n';
    }
    // Only names of the room folder and of "사진" and "파일" are read back; anything else is no line of ours.
    static std::optional<Placement> read(const QByteArray& line) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 5)
            return std::nullopt;
        const QList<QByteArray> path = fields[0].split('/');
        Placement placement;
        if (path.size() == 2)
            placement.folder = QUrl::fromPercentEncoding(path[0]);
        placement.name = QUrl::fromPercentEncoding(path.back());
        if (path.size() > 2 ||
            (path.size() == 2 && placement.folder != photosFolderName &&
             placement.folder != filesFolderName) ||
            placement.name.isEmpty() || placement.name == QLatin1String(".") ||
            placement.name == QLatin1String("..") || placement.name.contains(QLatin1Char('/')) ||
            placement.name.contains(QChar(0)))
            return std::nullopt;
        bool ok[4] = {};
        placement.device = fields[1].toLongLong(&ok[0]);
        placement.inode = fields[2].toLongLong(&ok[1]);
        placement.size = fields[3].toLongLong(&ok[2]);
        placement.modified = fields[4].toLongLong(&ok[3]);
        if (!(ok[0] && ok[1] && ok[2] && ok[3]))
            return std::nullopt;
        return placement;
    }
};

struct Added {
    std::vector<AddedFile> files;
    QStringList paths; // for the public archive()
    // An export's temporary folder, in which each copy is made before it takes its name, and the list of
    // its copies there; none for the public archive().
    const DirHandle* staging = nullptr;
    int placements = -1;

    void record(const std::shared_ptr<DirHandle>& folder, const QString& name) {
        AddedFile file{folder, name};
        struct stat st {};
        if (::fstatat(folder->fd(), QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            file.device = st.st_dev;
            file.inode = st.st_ino;
        }
        files.push_back(file);
        paths << folder->pathOf(name);
    }

    // Lists the copy about to take `name` in `where` (the folder's name in the room folder, empty for the
    // room folder itself). Best effort: without the line, a killed export's copy stays behind.
    void list(const QString& where, const QString& name, const struct stat& st) const {
        if (placements < 0)
            return;
        const QByteArray line = Placement::of(where, name, st).line();
        [[maybe_unused]] const ssize_t written = ::write(placements, line.constData(), line.size());
    }

    void rollBack() const {
        for (const AddedFile& file : files) {
            struct stat st {};
            if (::fstatat(file.folder->fd(), QFile::encodeName(file.name).constData(), &st,
                          AT_SYMLINK_NOFOLLOW) != 0 ||
                st.st_dev != file.device || st.st_ino != file.inode)
                continue;
            try {
                file.folder->remove(file.name);
            } catch (const FileSystemError&) {
                // Removal errors never replace the error that caused the rollback.
            }
        }
    }
};

// Where a copy is made in the temporary folder before it is moved to its name.
const QString stagedName = QStringLiteral("copy");

// Copies the open file `source` into `folder` (`where` in the room folder) under its free name, or finds an
// identical file there. In an export the copy is made in its temporary folder, listed, and only then moved
// to its name: whenever the process ends, a copy is either still in the temporary folder or listed.
Destination place(const std::shared_ptr<DirHandle>& folder, const QString& where, const QString& name,
                  int source, Added& added) {
    bool staged = false;
    struct stat st {};
    for (int attempt = 1;; ++attempt) {
        const Destination destination = destinationIn(*folder, name, source);
        if (destination.reused) {
            if (staged) {
                try {
                    added.staging->remove(stagedName);
                } catch (const FileSystemError&) {
                    // Goes with the temporary folder.
                }
            }
            return destination;
        }
        const QString placed = fileName(destination.path);
        try {
            if (added.staging) {
                if (!staged) {
                    added.staging->copyFrom(source, stagedName);
                    staged = true;
                    if (::fstatat(added.staging->fd(), QFile::encodeName(stagedName).constData(), &st,
                                  AT_SYMLINK_NOFOLLOW) != 0)
                        throw FileSystemError::fromErrno(QStringLiteral("stat"),
                                                         added.staging->pathOf(stagedName), errno);
                }
                added.list(where, placed, st);
                added.staging->moveTo(stagedName, *folder, placed);
            } else {
                folder->copyFrom(source, placed);
            }
        } catch (const FileSystemError& error) {
            if (error.errorCode() == EEXIST && attempt < placementAttempts)
                continue;
            // The copy the person will look for, not the one in the temporary folder.
            throw error.about(destination.path, FileSystemError::Attempt::save);
        }
        added.record(folder, placed);
        return destination;
    }
}

// The child folder `name`, created when `create` is set; a link there (dangling or not) is refused.
DirHandle openFolder(const DirHandle& parent, const QString& name, bool create) {
    try {
        return create ? parent.makeChild(name) : parent.child(name);
    } catch (const FileSystemError& error) {
        if (error.errorCode() == ELOOP)
            throw TranscriptError(TranscriptError::Kind::unsafeExportFolder);
        throw;
    }
}

// Opens (creating what is missing) the folder at the absolute `path`, one level at a time from "/", so that
// no level may be a link.
DirHandle openPath(const QString& path, bool create) {
    if (fsx::resolveExisting(path) != path)
        throw TranscriptError(TranscriptError::Kind::unsafeExportFolder);
    DirHandle folder = DirHandle::open(QStringLiteral("/"));
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        folder = openFolder(folder, part, create);
    return folder;
}

QHash<QString, QString> archiveInto(const QStringList& files, const std::shared_ptr<DirHandle>& folder,
                                    const QString& where, Added& added, const CancelToken& cancel = {}) {
    QHash<QString, QString> placed;
    QStringList ordered;
    QSet<QString> seen;
    for (const QString& file : files)
        if (!seen.contains(file)) {
            seen.insert(file);
            ordered << file;
        }
    std::stable_sort(ordered.begin(), ordered.end(), [](const QString& a, const QString& b) {
        return text::codePointLess(fileName(a), fileName(b));
    });
    for (const QString& file : ordered) {
        cancel.check();
        const FileDescriptor source{openRegular(file)};
        placed.insert(file, place(folder, where, fileName(file), source.fd, added).path);
    }
    return placed;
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

// ".quillary-" and an upper-case UUID: the only names the clean-up may remove.
bool isTemporaryName(const QString& name) {
    if (!name.startsWith(temporaryFolderPrefix))
        return false;
    const QString uuid = name.mid(temporaryFolderPrefix.size());
    if (uuid.size() != 36)
        return false;
    for (qsizetype i = 0; i < uuid.size(); ++i) {
        const QChar c = uuid[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != QLatin1Char('-')
                 : !((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                     (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

// Removes the copies that the export of the temporary folder `abandoned` listed and that are still exactly
// the files it made (the same file, size and modification time), so that nothing the user has put or
// changed there since goes.
void takeBackPlacements(const DirHandle& room, const DirHandle& abandoned) {
    QByteArray list;
    try {
        const FileDescriptor placements{abandoned.openFile(QString::fromLatin1(placementsName))};
        char buffer[1 << 14];
        ssize_t n = 0;
        while ((n = ::read(placements.fd, buffer, sizeof buffer)) > 0)
            list.append(buffer, n);
    } catch (const FileSystemError&) {
        return; // none kept (an export from before the list, or one that kept its copies)
    }
    for (const QByteArray& line : list.split('\n')) {
        const std::optional<Placement> placement = Placement::read(line);
        if (!placement)
            continue;
        try {
            const DirHandle sub = placement->folder.isEmpty() ? DirHandle() : room.child(placement->folder);
            const DirHandle& folder = placement->folder.isEmpty() ? room : sub;
            struct stat st {};
            if (::fstatat(folder.fd(), QFile::encodeName(placement->name).constData(), &st,
                          AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(st.st_mode) && Placement::of(placement->folder, placement->name, st) == *placement)
                folder.remove(placement->name);
        } catch (const FileSystemError&) {
            // Left where it is.
        }
    }
}

// Removes the temporary folders in `room` that no running export holds, with the copies their exports had
// made; the count of folders removed. The caller holds the room folder's lock, so no export is between
// making its folder and locking it.
int removeAbandonedIn(const DirHandle& room) {
    QStringList names;
    try {
        names = room.allNames();
    } catch (const FileSystemError&) {
        return 0;
    }
    int removed = 0;
    for (const QString& entry : names) {
        if (!isTemporaryName(entry))
            continue;
        try {
            if (room.kind(entry) != DirHandle::Kind::directory)
                continue;
            const DirHandle abandoned = room.child(entry);
            if (abandoned.tryLock()) {
                takeBackPlacements(room, abandoned);
                room.removeTree(entry);
                ++removed;
            }
        } catch (const FileSystemError&) {
            // Somebody else's problem; the export goes on.
        }
    }
    return removed;
}

// The temporary folder of one export. Each export holds a lock on its own folder for as long as it runs, so
// a folder nobody holds was left by an export that was killed, and the next export removes it. The room
// folder's lock makes creating and locking one's own folder a single step for the others.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const DirHandle& room) : room(room) {
        const DirHandle guard = DirHandle::open(room.pinnedPath());
        guard.lock(true);
        removeAbandonedIn(room);
        name = temporaryFolderPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        room.makeFolder(name);
        folder = room.child(name);
        folder.lock(true);
        guard.unlock();
        placementList = ::openat(folder.fd(), placementsName,
                                 O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    ~TemporaryFolder() {
        if (placementList >= 0)
            ::close(placementList);
        try {
            room.removeTree(name);
        } catch (const FileSystemError&) {
            // Left for the next export of the room.
        }
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const DirHandle& handle() const { return folder; }
    // The list of the export's copies, open for appending; -1 when it could not be made.
    int placements() const { return placementList; }
    // Empties the list: the copies are the finished export's.
    void keepPlacements() const {
        if (placementList >= 0) {
            [[maybe_unused]] const int emptied = ::ftruncate(placementList, 0);
        }
    }

private:
    const DirHandle& room;
    QString name;
    DirHandle folder;
    int placementList = -1;
};

} // namespace

bool readableFile(const QString& path) {
    return fsx::isRegularFile(path);
}

void prepareDirectory(const QString& folder) {
    openPath(standardized(folder), true);
}

Destination archiveDestination(const QString& folder, const QString& name,
                               const std::optional<QString>& reusing) {
    const QString base = standardized(folder);
    DirHandle dir;
    try {
        dir = DirHandle::open(base);
    } catch (const FileSystemError& error) {
        if (error.errorCode() == ENOENT)
            return {join(base, fsx::fittedName(name)), false}; // nothing stands in a folder that is not there
        throw;
    }
    FileDescriptor source;
    if (reusing) {
        try {
            source.fd = openRegular(*reusing);
        } catch (const FileSystemError&) {
            // Nothing can be identical to a file that cannot be read.
        }
    }
    return destinationIn(dir, name, source.fd);
}

QHash<QString, QString> archive(const QStringList& files, const QString& folder, QStringList& added) {
    if (files.isEmpty())
        return {};
    const auto dir = std::make_shared<DirHandle>(openPath(standardized(folder), true));
    Added recorded;
    try {
        const QHash<QString, QString> placed = archiveInto(files, dir, QString(), recorded);
        added += recorded.paths;
        return placed;
    } catch (...) {
        added += recorded.paths;
        throw;
    }
}

Result save(const ChatTranscript& transcript, const std::optional<QString>& myName, const QString& source,
            const QString& exportFolder, const Options& options, const CancelToken& cancel) {
    return saveObserved(transcript, myName, source, exportFolder, options, {}, cancel);
}

Result saveObserved(const ChatTranscript& transcript, const std::optional<QString>& myName,
                    const QString& source, const QString& exportFolder, const Options& options,
                    const StepObserver& observe, const CancelToken& cancel) {
    const auto step = [&](Step s) {
        if (observe)
            observe(s);
    };
    const QString root = fsx::resolveExisting(standardized(exportFolder));
    const QString roomName = TranscriptFilename::safeTitle(transcript.title);
    const QString roomPath = join(join(root, rootFolderName), roomName);

    // From here on every write and delete is relative to the folders opened now.
    const DirHandle rootFolder = openPath(root, true); // created when missing, as the folders below it
    const DirHandle quillary = openFolder(rootFolder, rootFolderName, true);
    const auto room = std::make_shared<DirHandle>(openFolder(quillary, roomName, true));
    step(Step::roomOpened);
    const QString sourcePath = fsx::resolveExisting(standardized(source));

    QStringList found;
    std::optional<DirHandle> attachments;
    if (options.includePhotos || options.includeFiles) {
        const DirHandle::Kind kind = room->kind(attachmentsFolderName);
        struct stat target {};
        // A dangling link is nothing there; any other link is refused.
        const bool present =
            kind == DirHandle::Kind::link
                ? ::fstatat(room->fd(), QFile::encodeName(attachmentsFolderName).constData(), &target, 0) == 0
                : kind != DirHandle::Kind::none;
        if (present) {
            attachments.emplace(openFolder(*room, attachmentsFolderName, false));
            QStringList names;
            for (const QString& name : attachments->visibleNames())
                if (attachments->kind(name) == DirHandle::Kind::file &&
                    attachments->pathOf(name) != sourcePath)
                    names << name;
            text::sortStandard(names);
            // Read through the opened folder, wherever its name points by then.
            for (const QString& name : names)
                found << join(attachments->pinnedPath(), name);
        }
    }
    step(Step::candidatesListed);

    std::optional<PhotoDownloadOrder> order;
    if (options.includePhotos && !found.isEmpty())
        order = PhotoDownloadOrder::read(attachments->pinnedPath());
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

    const QString pdfName = fsx::deletingPathExtension(fileName(source)) + QLatin1Char('.') + pdfExtension;
    // A failure to write the PDF names it as the person will look for it: in the room folder, by the name
    // it would have had, rather than the file in the temporary folder.
    const auto pdfError = [&](const FileSystemError& error) {
        QString name = pdfName;
        try {
            name = fsx::freeCopyName(*room, pdfName).name;
        } catch (const FileSystemError&) {
            // The name it was asked for, then.
        }
        return error.about(join(roomPath, name), FileSystemError::Attempt::save);
    };

    // Removed with everything in it whatever happens; its removal never replaces the error that ended the
    // export.
    std::optional<TemporaryFolder> temporaryFolder;
    try {
        temporaryFolder.emplace(*room);
    } catch (const FileSystemError& error) {
        throw pdfError(error);
    }
    const TemporaryFolder& temporary = *temporaryFolder;

    Added added;
    added.staging = &temporary.handle();
    added.placements = temporary.placements();
    try {
        {
            const FileDescriptor transcriptFile{openRegular(sourcePath)};
            place(room, QString(), fileName(sourcePath), transcriptFile.fd, added);
        }
        step(Step::transcriptCopied);
        if (!photoSet.isEmpty()) {
            const auto photos = std::make_shared<DirHandle>(openFolder(*room, photosFolderName, true));
            archiveInto(photoSet, photos, photosFolderName, added, cancel);
        }
        step(Step::photosCopied);
        QHash<QString, QString> fileMap;
        if (!fileSet.isEmpty()) {
            const auto files = std::make_shared<DirHandle>(openFolder(*room, filesFolderName, true));
            fileMap = archiveInto(fileSet, files, filesFolderName, added, cancel);
        }
        step(Step::filesCopied);

        QHash<int, QUrl> links;
        for (auto it = matched.fileLinks.cbegin(); it != matched.fileLinks.cend(); ++it) {
            const QString placed = fileMap.value(it.value());
            if (placed.isEmpty())
                continue;
            if (const std::optional<QUrl> link = attachmentLink(fileName(placed)))
                links.insert(it.key(), *link);
        }

        // A short name inside our own folder: the writer's temporary file beside it must fit the file
        // system's name limit even when the PDF's own name takes all of it.
        const QString written = QStringLiteral("chat.pdf");
        try {
            ChatPDF::write(transcript, myName, join(temporary.handle().pinnedPath(), written), matched.photos,
                           matched.unmatchedPhotos, links, cancel);
        } catch (const FileSystemError& error) {
            throw pdfError(error);
        }
        step(Step::pdfWritten);
        // The last moment to stop: after the move the PDF stands under its name. From here on the copies
        // belong to it, and a clean-up after a kill must leave them.
        cancel.check();
        temporary.keepPlacements();
        QString finalName;
        for (int attempt = 1;; ++attempt) {
            finalName = fsx::freeCopyName(*room, pdfName).name;
            try {
                temporary.handle().moveTo(written, *room, finalName);
                break;
            } catch (const FileSystemError& error) {
                if (error.errorCode() != EEXIST || attempt >= placementAttempts)
                    throw error.about(room->pathOf(finalName), FileSystemError::Attempt::save);
            }
        }

        Result result;
        result.pdf = join(roomPath, finalName);
        result.folder = roomPath;
        result.photoCount = int(photoSet.size());
        result.fileCount = int(fileSet.size());
        result.unmatchedCount = matched.unmatchedCount;
        result.hasAttachmentLinks = !links.isEmpty();
        return result;
    } catch (const FileSystemError& error) {
        added.rollBack();
        // A file of "첨부" read through the folder opened at the start: named by the folder's own path.
        const QString pinned = attachments ? attachments->pinnedPath() + QLatin1Char('/') : QString();
        if (attachments && error.shownFile().startsWith(pinned))
            throw error.about(attachments->pathOf(error.shownFile().mid(pinned.size())), error.attempt());
        throw;
    } catch (...) {
        added.rollBack();
        throw;
    }
}

int removeAbandonedTemporaries(const QString& exportFolder) {
    // Folders are opened without following links, so nothing outside the export tree is touched.
    int removed = 0;
    try {
        const DirHandle exports = DirHandle::open(exportFolder);
        if (exports.kind(rootFolderName) != DirHandle::Kind::directory)
            return 0;
        const DirHandle root = exports.child(rootFolderName);
        for (const QString& roomName : root.visibleNames()) {
            try {
                if (root.kind(roomName) != DirHandle::Kind::directory)
                    continue;
                const DirHandle room = root.child(roomName);
                const DirHandle guard = DirHandle::open(room.pinnedPath());
                guard.lock(true);
                removed += removeAbandonedIn(room);
            } catch (const FileSystemError&) {
                // An unreadable room folder keeps what it holds.
            }
        }
    } catch (const FileSystemError&) {
        return removed;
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
