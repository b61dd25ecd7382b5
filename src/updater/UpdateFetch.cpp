#include "updater/UpdateFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace upd {

QCoro::Task<std::optional<QByteArray>> fetch(QUrl url, FetchLimits limits) {
    // A manager of its own per call: no shared cookie jar, cache or connection state between fetches.
    auto manager = std::make_unique<QNetworkAccessManager>();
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
    QPointer<QNetworkReply> guard(reply);
    const auto refuse = [guard, refused] {
        *refused = true;
        if (guard)
            guard->abort();
    };
    if (limits.maxBytes > 0) {
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limits, refuse] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > limits.maxBytes)
                refuse();
        });
    }
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, limits, refuse] {
        // Read only what may still fit, plus one byte to tell an over-long body.
        const qint64 room =
            limits.maxBytes > 0 ? limits.maxBytes + 1 - body->size() : reply->bytesAvailable();
        body->append(reply->read(std::max<qint64>(room, 0)));
        if (limits.maxBytes > 0 && body->size() > limits.maxBytes)
            refuse();
    });
    // The transfer time-out restarts with every byte; this one bounds the whole exchange.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, refuse);
    deadline.start(limits.timeout);

    co_await reply;
    deadline.stop();

    std::optional<QByteArray> out;
    if (!*refused && reply->error() == QNetworkReply::NoError &&
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 && reply->url() == url) {
        body->append(reply->readAll());
        if (limits.maxBytes <= 0 || body->size() <= limits.maxBytes)
            out = std::move(*body);
    }
    reply->deleteLater();
    co_return out;
}

} // namespace upd
