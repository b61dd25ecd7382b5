/*
 * Builds the pane that shows the update state and lets the user check for or install an update.
 * The constructor lays out the parts that stay, the version section and the footer link, and
 * `rebuild` puts the changing parts above them: a status section and, when a release has something
 * to show, its notes. A change of the update status or of the automatic switch runs `rebuild`
 * again, so the rows hold no state of their own. `status`, `detail` and `button` point into the
 * current status row and are set afresh with it. Showing the pane may start a first check, whose
 * outcome comes back through the same signal.
 */
#include "kit/settings/ProductUpdatePane.h"

#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/OutsideText.h"
#include "kit/controls/ProductCommands.h"
#include "kit/controls/ProductControls.h"
#include "kit/settings/ProductSettings.h"
#include "kit/settings/ProductSettingsGroup.h"
#include "kit/settings/ProductSettingsReleaseNotes.h"
#include "updater/ProductLinks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString infoSymbol = QStringLiteral("info.circle.fill");
const QColor orange(0xFF, 0x95, 0x00);
const QColor green(0x34, 0xC7, 0x59);

// A small indicator that spins without a known fraction.
class SpinningIndicator : public QWidget {
public:
    explicit SpinningIndicator(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("update-progress"));
        setAccessibleName(ProductUpdatePane::checkingTitle);
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            // Twelve steps of 30 degrees at 80 ms each make a turn in 960 ms. The modulo takes 330
            // back to 0, so the angle never grows without bound.
            angle = (angle + 30) % 360;
            update();
        });
        timer->start(80);
    }
    QSize sizeHint() const override { return {S(this, 16), S(this, 16)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The arc's box is 3 less than the shorter side, which leaves 1.5 on each edge for the
        // half of the 2-wide pen that falls outside the arc. A 16 by 16 widget gets a box of 13
        // starting at 1.5.
        const double side = std::min(width(), height()) - 3;
        const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
        QPen pen(palette().color(QPalette::PlaceholderText), 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise. The negated start
        // therefore turns the arc clockwise as `angle` grows, and the 270-degree span leaves a
        // quarter open so that the turning can be seen.
        p.drawArc(box, -angle * 16, 270 * 16);
    }

private:
    int angle = 0;
};

// A button filled with the accent colour, its colours read from the palette at every paint so that it
// follows the appearance.
class ProminentButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The group is picked by hand and not taken from the window's state, so the button keeps
        // its active colours while another window is in front.
        const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
        QColor fill = palette().color(group, QPalette::Highlight);
        if (isDown())
            fill = fill.darker(115);
        const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        const qreal radius = S(this, 5);
        // The base class's painting is not called, so focus has to be drawn here, as a thin
        // outline; the pressed state is likewise the darker fill above. Without focus there is no
        // outline at all.
        painter.setPen(hasFocus() ? QPen(palette().color(group, QPalette::HighlightedText), 1) : Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, radius, radius);
        painter.setPen(palette().color(group, QPalette::HighlightedText));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    }
};

// Makes a row without margins and hands its layout back through `layout`. With a null parent the
// caller must put the row into a parent, which then owns it.
QWidget* rowWidget(QHBoxLayout*& layout, QWidget* parent) {
    auto* row = new QWidget(parent);
    layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    return row;
}

} // namespace

// Lays out the fixed sections first; `rebuild` can come last because it inserts at the top of the
// column. Availability is read here once for the switch and its caption, while the status row
// reads it at every rebuild.
ProductUpdatePane::ProductUpdatePane(const ProductSettings& settings, QWidget* parent)
    : QWidget(parent), settings(settings) {
    setObjectName(QStringLiteral("updates-pane"));
    column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    // The version section.
    QHBoxLayout* versionLayout = nullptr;
    auto* versionRow = rowWidget(versionLayout, this);
    versionLayout->addWidget(makeLabel(installedTitle, TextStyle::body));
    versionLayout->addStretch(1);
    const auto version = ProductSettings::version();
    installed =
        makeLabel(version ? settings.name() + QLatin1Char(' ') + *version : ProductSettings::developmentBuild,
                  TextStyle::body, std::nullopt, true);
    installed->setObjectName(QStringLiteral("installed-version"));
    versionLayout->addWidget(installed);

    auto* automaticBox = new QWidget(this);
    auto* automaticColumn = new QVBoxLayout(automaticBox);
    automaticColumn->setContentsMargins(0, 0, 0, 0);
    toggle = new ProductSettingsSwitch(AppMenuText::automatic, settings.automatic(), automaticBox);
    toggle->setObjectName(UpdateSettingsControls::automaticIdentifier);
    // Where updates are not available the switch stays in view but cannot be used, and the caption
    // beneath it is left out.
    toggle->setEnabled(settings.available());
    automaticColumn->addWidget(toggle);
    if (settings.available())
        automaticColumn->addWidget(makeLabel(dailyCaption, TextStyle::caption, std::nullopt, true));
    onInterfaceScale(automaticBox,
                     [automaticBox, automaticColumn] { automaticColumn->setSpacing(S(automaticBox, 4)); });
    column->addWidget(new ProductSettingsGroup(std::nullopt, {versionRow, automaticBox}, this));

    auto* footer = new LinkLabel(allReleases, settings.releaseHistory(), settings.openLink(), this);
    footer->setObjectName(QStringLiteral("all-releases"));
    footer->setAlignment(Qt::AlignHCenter);
    auto* footerBox = new QWidget(this);
    auto* footerLayout = new QVBoxLayout(footerBox);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->addWidget(footer);
    onInterfaceScale(
        footerBox, [footerBox, footerLayout] { footerLayout->setContentsMargins(0, S(footerBox, 4), 0, 0); });
    column->addWidget(footerBox);
    onInterfaceScale(this, [this] { column->setSpacing(S(this, 12)); });

    rebuild();
    // Nothing is kept: the changing parts are made again from the status and the switch.
    connect(&settings.updates(), &ProductUpdateStatus::changed, this, &ProductUpdatePane::rebuild);
    // The idle row says that automatic checks are off when there is no last check to show, so the
    // switch changes the status row too.
    settings.automatic().onChange(this, [this] { rebuild(); });
}

QString ProductUpdatePane::lastCheckedText(const QDateTime& time) {
    // Korean whatever the process locale, in the Korean pattern for an abbreviated weekday with hour, day
    // period and minute: "(화) 오후 3:07".
    const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    // The time is brought to the machine's zone before it is formatted: 06:07 UTC on a Tuesday
    // reads "(화) 오후 3:07" on a machine nine hours ahead.
    return lastCheckedBefore +
           korean.toString(time.toLocalTime(),
                           QStringLiteral("(ddd) ") + korean.timeFormat(QLocale::ShortFormat));
}

void ProductUpdatePane::rebuild() {
    // Widgets that may be sending the signal that led here go later, never at once.
    for (QWidget* old : {statusSection.data(), notes.data()}) {
        if (old) {
            // Deletion waits for the event loop, so the old section is hidden and taken out of the
            // layout now; otherwise it would still take up room beside its replacement.
            old->hide();
            column->removeWidget(old);
            old->deleteLater();
        }
    }
    statusSection = new ProductSettingsGroup(std::nullopt, makeStatusRow(), this);
    column->insertWidget(0, statusSection);
    notes = makeNotesSection();
    // Without notes the version section moves up to directly follow the status section, and the
    // next rebuild finds a null `notes` and skips it.
    if (notes)
        column->insertWidget(1, notes);
}

// Builds the row shared by the unavailable and idle states and sets `status` and `detail` on the
// way. An empty symbol means no icon, and then `tint` is not used; a null tint gives the icon the
// secondary tone. The row takes ownership of `accessory`.
QWidget* ProductUpdatePane::statusRow(const QString& title, const QString& symbol, const QColor* tint,
                                      const QString& detailText, QWidget* accessory) {
    QHBoxLayout* row = nullptr;
    auto* box = rowWidget(row, nullptr);
    box->setObjectName(QStringLiteral("update-status"));
    if (!symbol.isEmpty()) {
        auto* icon = new SymbolView(symbol, TextStyle::title2,
                                    tint ? SymbolView::Tone::custom : SymbolView::Tone::secondary, box);
        if (tint)
            icon->setTone(SymbolView::Tone::custom, *tint);
        icon->setObjectName(QStringLiteral("update-status-symbol"));
        row->addWidget(icon);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    status = makeLabel(title, TextStyle::body, std::nullopt, false, true, box);
    status->setObjectName(QStringLiteral("update-status-title"));
    texts->addWidget(status);
    detail = makeLabel(detailText, TextStyle::caption, std::nullopt, true, false, box);
    detail->setObjectName(QStringLiteral("update-status-detail"));
    // An empty detail is hidden but still made, so `detail` is not null after this method.
    detail->setVisible(!detailText.isEmpty());
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    row->addSpacing(12);
    accessory->setParent(box);
    row->addWidget(accessory);
    onInterfaceScale(box, [box, row, texts] {
        row->setSpacing(S(box, 10));
        texts->setSpacing(S(box, 2));
    });
    return box;
}

// Picks one row, the first that applies: updates unavailable, a check running, a release found,
// idle. A release already known thus gives way to the spinner while a new check runs. A local
// feed, when there is one, takes the place of the shared status for the checking flag and the idle
// title.
QWidget* ProductUpdatePane::makeStatusRow() {
    ProductUpdateStatus& updates = settings.updates();
    const auto feed = settings.localFeed();
    const auto release = settings.release();
    // Not every row has all three: the checking row sets only `status`, and the unavailable row
    // has no button. Clearing them first keeps them from pointing at widgets of the row being
    // replaced.
    status = nullptr;
    detail = nullptr;
    button = nullptr;

    if (!settings.available()) {
        auto* link = new LinkLabel(releasesTitle, settings.releaseHistory(), settings.openLink());
        link->setObjectName(QStringLiteral("update-releases"));
        return statusRow(unavailableTitle, infoSymbol, nullptr, QString(), link);
    }

    const bool checking = feed ? feed->checking : updates.isChecking();
    if (checking) {
        QHBoxLayout* row = nullptr;
        auto* box = rowWidget(row, nullptr);
        box->setObjectName(QStringLiteral("update-checking"));
        status = makeLabel(checkingTitle, TextStyle::body, std::nullopt, false, false, box);
        status->setObjectName(QStringLiteral("update-status-title"));
        row->addWidget(status);
        row->addStretch(1);
        row->addWidget(new SpinningIndicator(box));
        return box;
    }

    if (release) {
        QHBoxLayout* row = nullptr;
        auto* box = rowWidget(row, nullptr);
        box->setObjectName(QStringLiteral("update-release"));
        auto* icon = new QLabel(box);
        icon->setObjectName(QStringLiteral("update-release-icon"));
        onInterfaceScale(icon, [icon] {
            const int side = S(icon, 40);
            // The size is in device-independent pixels and the ratio is passed along: a side of 40
            // on a display with ratio 2 asks for 80 real pixels, so the icon stays sharp.
            icon->setPixmap(ProductSettings::appIcon().pixmap(QSize(side, side), icon->devicePixelRatioF()));
            icon->setFixedSize(side, side);
        });
        row->addWidget(icon);
        auto* texts = new QVBoxLayout;
        status = makeLabel(settings.name() + QLatin1Char(' ') + outsideText::isolated(release->version),
                           TextStyle::headline, QFont::DemiBold, false, true, box);
        status->setObjectName(QStringLiteral("update-status-title"));
        const auto version = ProductSettings::version();
        const QString line =
            version ? newVersion + currentVersionBefore + *version + currentVersionAfter : newVersion;
        detail = makeLabel(line, TextStyle::body, std::nullopt, true, true, box);
        detail->setObjectName(QStringLiteral("update-status-detail"));
        texts->addWidget(status);
        texts->addWidget(detail);
        row->addLayout(texts, 1);
        row->addSpacing(12);
        button = new ProminentButton(feed ? openReleaseTitle : updateNowTitle, box);
        button->setObjectName(QStringLiteral("update-install"));
        button->setDefault(true);
        button->setAutoDefault(false);
        const std::function<void()> install = settings.install();
        // The lambda holds its own copy of the function, taken when the row was built, and a click
        // does nothing when that is empty.
        connect(button, &QPushButton::clicked, box, [install] {
            if (install)
                install();
        });
        row->addWidget(button);
        onInterfaceScale(box, [box, row, texts] {
            row->setSpacing(S(box, 12));
            texts->setSpacing(S(box, 2));
        });
        return box;
    }

    // The idle row.
    const QString title = feed ? feed->status : updates.title();
    // The symbol stands for the result of a check, so it is left out before the first one and
    // whenever a local feed supplies the title.
    const QString symbol = !feed && !updates.needsInitialCheck() ? updates.symbol() : QString();
    // Both colours live as long as the program, so the address passed to `statusRow` below stays
    // good.
    const QColor& tint = updates.hasError() ? orange : green;
    QString detailText;
    // A known check time wins over the note that automatic checks are off. With neither, the text
    // stays empty and the detail line is hidden.
    if (const auto checked = settings.lastChecked())
        detailText = lastCheckedText(*checked);
    else if (!settings.automatic()())
        detailText = automaticOff;
    button = new QPushButton(updates.hasError() ? retryTitle : checkTitle);
    button->setObjectName(QStringLiteral("update-check"));
    button->setAutoDefault(false);
    // `feed` is local to this method, so the click handler needs its own copy of the function.
    const std::function<void()> fallbackCheck = feed ? feed->check : nullptr;
    const bool useFallback = feed.has_value();
    const std::function<void()> install = settings.install();
    ProductUpdateStatus* shared = &updates;
    connect(button, &QPushButton::clicked, this, [useFallback, fallbackCheck, install, shared] {
        // With a local feed the click goes to the feed alone, even if it has no check function.
        // Otherwise the updater is looked up at the moment of the click, not when the row was
        // built, and `install` is used only when there is none.
        if (useFallback) {
            if (fallbackCheck)
                fallbackCheck();
        } else if (shared->updater()) {
            shared->check();
        } else if (install) {
            install();
        }
    });
    return statusRow(title, symbol, &tint, detailText, button);
}

QWidget* ProductUpdatePane::makeNotesSection() {
    const auto release = settings.release();
    // A release with neither notes nor a link gets no section; one with only a link gets a single
    // row.
    if (!settings.available() || !release || (!release->notes && !release->url))
        return nullptr;
    QList<QWidget*> rows;
    if (release->notes)
        rows.append(new ProductSettingsReleaseNotes(*release->notes, settings.openLink()));
    if (release->url) {
        auto* link = new LinkLabel(ProductLinks::sourceHostName() + viewOnHostAfter, *release->url,
                                   settings.openLink());
        link->setObjectName(QStringLiteral("update-notes-link"));
        rows.append(link);
    }
    auto* group = new ProductSettingsGroup(release->version + notesHeaderAfter,
                                           std::initializer_list<QWidget*>{}, this);
    // The number of rows is known only at run time, so the group starts empty and the rows are
    // added one by one, notes above the link.
    for (QWidget* row : rows)
        group->addRow(row);
    group->setObjectName(QStringLiteral("update-notes-section"));
    return group;
}

void ProductUpdatePane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    firstCheck();
}

// Starts a check on the user's behalf. It runs at every show of the pane, so the conditions must
// hold back repeats: updates available, the switch on, and a first check still needed.
void ProductUpdatePane::firstCheck() {
    ProductUpdateStatus& updates = settings.updates();
    if (!settings.available() || !settings.automatic()() || !updates.needsInitialCheck())
        return;
    if (const auto feed = settings.localFeed()) {
        // A feed that has a check time or is already checking is left alone, so opening the pane
        // again does not ask twice.
        if (!feed->lastChecked && !feed->checking && feed->check)
            feed->check();
        // The shared status is not checked while a local feed is in use, even when the feed had
        // nothing to do.
        return;
    }
    updates.check();
}
