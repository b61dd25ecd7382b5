#include "updater/UpdateFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <coroutine>
#include <memory>

namespace upd {

namespace {

// Qt emits a reply's signals from inside its own calls (abort() emits finished() and then goes on using the
// reply), so nothing of a transfer may be destroyed, and no caller may run on, inside those signals:
// refusals only queue the abort, the coroutine resumes on a later turn of the event loop, and the transfer
// is deleted later still.
struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Resumes the awaiting coroutine from the event loop once `reply` has finished, never inside the reply's
// finished() itself. The manager receives the queued call: it outlives every signal of its reply.
struct FinishedLater {
    QNetworkReply* reply;
    QObject* receiver;

    bool await_ready() const { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> awaiting) const {
        QObject::connect(
            reply, &QNetworkReply::finished, receiver, [awaiting] { awaiting.resume(); },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    void await_resume() const {}
};

} // namespace

QCoro::Task<std::optional<QByteArray>> fetch(QUrl url, FetchLimits limits) {
    // A manager of its own per call: no shared cookie jar, cache or connection state between fetches. It owns
    // the reply and the deadline.
    const std::unique_ptr<QNetworkAccessManager, LaterDeleter> manager(new QNetworkAccessManager);
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    QNetworkRequest request(url);
    // Qt follows redirects unless told otherwise; a redirect is refused without contacting its target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(static_cast<int>(limits.timeout.count()));

    QNetworkReply* reply = manager->get(request);
    if (limits.maxBytes > 0)
        reply->setReadBufferSize(limits.maxBytes + 1);
    auto body = std::make_shared<QByteArray>();
    auto refused = std::make_shared<bool>(false);
    const auto refuse = [reply, refused] {
        if (*refused)
            return;
        *refused = true;
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    if (limits.maxBytes > 0) {
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limits, refuse] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > limits.maxBytes)
                refuse();
        });
    }
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, limits, refused, refuse] {
        if (*refused)
            return;
        // Read only what may still fit, plus one byte to tell an over-long body.
        const qint64 room =
            limits.maxBytes > 0 ? limits.maxBytes + 1 - body->size() : reply->bytesAvailable();
        body->append(reply->read(std::max<qint64>(room, 0)));
        if (limits.maxBytes > 0 && body->size() > limits.maxBytes)
            refuse();
    });
    // The transfer time-out restarts with every byte; this one bounds the whole exchange.
    auto* deadline = new QTimer(manager.get());
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, refuse);
    deadline->start(limits.timeout);

    co_await FinishedLater{reply, manager.get()};
    deadline->stop();

    std::optional<QByteArray> out;
    if (!*refused && reply->error() == QNetworkReply::NoError &&
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 && reply->url() == url) {
        body->append(reply->readAll());
        if (limits.maxBytes <= 0 || body->size() <= limits.maxBytes)
            out = std::move(*body);
    }
    co_return out;
}

} // namespace upd
