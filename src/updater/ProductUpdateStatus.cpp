#include "updater/ProductUpdateStatus.h"

#include "platform/Text.h"
#include "updater/ProductLinks.h"
#include "updater/UpdateFetch.h"
#include "updater/Updater.h"

#include <QFileInfo>

#include <array>

namespace {

const QString updatesPathPiece = QStringLiteral("/updates/");
const QString htmlExtension = QStringLiteral("html");
const QString httpsScheme = QStringLiteral("https");

bool isBlankOrLineEnd(char32_t c) {
    return text::isBlank(c) || text::isLineEnd(c);
}

QString trimmedText(const QString& s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end) {
        const char32_t c = QStringView(s).mid(begin).toUcs4().value(0);
        if (!isBlankOrLineEnd(c))
            break;
        begin += QChar::requiresSurrogates(c) ? 2 : 1;
    }
    while (end > begin) {
        char32_t c = s[end - 1].unicode();
        qsizetype width = 1;
        if (s[end - 1].isLowSurrogate() && end - 2 >= begin && s[end - 2].isHighSurrogate()) {
            c = QChar::surrogateToUcs4(s[end - 2], s[end - 1]);
            width = 2;
        }
        if (!isBlankOrLineEnd(c))
            break;
        end -= width;
    }
    return s.mid(begin, end - begin);
}

// ---- The block scanner ----
// The same matches as `(?is)<(h[1-6]|p|li|blockquote)\b[^>]*>(.*?)</\1>` found one after another, in one
// pass: the next ">" and the next closing tag of each name are found with pointers that only move forward.

constexpr std::array<const char*, 9> blockNames{"h1", "h2", "h3", "h4", "h5", "h6", "p", "li", "blockquote"};

bool foldedEquals(QChar c, char ascii) {
    return c.toCaseFolded() == QLatin1Char(ascii);
}

// The length of the block name that starts at `pos`, and its index; -1 when none.
std::pair<int, qsizetype> blockNameAt(QStringView s, qsizetype pos) {
    for (int index = 0; index < int(blockNames.size()); ++index) {
        const char* name = blockNames[index];
        qsizetype length = qsizetype(std::strlen(name));
        if (pos + length > s.size())
            continue;
        bool same = true;
        for (qsizetype i = 0; i < length && same; ++i)
            same = foldedEquals(s[pos + i], name[i]);
        if (same)
            return {index, length};
    }
    return {-1, 0};
}

bool isWordCharacter(char32_t c) {
    if (c == 0x200C || c == 0x200D)
        return true;
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Punctuation_Connector:
        return true;
    default:
        return false;
    }
}

char32_t codePointAt(QStringView s, qsizetype pos) {
    const QChar c = s[pos];
    if (c.isHighSurrogate() && pos + 1 < s.size() && s[pos + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, s[pos + 1]);
    return c.unicode();
}

// Where "</name>" next occurs at or after a position; the search position only moves forward.
struct ClosingTags {
    QStringView s;
    const char* name;
    qsizetype scanned = 0; // everything before this has been looked at
    qsizetype found = -1;  // the occurrence found at or after the last query, or -1
    bool exhausted = false;

    qsizetype from(qsizetype pos) {
        if (found >= pos)
            return found;
        if (exhausted)
            return -1;
        const qsizetype length = qsizetype(std::strlen(name));
        for (qsizetype i = std::max(pos, scanned); i + length + 3 <= s.size(); ++i) {
            if (s[i] != QLatin1Char('<') || s[i + 1] != QLatin1Char('/'))
                continue;
            bool same = true;
            for (qsizetype k = 0; k < length && same; ++k)
                same = foldedEquals(s[i + 2 + k], name[k]);
            if (same && s[i + 2 + length] == QLatin1Char('>')) {
                scanned = i + 1;
                found = i;
                return i;
            }
        }
        exhausted = true;
        found = -1;
        return -1;
    }
};

} // namespace

ProductUpdateStatus::ProductUpdateStatus(NotesSource source, QObject* parent)
    : QObject(parent), notesSource(std::move(source)) {}

ProductUpdateStatus::~ProductUpdateStatus() {
    for (const auto& connection : subscriptions)
        QObject::disconnect(connection);
}

ProductUpdateStatus& ProductUpdateStatus::shared() {
    static ProductUpdateStatus* status = new ProductUpdateStatus;
    return *status;
}

ProductUpdateStatus::NotesSource ProductUpdateStatus::standardNotesSource() {
    return {{ProductLinks::releaseNotesHost()}, std::chrono::milliseconds(8000)};
}

bool ProductUpdateStatus::isChecking() const {
    return inlineCheck || (sessionActive && !found_);
}

bool ProductUpdateStatus::needsInitialCheck() const {
    return !checkedAt && !isChecking();
}

QString ProductUpdateStatus::title() const {
    if (failed)
        return errorTitle;
    if (!checkedAt)
        return neverCheckedTitle;
    return upToDateTitle;
}

QString ProductUpdateStatus::symbol() const {
    if (failed)
        return errorSymbol;
    if (!checkedAt)
        return neverCheckedSymbol;
    return upToDateSymbol;
}

void ProductUpdateStatus::observe(upd::Updater& updater) {
    observed = &updater;
    for (const auto& connection : subscriptions)
        QObject::disconnect(connection);
    subscriptions.clear();
    subscriptions.append(connect(&updater, &upd::Updater::didFindValidUpdate, this,
                                 [this](const upd::FeedItem& item) { found(item); }));
    subscriptions.append(connect(&updater, &upd::Updater::didNotFindUpdate, this, [this] {
        if (found_) {
            found_.reset();
            emit changed();
        }
        finish(false);
    }));
    subscriptions.append(connect(&updater, &upd::Updater::sessionInProgressChanged, this,
                                 &ProductUpdateStatus::setSessionActive));
    // The flag's current value, as an observation with the initial value delivers it.
    setSessionActive(updater.sessionInProgress());
}

void ProductUpdateStatus::setSessionActive(bool active) {
    if (sessionActive != active) {
        sessionActive = active;
        emit changed();
    }
    // A quiet check that ends with neither notification has failed.
    if (!active && inlineCheck)
        finish(true);
}

void ProductUpdateStatus::check() {
    upd::Updater* updater = observed.data();
    if (!updater)
        return;
    if (updater->sessionInProgress() || !updater->canCheckForUpdates())
        return;
    inlineCheck = true;
    failed = false;
    emit changed();
    updater->checkForUpdateInformation();
}

void ProductUpdateStatus::finish(bool error) {
    checkedAt = QDateTime::currentDateTimeUtc();
    inlineCheck = false;
    failed = error;
    emit changed();
}

void ProductUpdateStatus::found(const upd::FeedItem& item) {
    std::optional<QString> notes;
    if (item.itemDescription)
        notes = notesText(*item.itemDescription);
    std::optional<QUrl> url;
    for (const auto& candidate : {item.releaseNotesURL, item.fullReleaseNotesURL, item.infoURL}) {
        if (candidate && candidate->scheme().toLower() == httpsScheme) {
            url = candidate;
            break;
        }
    }
    found_ = Release{item.displayVersionString, notes, url};
    emit changed();
    finish(false);
    if (!notes && url)
        loadNotes(item.displayVersionString, *url);
}

QCoro::Task<void> ProductUpdateStatus::loadNotes(QString version, QUrl url) {
    QPointer<ProductUpdateStatus> self(this);
    const NotesSource source = notesSource;
    const std::optional<QString> notes = co_await hostedNotes(url, source);
    // Dropped when a newer release arrived meanwhile.
    if (!notes || !self || !self->found_ || self->found_->version != version || self->found_->url != url)
        co_return;
    self->found_ = Release{version, notes, url};
    emit self->changed();
}

std::optional<QString> ProductUpdateStatus::notesText(const QString& html) {
    static const QRegularExpression breakTag = text::icuRegex(
        QStringLiteral("<\\s*(?:br|/p|/li|/h[1-6])\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag = text::icuRegex(QStringLiteral("<[^>]+>"));
    QString out = html;
    out.replace(breakTag, QStringLiteral("\n"));
    out.replace(tag, QString());
    out.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    out.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    out = trimmedText(out);
    if (out.isEmpty())
        return std::nullopt;
    return text::leftGraphemes(out, maxNotesCharacters);
}

QString ProductUpdateStatus::firstBlocks(QStringView html) {
    std::array<ClosingTags, blockNames.size()> closing;
    for (std::size_t i = 0; i < blockNames.size(); ++i)
        closing[i] = ClosingTags{html, blockNames[i]};
    QStringList pieces;
    qsizetype nextGreater = -1; // the first ">" at or after the last query
    qsizetype pos = 0;
    while (pos < html.size() && pieces.size() < maxNotesBlocks) {
        if (html[pos] != QLatin1Char('<')) {
            ++pos;
            continue;
        }
        const auto [index, length] = blockNameAt(html, pos + 1);
        const qsizetype afterName = pos + 1 + length;
        if (index < 0 || afterName >= html.size() || isWordCharacter(codePointAt(html, afterName))) {
            ++pos;
            continue;
        }
        if (nextGreater < afterName) {
            nextGreater = html.indexOf(QLatin1Char('>'), afterName);
            if (nextGreater < 0)
                break; // no tag can be completed from here on
        }
        const qsizetype contentStart = nextGreater + 1;
        const qsizetype end = closing[index].from(contentStart);
        if (end < 0) {
            ++pos;
            continue;
        }
        pieces.append(html.mid(contentStart, end - contentStart).toString());
        pos = end + 3 + length;
    }
    return pieces.join(QStringLiteral("\n\n"));
}

bool ProductUpdateStatus::notesPageAllowed(const QUrl& url, const QStringList& allowedHosts) {
    if (!url.isValid() || url.scheme() != httpsScheme || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    QString authority = url.host();
    if (url.port() != -1 && url.port() != 443)
        authority += QLatin1Char(':') + QString::number(url.port());
    if (!allowedHosts.contains(authority))
        return false;
    const QString path = url.path();
    if (!path.contains(updatesPathPiece))
        return false;
    return QFileInfo(path).suffix() == htmlExtension;
}

QCoro::Task<std::optional<QString>> ProductUpdateStatus::hostedNotes(QUrl url, NotesSource source) {
    if (!notesPageAllowed(url, source.allowedHosts))
        co_return std::nullopt;
    const std::optional<QByteArray> body = co_await upd::fetch(url, {source.timeout, maxNotesBytes});
    if (!body)
        co_return std::nullopt;
    const std::optional<QString> page = text::decodeUtf8(*body);
    if (!page)
        co_return std::nullopt;
    co_return notesText(firstBlocks(*page));
}
