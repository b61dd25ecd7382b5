/*
 * Turns Markdown text into a column of selectable rich-text labels. The text is first split into
 * classified lines, then each line's inline marks are rendered to HTML by InlineReader, and the
 * result is wrapped in a label that fits the kind of line. A clicked link does not open by itself:
 * the label reports it to activateLink, which checks the address and only then calls the callback
 * given to the constructor.
 */
#include "kit/settings/ProductSettingsReleaseNotes.h"

#include "kit/appearance/ProductInterfaceScale.h"
#include "platform/Text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString bulletMark = QStringLiteral("•");

bool isSpaceOrTab(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Strips only spaces and tabs, so other white space, such as a no-break space, stays part of the
// text.
QString trimSpacesAndTabs(const QString& s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isSpaceOrTab(s[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(s[end - 1]))
        --end;
    return s.mid(begin, end - begin);
}

bool isAsciiPunctuation(QChar c) {
    // Both tests are needed because Unicode files characters such as '+', '<', '`' and '~' under
    // symbols, not punctuation.
    return c.unicode() < 128 && (c.isPunct() || c.isSymbol());
}

bool isWordChar(QChar c) {
    return c.isLetterOrNumber();
}

// A small inline Markdown reader: every character is escaped, only its own tags are added.
class InlineReader {
public:
    explicit InlineReader(const QString& s) : s(s) {}

    // Renders the half-open range from..to and calls itself for link text and emphasised text.
    // Each branch moves i past what it consumed, and a construct that is not complete comes out as
    // plain characters. For "a **b** c" the run at 2 finds its closer at 5, render(4, 5) gives
    // "b", and reading goes on at 7, which yields "a <b>b</b> c".
    QString render(qsizetype from, qsizetype to) const {
        QString out;
        qsizetype i = from;
        while (i < to) {
            const QChar c = s[i];
            // Escapes are handled before the other marks, so an escaped mark cannot open anything.
            // A backslash before any other character, or at the end of the range, is kept as text.
            if (c == QLatin1Char('\\') && i + 1 < to && isAsciiPunctuation(s[i + 1])) {
                out += QString(s[i + 1]).toHtmlEscaped();
                i += 2;
                continue;
            }
            if (c == QLatin1Char('`')) {
                const qsizetype run = runLength(i, to, c);
                const qsizetype close = findRun(i + run, to, c, run);
                if (close >= 0) {
                    QString code = s.mid(i + run, close - i - run);
                    // One space on each side is dropped, which lets code begin or end with a
                    // backtick: "`` `a` ``" shows as `a` in its own backticks. Code made only of
                    // white space is left as it is.
                    if (code.size() >= 2 && code.startsWith(QLatin1Char(' ')) &&
                        code.endsWith(QLatin1Char(' ')) && !code.trimmed().isEmpty())
                        code = code.mid(1, code.size() - 2);
                    out += QStringLiteral("<code>") + code.toHtmlEscaped() + QStringLiteral("</code>");
                    i = close + run;
                } else {
                    // The whole unclosed run is written at once, so its tail is not tried again as
                    // a shorter opener.
                    out += QString(run, c);
                    i += run;
                }
                continue;
            }
            if (c == QLatin1Char('[')) {
                const auto link = linkAt(i, to);
                if (link) {
                    // Escaping also covers the double quote, so the address cannot end the href
                    // attribute early. The scheme is not looked at here; activateLink does that
                    // when the link is clicked.
                    out += QStringLiteral("<a href=\"") + link->url.toHtmlEscaped() + QStringLiteral("\">") +
                           render(link->textFrom, link->textTo) + QStringLiteral("</a>");
                    i = link->end;
                    continue;
                }
            }
            if (c == QLatin1Char('<')) {
                const qsizetype close = autolinkEnd(i, to);
                if (close >= 0) {
                    const QString url = s.mid(i + 1, close - i - 1);
                    out += QStringLiteral("<a href=\"") + url.toHtmlEscaped() + QStringLiteral("\">") +
                           url.toHtmlEscaped() + QStringLiteral("</a>");
                    i = close + 1;
                    continue;
                }
            }
            if (c == QLatin1Char('*') || c == QLatin1Char('_') || c == QLatin1Char('~')) {
                const qsizetype run = runLength(i, to, c);
                // Tildes count only as an exact pair. For '*' and '_' a run of two or more opens
                // bold with its first two characters, and a single one opens italic.
                const int want = c == QLatin1Char('~') ? 2 : (run >= 2 ? 2 : 1);
                if (run >= want && (c != QLatin1Char('~') || run == 2)) {
                    const qsizetype close = closingDelimiter(i, i + want, to, c, want);
                    if (close >= 0) {
                        const QString tag = c == QLatin1Char('~') ? QStringLiteral("s")
                                            : want == 2           ? QStringLiteral("b")
                                                                  : QStringLiteral("i");
                        out += QLatin1Char('<') + tag + QLatin1Char('>') + render(i + want, close) +
                               QStringLiteral("</") + tag + QLatin1Char('>');
                        i = close + want;
                        continue;
                    }
                }
                out += QString(run, c);
                i += run;
                continue;
            }
            out += QString(c).toHtmlEscaped();
            ++i;
        }
        return out;
    }

private:
    struct Link {
        // textFrom and textTo bound the link text without its brackets, and end is the index just
        // after the closing parenthesis.
        qsizetype textFrom, textTo, end;
        QString url;
    };

    qsizetype runLength(qsizetype i, qsizetype to, QChar c) const {
        qsizetype n = 0;
        while (i + n < to && s[i + n] == c)
            ++n;
        return n;
    }

    // The start of the next run of exactly `length` characters `c`.
    qsizetype findRun(qsizetype from, qsizetype to, QChar c, qsizetype length) const {
        // Runs of another length are skipped as a whole, so the single backtick in "`` a`b ``"
        // does not close the code opened by two.
        qsizetype i = from;
        while (i < to) {
            if (s[i] == c) {
                const qsizetype run = runLength(i, to, c);
                if (run == length)
                    return i;
                i += run;
            } else {
                ++i;
            }
        }
        return -1;
    }

    // A closing delimiter of `length` characters `c` for an opener at `open`; -1 when none.
    qsizetype closingDelimiter(qsizetype open, qsizetype contentFrom, qsizetype to, QChar c,
                               int length) const {
        // An opener followed by white space is plain text, so the star in "2 * 3" stays a star.
        if (contentFrom >= to || s[contentFrom].isSpace())
            return -1;
        // Underscores inside a word emphasise nothing.
        if (c == QLatin1Char('_') && open > 0 && isWordChar(s[open - 1]))
            return -1;
        // The search starts one character into the content, so emphasis is never empty: "****"
        // finds no closer and is written as four stars.
        for (qsizetype i = contentFrom + 1; i + length <= to; ++i) {
            if (s[i] == QLatin1Char('`')) {
                const qsizetype run = runLength(i, to, s[i]);
                const qsizetype close = findRun(i + run, to, s[i], run);
                if (close >= 0)
                    i = close + run - 1;
                continue;
            }
            bool match = true;
            for (int k = 0; k < length && match; ++k)
                match = s[i + k] == c;
            // A mark that follows white space cannot close, the mirror of the rule for openers.
            if (!match || s[i - 1].isSpace())
                continue;
            if (c == QLatin1Char('_') && i + length < to && isWordChar(s[i + length]))
                continue;
            // A longer run closes only the emphasis of its own length.
            if (i + length < to && s[i + length] == c && length == 1)
                continue;
            return i;
        }
        return -1;
    }

    // Finds the bracket that matches the one at open, then needs "(" directly after it, an address
    // without white space, and ")". Anything else gives no link, and the caller writes "[" as
    // text. Nested brackets are counted, so "[a [b] c](u)" has the text "a [b] c".
    std::optional<Link> linkAt(qsizetype open, qsizetype to) const {
        int depth = 0;
        qsizetype close = -1;
        for (qsizetype i = open; i < to; ++i) {
            if (s[i] == QLatin1Char('\\')) {
                // Steps over the escaped character as well, so "\]" does not end the link text.
                ++i;
                continue;
            }
            if (s[i] == QLatin1Char('['))
                ++depth;
            else if (s[i] == QLatin1Char(']') && --depth == 0) {
                close = i;
                break;
            }
        }
        if (close < 0 || close + 1 >= to || s[close + 1] != QLatin1Char('('))
            return std::nullopt;
        qsizetype i = close + 2;
        while (i < to && isSpaceOrTab(s[i]))
            ++i;
        const qsizetype urlFrom = i;
        int parens = 0;
        // Parentheses are counted so that balanced ones stay in the address: "[a](x_(y))" gives
        // "x_(y)", because the first ")" only closes the inner pair.
        while (i < to && !s[i].isSpace() && !(s[i] == QLatin1Char(')') && parens == 0)) {
            if (s[i] == QLatin1Char('('))
                ++parens;
            else if (s[i] == QLatin1Char(')'))
                --parens;
            ++i;
        }
        const QString url = s.mid(urlFrom, i - urlFrom);
        while (i < to && isSpaceOrTab(s[i]))
            ++i;
        // Only spaces and tabs may stand between address and ")", so a form with a quoted title
        // after the address is not taken as a link.
        if (i >= to || s[i] != QLatin1Char(')'))
            return std::nullopt;
        return Link{open + 1, close, i + 1, url};
    }

    // The end of an autolink "<scheme:…>" starting at `open`; -1 when there is none.
    qsizetype autolinkEnd(qsizetype open, qsizetype to) const {
        qsizetype i = open + 1;
        qsizetype schemeLength = 0;
        while (i < to && s[i].unicode() < 128 &&
               (s[i].isLetter() ||
                (schemeLength > 0 && (s[i].isDigit() || s[i] == QLatin1Char('+') ||
                                      s[i] == QLatin1Char('.') || s[i] == QLatin1Char('-'))))) {
            ++i;
            ++schemeLength;
        }
        // A scheme starts with a letter, has 2 to 32 characters and ends at a colon. "<b>" fails
        // here, so its "<" is escaped and shown like other text.
        if (schemeLength < 2 || schemeLength > 32 || i >= to || s[i] != QLatin1Char(':'))
            return -1;
        for (++i; i < to; ++i) {
            if (s[i] == QLatin1Char('>'))
                return i;
            if (s[i].isSpace() || s[i] == QLatin1Char('<'))
                return -1;
        }
        return -1;
    }

    // Only a reference is kept, so the string must outlive the reader; inlineHtml uses its reader
    // within a single call.
    const QString& s;
};

// Rich text fixes the colour of its links when it is set, so the line is set again whenever the palette
// changes.
class NotesLineLabel : public QLabel {
public:
    NotesLineLabel(QString html, QWidget* parent) : QLabel(parent), html(std::move(html)) {
        setTextFormat(Qt::RichText);
        // The parameter of the same name has been moved from by now, hence the explicit member.
        setText(this->html);
    }

protected:
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange) {
            // The same text again would be ignored.
            clear();
            setText(html);
        }
    }

private:
    QString html;
};

QLabel* lineLabel(const QString& text, TextStyle style, std::optional<QFont::Weight> weight,
                  QWidget* parent) {
    // The pre-wrap span keeps runs of spaces that rich text would otherwise collapse into one.
    auto* label =
        new NotesLineLabel(QStringLiteral("<span style=\"white-space: pre-wrap\">") +
                               ProductSettingsReleaseNotes::inlineHtml(text) + QStringLiteral("</span>"),
                           parent);
    label->setWordWrap(true);
    // With this off, a click is reported through linkActivated instead of being opened by Qt, so
    // the check in activateLink is not bypassed.
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                   Qt::LinksAccessibleByKeyboard);
    label->setAccessibleName(text);
    productFont::apply(label, style, weight);
    return label;
}

} // namespace

QList<ProductSettingsReleaseNotes::Line> ProductSettingsReleaseNotes::lines(const QString& markdown) {
    QList<Line> out;
    for (const QStringView piece : text::splitLines(markdown)) {
        const QString line = trimSpacesAndTabs(piece.toString());
        // This test must come before the general '#' test, which would otherwise keep "# Title" as
        // a heading.
        if (line.isEmpty() || line.startsWith(QStringLiteral("# ")))
            continue;
        if (line.startsWith(QLatin1Char('#'))) {
            qsizetype marks = 0;
            while (marks < line.size() && line[marks] == QLatin1Char('#'))
                ++marks;
            // No space is required after the marks: "## New" and "##New" both become a heading
            // with the text "New".
            out.append({LineKind::heading, trimSpacesAndTabs(line.mid(marks))});
        } else if (line.startsWith(QStringLiteral("- ")) || line.startsWith(QStringLiteral("* "))) {
            // The line is already trimmed, so something follows the marker here; a lone "-" has
            // lost its space and is kept as a plain line.
            out.append({LineKind::bullet, line.mid(2)});
        } else {
            out.append({LineKind::plain, line});
        }
    }
    return out;
}

QString ProductSettingsReleaseNotes::inlineHtml(const QString& line) {
    const InlineReader reader(line);
    return reader.render(0, line.size());
}

bool ProductSettingsReleaseNotes::opensLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QStringLiteral("https") || scheme == QStringLiteral("http"));
}

ProductSettingsReleaseNotes::ProductSettingsReleaseNotes(const QString& markdown, OpenLink open,
                                                         QWidget* parent)
    : QWidget(parent), open(std::move(open)) {
    setObjectName(QStringLiteral("release-notes"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // One label per line is added to labels, in order; the bullet marks are separate labels and
    // are not in that list.
    for (const Line& line : lines(markdown)) {
        QLabel* label = nullptr;
        switch (line.kind) {
        case LineKind::heading: {
            label = lineLabel(line.text, TextStyle::headline, QFont::DemiBold, this);
            // The heading sits in a widget of its own so that its extra space above can scale
            // without changing the spacing of the whole column.
            auto* padded = new QWidget(this);
            auto* box = new QVBoxLayout(padded);
            box->setContentsMargins(0, 0, 0, 0);
            box->addWidget(label);
            onInterfaceScale(padded, [padded, box] { box->setContentsMargins(0, S(padded, 4), 0, 0); });
            column->addWidget(padded);
            break;
        }
        case LineKind::bullet: {
            auto* row = new QWidget(this);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* mark = makeLabel(bulletMark, TextStyle::body, std::nullopt, false, false, row);
            layout->addWidget(mark, 0, Qt::AlignTop);
            label = lineLabel(line.text, TextStyle::body, std::nullopt, row);
            // The text takes all the width left beside the mark, so wrapped lines stay indented
            // under the text.
            layout->addWidget(label, 1);
            onInterfaceScale(row, [row, layout] { layout->setSpacing(S(row, 6)); });
            column->addWidget(row);
            break;
        }
        case LineKind::plain:
            label = lineLabel(line.text, TextStyle::body, std::nullopt, this);
            column->addWidget(label);
            break;
        }
        connect(label, &QLabel::linkActivated, this, &ProductSettingsReleaseNotes::activateLink);
        labels.append(label);
    }
    onInterfaceScale(this, [this, column] { column->setSpacing(S(this, 6)); });
}

void ProductSettingsReleaseNotes::activateLink(const QString& href) {
    // Strict parsing makes a malformed address invalid, and opensLink then refuses it. An empty
    // callback makes the click do nothing.
    const QUrl url(href, QUrl::StrictMode);
    if (opensLink(url) && open)
        open(url);
}
