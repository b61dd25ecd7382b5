/*
 * Builds a settings pane once, in its constructor, from a ProductSettings object: a status group,
 * a group with the installed version and the automatic-check switch, and a centred link to the
 * release history. Whether the settings report updates as available decides the shape of the
 * status row and whether the switch can be used. The status title and last-check time are read
 * during construction and stay fixed; the detail line is recomputed when the automatic setting
 * changes.
 */
#include "updates/ProductUpdatePane.h"

#include "updates/ProductCommands.h"
#include "updates/ProductControls.h"
#include "updates/ProductInterfaceScale.h"
#include "updates/ProductSettings.h"
#include "updates/ProductSettingsGroup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString infoSymbol = QStringLiteral("info.circle.fill");
} // namespace

ProductUpdatePane::ProductUpdatePane(const ProductSettings& settings, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    // The status row.
    auto* statusRow = new QWidget(this);
    auto* row = new QHBoxLayout(statusRow);
    row->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const auto& fallback = settings.fallback();
    if (!settings.available()) {
        row->addWidget(new SymbolView(infoSymbol, TextStyle::title2, SymbolView::Tone::secondary, statusRow));
        status = makeLabel(unavailableTitle, TextStyle::body, std::nullopt, false, true, statusRow);
    } else {
        // Without a fallback the title reads as never checked; with one, its status text is shown
        // as given.
        status = makeLabel(fallback ? fallback->status : neverCheckedTitle, TextStyle::body, std::nullopt,
                           false, true, statusRow);
    }
    texts->addWidget(status);
    detail = makeLabel(QString(), TextStyle::caption, std::nullopt, true, false, statusRow);
    texts->addWidget(detail);
    // Stretch 1 gives the texts the spare width, so the link or button added next sits at the
    // row's far end.
    row->addLayout(texts, 1);
    if (!settings.available()) {
        detail->hide();
        row->addWidget(
            new LinkLabel(releasesTitle, settings.releaseHistory(), settings.openLink(), statusRow));
    } else {
        const auto lastChecked = fallback ? fallback->lastChecked : std::nullopt;
        // A known check time wins over the automatic-off notice, so with one the switch doesn't
        // alter this line. With no time and checks on, the text is empty and the label is hidden
        // rather than leaving a blank line. `settings` is captured by reference and must outlive
        // every call of this lambda.
        const auto refreshDetail = [this, &settings, lastChecked] {
            QString text;
            if (lastChecked)
                text = QStringLiteral("마지막 확인 ") +
                       QLocale().toString(lastChecked->toLocalTime(), QStringLiteral("ddd a h:mm"));
            else if (!settings.automatic()())
                text = automaticOff;
            detail->setText(text);
            detail->setVisible(!text.isEmpty());
        };
        // Fills the line for the first time; later runs come from the change callback.
        refreshDetail();
        settings.automatic().onChange(detail, refreshDetail);
        auto* check = new QPushButton(checkTitle, statusRow);
        // The fallback's own check is preferred when it holds a callable, otherwise the install
        // action is used. The choice is made here, not at click time, and if both are empty a
        // click does nothing.
        const std::function<void()> action =
            fallback && fallback->check ? fallback->check : settings.install();
        connect(check, &QPushButton::clicked, this, [action] {
            if (action)
                action();
        });
        row->addWidget(check);
    }
    onInterfaceScale(statusRow, [statusRow, row] { row->setSpacing(S(statusRow, 10)); });
    column->addWidget(new ProductSettingsGroup(std::nullopt, statusRow, this));

    // The version section.
    auto* versionRow = new QWidget(this);
    auto* versionLayout = new QHBoxLayout(versionRow);
    versionLayout->setContentsMargins(0, 0, 0, 0);
    versionLayout->addWidget(makeLabel(installedTitle, TextStyle::body));
    versionLayout->addStretch(1);
    const auto version = ProductSettings::version();
    // For example, a name "App" with version "1.2" gives "App 1.2"; without a version the
    // development-build text stands alone.
    installed =
        makeLabel(version ? settings.name() + QLatin1Char(' ') + *version : ProductSettings::developmentBuild,
                  TextStyle::body, std::nullopt, true);
    versionLayout->addWidget(installed);

    auto* automaticBox = new QWidget(this);
    auto* automaticColumn = new QVBoxLayout(automaticBox);
    automaticColumn->setContentsMargins(0, 0, 0, 0);
    toggle = new ProductSettingsSwitch(AppMenuText::automatic, settings.automatic(), automaticBox);
    toggle->setObjectName(UpdateSettingsControls::automaticIdentifier);
    // The switch stays visible but disabled when updates are unavailable, and the daily caption is
    // then left out.
    toggle->setEnabled(settings.available());
    automaticColumn->addWidget(toggle);
    if (settings.available())
        automaticColumn->addWidget(makeLabel(dailyCaption, TextStyle::caption, std::nullopt, true));
    onInterfaceScale(automaticBox,
                     [automaticBox, automaticColumn] { automaticColumn->setSpacing(S(automaticBox, 4)); });
    column->addWidget(new ProductSettingsGroup(std::nullopt, {versionRow, automaticBox}, this));

    auto* footer = new LinkLabel(allReleases, settings.releaseHistory(), settings.openLink(), this);
    footer->setAlignment(Qt::AlignHCenter);
    column->addWidget(footer);
    onInterfaceScale(this, [this, column] { column->setSpacing(S(this, 12)); });
}
