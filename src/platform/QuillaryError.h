#pragma once

#include <QByteArray>
#include <QException>
#include <QString>

// The common base of the errors a person is shown (TranscriptError, KakaoError, FileSystemError): the
// windows catch this one type and show `localizedDescription()`. Cancellation is no QuillaryError.
class QuillaryError : public QException {
public:
    QString localizedDescription() const { return description; }
    // The person's text in UTF-8, unless the error keeps a fuller account of its own for whoever debugs it.
    const char* what() const noexcept override { return utf8.constData(); }
    void raise() const override { throw *this; }
    QuillaryError* clone() const override { return new QuillaryError(*this); }

protected:
    explicit QuillaryError(QString description)
        : description(std::move(description)), utf8(this->description.toUtf8()) {}
    QuillaryError(QString description, QByteArray account)
        : description(std::move(description)), utf8(std::move(account)) {}

private:
    QString description;
    QByteArray utf8;
};
