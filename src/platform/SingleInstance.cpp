#include "platform/SingleInstance.h"

#include "platform/Fsx.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// What a later start sends, and what the running one answers once it came to the front.
const QByteArray request = "front\n";
const QByteArray answer = "ok\n";
// How long the running start gives a connected peer to ask, and a later start waits for each answer.
constexpr int requestWaitMilliseconds = 3000;
constexpr int answerWaitMilliseconds = 3000;
// Between two tries while the running start does not listen yet.
constexpr unsigned long retryMilliseconds = 50;

// The folder `path`, made 0700 when missing; usable only when it is a real folder (no link) of this user's
// that nobody else may enter or change.
bool isPrivateFolder(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // One of this user's own, made looser by hand: tightened again.
    if ((st.st_mode & 077) != 0 && ::chmod(p.constData(), 0700) != 0)
        return false;
    return true;
}

// The user id at the other end of a connected local socket, or -1.
long peerUser(qintptr socket) {
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(socket), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return -1;
    return long(credentials.uid);
}

} // namespace

SingleInstance::SingleInstance(const QString& settingsFile, QObject* parent) : QObject(parent) {
    const QString key = fsx::resolveExisting(QFileInfo(settingsFile).absoluteFilePath());
    name = QCryptographicHash::hash(QFile::encodeName(key), QCryptographicHash::Sha256).toHex().left(16);

    QStringList candidates;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime))
        candidates << QDir::cleanPath(runtime) + QStringLiteral("/quillary");
    candidates << QDir::tempPath() + QStringLiteral("/quillary-") + QString::number(::geteuid());
    for (const QString& candidate : candidates) {
        // The socket's path must fit an address of a local socket.
        privateFolder = candidate;
        if (QFile::encodeName(socketPath()).size() < qsizetype(sizeof(sockaddr_un::sun_path)) &&
            isPrivateFolder(candidate))
            return;
    }
    privateFolder.clear();
}

SingleInstance::~SingleInstance() {
    delete server;
    if (lock >= 0)
        ::close(lock);
}

QString SingleInstance::socketPath() const {
    return privateFolder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".socket");
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds patience) {
    if (privateFolder.isEmpty())
        return Claim::first;
    const QDeadlineTimer deadline(patience);
    while (true) {
        if (takeLock()) {
            listen();
            return Claim::first;
        }
        if (lock < 0)
            return Claim::first; // no lock file can be had in the private folder: unguarded
        if (askToFront(deadline))
            return Claim::handedOver;
        if (deadline.hasExpired())
            return Claim::unanswered;
        QThread::msleep(retryMilliseconds);
    }
}

bool SingleInstance::takeLock() {
    if (lock < 0) {
        const QString path =
            privateFolder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".lock");
        // Not inherited by what the application starts (a file manager, a viewer): a child that outlives it
        // would hold the lock and turn every later start away.
        lock = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock < 0)
            return false;
    }
    while (::flock(lock, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

void SingleInstance::listen() {
    server = new QLocalServer;
    // A socket left by a start that was killed: the lock says no one listens there any more.
    QLocalServer::removeServer(socketPath());
    if (!server->listen(socketPath()))
        return; // later starts find no one to ask, and say so, rather than open a second window
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::answerPending);
}

void SingleInstance::answerPending() {
    while (QLocalSocket* peer = server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        if (peerUser(peer->socketDescriptor()) != long(::geteuid())) {
            peer->abort();
            peer->deleteLater();
            continue;
        }
        // A peer that asks nothing is let go.
        QTimer::singleShot(requestWaitMilliseconds, peer, [peer] { peer->abort(); });
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            if (!peer->canReadLine()) {
                if (peer->bytesAvailable() > request.size())
                    peer->abort();
                return;
            }
            if (peer->readLine(request.size() + 1) == request) {
                emit activationRequested();
                peer->write(answer);
                peer->flush();
            }
            peer->disconnectFromServer();
        });
    }
}

bool SingleInstance::askToFront(const QDeadlineTimer& deadline) const {
    // Each wait is bounded by the patience left, and lasts a little in any case.
    const auto wait = [&deadline] {
        if (deadline.isForever())
            return answerWaitMilliseconds;
        return int(std::clamp<qint64>(deadline.remainingTime(), retryMilliseconds, answerWaitMilliseconds));
    };
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(wait()) || peerUser(socket.socketDescriptor()) != long(::geteuid()))
        return false;
    socket.write(request);
    if (!socket.waitForBytesWritten(wait()))
        return false;
    const QDeadlineTimer answered(wait());
    while (!socket.canReadLine()) {
        if (answered.hasExpired() || !socket.waitForReadyRead(int(answered.remainingTime())))
            return false;
    }
    return socket.readLine(answer.size() + 1) == answer;
}
