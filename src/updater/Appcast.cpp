#include "updater/Appcast.h"

#include <QXmlStreamReader>

namespace upd::Appcast {

namespace {

// The updater's own elements live in this namespace; the prefix in the file may differ.
const QString updaterNamespace = QStringLiteral("https://quillary.invalid/xml-namespaces/appcast");

std::optional<QUrl> webURL(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// The version's dotted numbers; none when a part is not a plain number.
std::optional<QList<qulonglong>> components(const QString& version) {
    QList<qulonglong> out;
    const QStringList parts = version.trimmed().split(QLatin1Char('.'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 18)
            return std::nullopt;
        qulonglong value = 0;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
            value = value * 10 + (c.unicode() - '0');
        }
        out.append(value);
    }
    return out;
}

// The text of the element just started and of the elements inside it, as
// readElementText(IncludeChildElements) gives it but without its recursion; none when the elements nest
// deeper than `depth` levels in all.
std::optional<QString> elementText(QXmlStreamReader& xml, int depth) {
    QString out;
    for (int open = 1; open > 0 && !xml.atEnd();) {
        switch (xml.readNext()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            out += xml.text();
            break;
        case QXmlStreamReader::StartElement:
            if (++open + depth - 1 > maxDepth)
                return std::nullopt;
            break;
        case QXmlStreamReader::EndElement:
            --open;
            break;
        default:
            break;
        }
    }
    return out;
}

} // namespace

int compareVersions(const QString& a, const QString& b) {
    const auto left = components(a).value_or(QList<qulonglong>{});
    const auto right = components(b).value_or(QList<qulonglong>{});
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qulonglong x = i < left.size() ? left[i] : 0;
        const qulonglong y = i < right.size() ? right[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

std::optional<QList<FeedItem>> parse(const QByteArray& document) {
    QXmlStreamReader xml(document);
    QList<FeedItem> items;
    bool sawChannel = false;
    std::optional<FeedItem> item;
    int depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // Feeds are flat; a deeper document is refused before it costs anything.
            if (++depth > maxDepth)
                return std::nullopt;
            const auto name = xml.name();
            const bool ours = xml.namespaceUri() == updaterNamespace;
            if (name == QLatin1String("channel") && xml.namespaceUri().isEmpty()) {
                sawChannel = true;
            } else if (name == QLatin1String("item") && xml.namespaceUri().isEmpty()) {
                if (item)
                    return std::nullopt; // items do not nest
                item.emplace();
            } else if (item && !ours && xml.namespaceUri().isEmpty() &&
                       name == QLatin1String("description")) {
                item->itemDescription = elementText(xml, depth);
                if (!item->itemDescription)
                    return std::nullopt;
            } else if (item && xml.namespaceUri().isEmpty() && name == QLatin1String("link")) {
                item->infoURL = webURL(xml.readElementText());
            } else if (item && ours && name == QLatin1String("version")) {
                item->versionString = xml.readElementText().trimmed();
            } else if (item && ours && name == QLatin1String("shortVersionString")) {
                item->displayVersionString = xml.readElementText().trimmed();
            } else if (item && ours && name == QLatin1String("releaseNotesLink")) {
                item->releaseNotesURL = webURL(xml.readElementText());
            } else if (item && ours && name == QLatin1String("fullReleaseNotesLink")) {
                item->fullReleaseNotesURL = webURL(xml.readElementText());
            }
        } else if (xml.isEndElement() && item && xml.name() == QLatin1String("item") &&
                   xml.namespaceUri().isEmpty()) {
            // An item without a usable version cannot be ordered and is left out.
            if (components(item->versionString)) {
                if (item->displayVersionString.isEmpty())
                    item->displayVersionString = item->versionString;
                items.append(*item);
            }
            item.reset();
        }
        // Also the end of an element whose text was read above.
        if (xml.isEndElement())
            --depth;
    }
    if (xml.hasError() || !sawChannel)
        return std::nullopt;
    return items;
}

std::optional<FeedItem> newestUpdate(const QList<FeedItem>& items, const QString& currentVersion) {
    std::optional<FeedItem> best;
    for (const FeedItem& item : items) {
        if (compareVersions(item.versionString, currentVersion) <= 0)
            continue;
        if (!best || compareVersions(item.versionString, best->versionString) > 0)
            best = item;
    }
    return best;
}

} // namespace upd::Appcast
