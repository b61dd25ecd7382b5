#include "platform/IniForm.h"

#include <QDataStream>
#include <QIODevice>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringEncoder>

namespace iniForm {

namespace {

constexpr char upperHex[] = "0123456789ABCDEF";
constexpr char lowerHex[] = "0123456789abcdef";

bool isHexDigit(char16_t ch) {
    return (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F');
}

// A key or section name: letters, digits, '_', '-' and '.' as they are, '/' as '\', any other UTF-16 unit
// as "%XX" or "%UXXXX".
void appendKey(QStringView key, QByteArray& out) {
    for (const QChar c : key) {
        const char16_t ch = c.unicode();
        if (ch == u'/') {
            out += '\\';
        } else if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
                   ch == u'_' || ch == u'-' || ch == u'.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += upperHex[ch >> 4];
            out += upperHex[ch & 15];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += upperHex[(ch >> shift) & 15];
        }
    }
}

// The escapes with a letter of their own; 0 for none.
char namedEscape(char16_t ch) {
    switch (ch) {
    case u'\0':
        return '0';
    case u'\a':
        return 'a';
    case u'\b':
        return 'b';
    case u'\f':
        return 'f';
    case u'\n':
        return 'n';
    case u'\r':
        return 'r';
    case u'\t':
        return 't';
    case u'\v':
        return 'v';
    case u'"':
        return '"';
    case u'\\':
        return '\\';
    default:
        return 0;
    }
}

// A text value. A character after "\0" or a "\x" code that would read as part of the code is written as a
// code too; control characters are codes; the rest is UTF-8, except in the data forms ("@ByteArray(" and the
// streamed ones), which hold one byte a character and write those past ASCII as codes. The value goes in
// quotes when it holds ';', ',' or '=', or begins or ends with a space.
void appendText(QStringView text, QByteArray& out) {
    const bool asUtf8 = !text.startsWith(QLatin1String("@ByteArray(")) &&
                        !text.startsWith(QLatin1String("@Variant(")) &&
                        !text.startsWith(QLatin1String("@DateTime("));
    // One encoder for the whole value, as a surrogate pair split by an escape is joined across it.
    QStringEncoder utf8(QStringEncoder::Utf8);
    const qsizetype start = out.size();
    bool quoted = false;
    bool afterCode = false;
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        if (ch == u';' || ch == u',' || ch == u'=')
            quoted = true;
        const bool continuesCode = afterCode && isHexDigit(ch);
        const bool escaped =
            continuesCode || ch == u'"' || ch == u'\\' || ch <= 0x1F || (ch >= 0x7F && !asUtf8);
        if (!escaped) {
            afterCode = false;
            continue;
        }
        out += QByteArray(utf8(text.sliced(plainFrom, i - plainFrom)));
        plainFrom = i + 1;
        if (continuesCode) {
            out += "\\x" + QByteArray::number(uint(ch), 16);
            continue;
        }
        afterCode = false;
        if (const char letter = namedEscape(ch)) {
            out += '\\';
            out += letter;
            afterCode = ch == u'\0';
        } else {
            out += "\\x" + QByteArray::number(uint(ch), 16);
            afterCode = true;
        }
    }
    out += QByteArray(utf8(text.sliced(plainFrom)));
    if (quoted || (start < out.size() && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

// `head`, the bytes and ")": a data form, written as `appendText` writes it, without making it text first.
void appendData(const char* head, QByteArrayView bytes, QByteArray& out) {
    bool quoted = false;
    for (const char c : bytes) {
        if (c == ';' || c == ',' || c == '=') {
            quoted = true;
            break;
        }
    }
    const qsizetype headSize = qsizetype(qstrlen(head));
    const qsizetype start = out.size();
    // At most four bytes a byte ("\xhh"), the head, ')' and the quotes.
    out.resize(start + headSize + 4 * bytes.size() + 3);
    char* to = out.data() + start;
    if (quoted)
        *to++ = '"';
    to = std::copy(head, head + headSize, to);
    bool afterCode = false;
    for (const char c : bytes) {
        const auto byte = uchar(c);
        if (afterCode && isHexDigit(byte)) {
            *to++ = '\\';
            *to++ = 'x';
            *to++ = lowerHex[byte >> 4];
            *to++ = lowerHex[byte & 15];
            continue;
        }
        afterCode = false;
        if (const char letter = namedEscape(byte)) {
            *to++ = '\\';
            *to++ = letter;
            afterCode = byte == 0;
        } else if (byte <= 0x1F || byte >= 0x7F) {
            *to++ = '\\';
            *to++ = 'x';
            if (byte >= 0x10)
                *to++ = lowerHex[byte >> 4];
            *to++ = lowerHex[byte & 15];
            afterCode = true;
        } else {
            *to++ = c;
        }
    }
    *to++ = ')';
    if (quoted)
        *to++ = '"';
    out.truncate(to - out.constData());
}

// One value as QSettings writes a single value: text as it is (a leading '@' doubled, a NUL in it making it
// "@String(…)"), numbers and booleans as text, data as "@ByteArray(…)", the geometry types by their
// numbers, nothing as "@Invalid()", and any other type streamed ("@DateTime(…)" or "@Variant(…)").
void appendValue(const QVariant& value, QByteArray& out) {
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        out += "@Invalid()";
        return;
    case QMetaType::QByteArray:
        appendData("@ByteArray(", value.toByteArray(), out);
        return;
#if QT_CONFIG(shortcut)
    case QMetaType::QKeySequence:
#endif
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        QString text = value.toString();
        if (text.contains(QChar::Null))
            text = QStringLiteral("@String(") + text + QLatin1Char(')');
        else if (text.startsWith(QLatin1Char('@')))
            text.prepend(QLatin1Char('@'));
        appendText(text, out);
        return;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        appendText(QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height()), out);
        return;
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        appendText(QString::asprintf("@Size(%d %d)", s.width(), s.height()), out);
        return;
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        appendText(QString::asprintf("@Point(%d %d)", p.x(), p.y()), out);
        return;
    }
    default:
        break;
    }
    const bool dateTime = value.userType() == QMetaType::QDateTime;
    QByteArray streamed;
    {
        QDataStream stream(&streamed, QIODevice::WriteOnly);
        stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
        stream << value;
    }
    appendData(dateTime ? "@DateTime(" : "@Variant(", streamed, out);
}

// What follows "key=": a string list, or a list of other than one item, as its items joined by ", " (none as
// "@Invalid()"); anything else as one value.
void appendLineValue(const QVariant& value, QByteArray& out) {
    const int type = value.metaType().id();
    if (type != QMetaType::QStringList && type != QMetaType::QVariantList) {
        appendValue(value, out);
        return;
    }
    const QVariantList items = value.toList();
    if (type == QMetaType::QVariantList && items.size() == 1) {
        appendValue(value, out);
        return;
    }
    if (items.isEmpty()) {
        out += "@Invalid()";
        return;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i != 0)
            out += ", ";
        appendValue(items[i], out);
    }
}

using Entry = QMap<QString, QVariant>::const_iterator;

void appendSection(const QString& name, const QList<Entry>& entries, qsizetype nameEnd, QByteArray& out) {
    if (!out.isEmpty())
        out += '\n';
    if (name.isEmpty()) {
        out += "[General]";
    } else {
        QByteArray escaped;
        appendKey(name, escaped);
        if (escaped.compare("general", Qt::CaseInsensitive) == 0)
            out += "[%General]";
        else
            out += '[' + escaped + ']';
    }
    out += '\n';
    for (const Entry& entry : entries) {
        appendKey(QStringView(entry.key()).sliced(nameEnd), out);
        out += '=';
        appendLineValue(entry.value(), out);
        out += '\n';
    }
}

} // namespace

QByteArray file(const QMap<QString, QVariant>& values) {
    // Sections in the order of their names, the unnamed one ([General]) first; each keeps its keys in the
    // order of the map, which within one section is the order of what follows the section's name.
    QList<Entry> general;
    QMap<QString, QList<Entry>> sections;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        if (slash < 0)
            general.append(it);
        else
            sections[it.key().left(slash)].append(it);
    }
    QByteArray out;
    if (!general.isEmpty())
        appendSection(QString(), general, 0, out);
    for (auto it = sections.cbegin(); it != sections.cend(); ++it)
        appendSection(it.key(), it.value(), it.key().size() + 1, out);
    return out;
}

QString normalizedKey(const QString& key) {
    QString out;
    out.reserve(key.size());
    for (const QStringView part : QStringView(key).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!out.isEmpty())
            out += QLatin1Char('/');
        out += part;
    }
    return out;
}

} // namespace iniForm
