#pragma once

// A small HTTP(S) server inside the test process, on 127.0.0.1 with an ephemeral port. Each path answers
// with a scripted status, headers, body, delay or silence, and every request is logged with its headers.
// The TLS certificate is made at test time with the openssl command and trusted for this process only.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace testserver {

// For exchanges with the server that must succeed: a time limit, and how long a test waits for such an
// exchange to end, both far beyond any exchange however loaded the machine, so only a fault runs into them. A
// test that means to hit a limit sets a short one of its own.
inline constexpr std::chrono::minutes ampleLimit{10};
inline constexpr int ampleWaitMs = 120000;

struct Response {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Waits this long before answering.
    int delayMs = 0;
    // Never answers (the connection stays open).
    bool silent = false;
    // Leaves Content-Length out and keeps the connection open after the body, so only the size cap ends it.
    bool endless = false;
    // After the body, sends this piece again and again until the client hangs up: every `streamEveryMs`, or
    // as fast as the client takes it when 0. No length is announced. A stream stops by itself after 64 MiB.
    QByteArray stream;
    int streamEveryMs = 0;
};

struct Request {
    QByteArray method;
    QByteArray path;
    // Header names in lower case.
    QMap<QByteArray, QByteArray> headers;
};

// The certificate and key for 127.0.0.1, made once per process and trusted by default configurations.
struct Identity {
    QSslCertificate certificate;
    QSslKey key;

    static const Identity& shared() {
        static const Identity identity = make();
        return identity;
    }

private:
    static Identity make() {
        QTemporaryDir dir;
        const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
        const QString certPath = dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath,
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            throw std::runtime_error("openssl could not make the test certificate");
        QFile certFile(certPath);
        QFile keyFile(keyPath);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            throw std::runtime_error("the test certificate cannot be read");
        Identity out{QSslCertificate(certFile.readAll(), QSsl::Pem),
                     QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem)};
        QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
        trusted.addCaCertificate(out.certificate);
        QSslConfiguration::setDefaultConfiguration(trusted);
        return out;
    }
};

class ScriptedServer {
public:
    explicit ScriptedServer(bool tls = true) : secure(tls) {
        if (tls) {
            auto* ssl = new QSslServer;
            const Identity& identity = Identity::shared();
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(identity.certificate);
            config.setPrivateKey(identity.key);
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            ssl->setSslConfiguration(config);
            server.reset(ssl);
        } else {
            server = std::make_unique<QTcpServer>();
        }
        if (!server->listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("the test server cannot listen");
        QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, server.get(), [this] {
            while (QTcpSocket* socket = server->nextPendingConnection())
                accept(socket);
        });
    }

    ~ScriptedServer() {
        for (const auto& socket : sockets)
            if (socket)
                socket->abort();
    }

    void on(const QByteArray& path, Response response) { routes.insert(path, std::move(response)); }

    // "127.0.0.1:port": what the allow-list holds for this server.
    QString authority() const { return QStringLiteral("127.0.0.1:%1").arg(server->serverPort()); }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("%1://%2%3")
                        .arg(secure ? QStringLiteral("https") : QStringLiteral("http"), authority(), path));
    }

    const QList<Request>& requests() const { return log; }
    bool requested(const QByteArray& path) const {
        for (const Request& r : log)
            if (r.path == path)
                return true;
        return false;
    }

private:
    void accept(QTcpSocket* socket) {
        sockets.append(socket);
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            buffer->remove(0, end + 4);
            Request request;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
            }
            log.append(request);
            const Response response = routes.value(
                request.path, Response{404, QByteArrayLiteral("not found"), {}, 0, false, false});
            if (response.silent)
                return;
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(response.delayMs, socket, [guard, response] {
                if (guard)
                    answer(guard, response);
            });
        });
    }

    static void answer(QTcpSocket* socket, const Response& response) {
        const bool open = response.endless || !response.stream.isEmpty();
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Scripted\r\n";
        if (!open)
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        head += "Connection: close\r\n";
        for (const auto& [name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        head += "\r\n";
        socket->write(head + response.body);
        if (!response.stream.isEmpty())
            keepStreaming(socket, response);
        else if (!open)
            socket->disconnectFromHost();
    }

    static void keepStreaming(QTcpSocket* socket, const Response& response) {
        constexpr qint64 limit = qint64(64) << 20;
        auto sent = std::make_shared<qint64>(0);
        const auto more = [socket, piece = response.stream, sent] {
            if (socket->state() != QAbstractSocket::ConnectedState || *sent >= limit)
                return;
            socket->write(piece);
            *sent += piece.size();
        };
        if (response.streamEveryMs > 0) {
            auto* timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, more);
            timer->start(response.streamEveryMs);
            return;
        }
        // Keeps a little queued, so the pace is the client's.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, more] {
            if (socket->bytesToWrite() < 65536)
                more();
        });
        more();
    }

    bool secure;
    std::unique_ptr<QTcpServer> server;
    QHash<QByteArray, Response> routes;
    QList<Request> log;
    QList<QPointer<QTcpSocket>> sockets;
};

} // namespace testserver
