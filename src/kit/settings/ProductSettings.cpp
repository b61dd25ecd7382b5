/*
 * Holds the state behind the settings window and describes its panes on demand. `groups` builds
 * the pane descriptions anew at each call and `active` looks the current identifier up in them; a
 * pane's widgets come into being only when its content factory runs. Navigation moves identifiers
 * between the current one and two stacks, then signals. The update queries first ask `localFeed`
 * whether the host's fallback or the update status should answer.
 */
#include "kit/settings/ProductSettings.h"

#include "kit/appearance/ProductInterfaceSize.h"
#include "kit/appearance/ProductInterfaceSizeControl.h"
#include "kit/settings/ProductDeveloperSettings.h"
#include "kit/settings/ProductSettingsGroup.h"
#include "kit/settings/ProductUpdatePane.h"
#include "platform/Preferences.h"
#include "platform/Text.h"

#include <QApplication>
#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWidget>

namespace {

const QString generalTitle = QStringLiteral("일반");
const QString generalSymbol = QStringLiteral("gearshape.fill");
const QString generalSummary = QStringLiteral("앱의 화면 모드와 기본 동작을 설정합니다.");
// The leading space matters: this is appended directly to the host's keywords, and without it the
// last host word and the first one here would become a single token.
const QString generalFixedKeywords = QStringLiteral(" 글자 글꼴 크기 화면 확대 축소 text font size zoom");

const QString updatesTitle = QStringLiteral("업데이트");
const QString updatesSymbol = QStringLiteral("arrow.down.circle.fill");
// Begins with a particle that attaches to the application's name, so the two are joined without a
// space.
const QString updatesSummarySuffix =
    QStringLiteral("의 새 버전을 확인합니다. 설치는 사용자가 선택할 때 진행됩니다.");
const QString updatesKeywords =
    QStringLiteral("새 버전 소프트웨어 설치 릴리스 자동 확인 update release version");

const QString permissionsTitle = QStringLiteral("권한");
const QString permissionsSymbol = QStringLiteral("lock.shield.fill");
const QString permissionsSummary = QStringLiteral("앱에 필요한 시스템 접근 권한을 확인합니다.");

const QString developerTitle = QStringLiteral("개발자 정보");
const QString developerSymbol = QStringLiteral("person.crop.circle.fill");
const QString developerKeywordsBefore = QStringLiteral("Orvaldin 다른 앱 소스 코드 저장소 커피");
const QString developerKeywordsAfter = QStringLiteral("about developer repository coffee");

bool isSeparator(QChar c) {
    return c.isSpace() || c == QLatin1Char('-');
}

// Splits at white space and hyphens and folds each piece, so "auto-check" gives two tokens. Runs
// of separators yield no empty tokens. Query and text both pass through here, which keeps their
// folding the same.
QStringList tokens(const QString& text) {
    QStringList out;
    QString token;
    for (const QChar c : text) {
        if (isSeparator(c)) {
            if (!token.isEmpty())
                out.append(text::fold(token));
            token.clear();
        } else {
            token.append(c);
        }
    }
    // The last token has no separator after it to flush it in the loop.
    if (!token.isEmpty())
        out.append(text::fold(token));
    return out;
}

// A column of the page's own widgets: stacked with the form's spacing.
QWidget* column(std::initializer_list<QWidget*> parts) {
    // The box has no parent, so the caller must take ownership of it. Adding the parts to its
    // layout makes them its children.
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    // Null parts are skipped, so a caller can pass a missing optional widget straight in.
    for (QWidget* part : parts)
        if (part)
            layout->addWidget(part);
    return box;
}

} // namespace

// The preferences and the update status are held by reference and must outlive this object.
// Without a status argument the shared one is used.
ProductSettings::ProductSettings(Preferences& preferences, QString name, QString slug,
                                 Binding<bool> automatic, bool available, std::function<void()> check,
                                 std::optional<ProductUpdateFallback> fallback, QString generalKeywords,
                                 QString permissionKeywords, std::function<void()> restoreGeneral,
                                 QList<ProductSettingsPane> panes, ViewFactory general,
                                 ViewFactory permissions, OpenLink open, ProductUpdateStatus* updates,
                                 QObject* parent)
    : QObject(parent), prefs(preferences), appName(std::move(name)), appSlug(std::move(slug)),
      automaticChecks(std::move(automatic)), canInstall(available), check(std::move(check)),
      updateFallback(std::move(fallback)), generalWords(std::move(generalKeywords)),
      permissionWords(std::move(permissionKeywords)), restoreGeneral(std::move(restoreGeneral)),
      extraPanes(std::move(panes)), general(std::move(general)), permissions(std::move(permissions)),
      linkOpener(std::move(open)), status(updates ? *updates : ProductUpdateStatus::shared()),
      current(generalId) {
    // Forwards one signal to another, so views can listen to this object alone.
    connect(&status, &ProductUpdateStatus::changed, this, &ProductSettings::updatesChanged);
}

ProductSettingsPane ProductSettings::generalPane() const {
    // The factory captures the host's function and a pointer to the preferences, not `this`. A
    // copied pane therefore stays usable without this object, but not without the preferences.
    Preferences* store = &prefs;
    ViewFactory page = general;
    return {generalId,
            generalTitle,
            generalSymbol,
            generalSummary,
            generalWords + generalFixedKeywords,
            restoreGeneral,
            [page, store] {
                return column({page ? page() : nullptr,
                               new ProductSettingsGroup(
                                   ProductInterfaceSizeControl::title,
                                   new ProductInterfaceSizeControl(ProductInterfaceSize::binding(*store)))});
            }};
}

ProductSettingsPane ProductSettings::updatesPane() const {
    // Unlike the general pane, this factory holds a pointer to this object, so it must not run
    // after the object is destroyed.
    const ProductSettings* self = this;
    return {updatesId,
            updatesTitle,
            updatesSymbol,
            appName + updatesSummarySuffix,
            updatesKeywords,
            nullptr,
            [self] { return static_cast<QWidget*>(new ProductUpdatePane(*self)); }};
}

ProductSettingsPane ProductSettings::permissionsPane() const {
    return {permissionsId,   permissionsTitle, permissionsSymbol, permissionsSummary,
            permissionWords, nullptr,          permissions};
}

ProductSettingsPane ProductSettings::developerPane() const {
    const QString slug = appSlug;
    const OpenLink link = linkOpener;
    // Including the host name as a keyword lets a search for it find this pane.
    const QString keywords =
        QStringList{developerKeywordsBefore, ProductLinks::sourceHostName(), developerKeywordsAfter}.join(
            QLatin1Char(' '));
    return {developerId, developerTitle, developerSymbol, QString(), keywords, nullptr, [slug, link] {
                return static_cast<QWidget*>(new ProductDeveloperSettings(slug, false, link));
            }};
}

// Extra panes follow permissions in the order the host gave them. The search is not applied here;
// that is left to `matches`. The first group always holds two panes, which `active` relies on for
// its fallback.
std::array<QList<ProductSettingsPane>, 3> ProductSettings::groups() const {
    QList<ProductSettingsPane> second{permissionsPane()};
    second.append(extraPanes);
    return {QList<ProductSettingsPane>{generalPane(), updatesPane()}, second,
            QList<ProductSettingsPane>{developerPane()}};
}

// Searches in sidebar order, so if an extra pane reuses a built-in identifier, general, updates
// and permissions win over it, but the extra pane wins over developer. With an unknown identifier
// the general pane is returned while `current` keeps its value.
ProductSettingsPane ProductSettings::active() const {
    const auto all = groups();
    for (const auto& group : all)
        for (const ProductSettingsPane& pane : group)
            if (pane.id == current)
                return pane;
    return all[0].front();
}

// The order of the words does not matter. For the text "update release version", the query "ver
// up" matches because "ver" begins "version" and "up" begins "update"; "date" does not, as it
// begins no word. A query without tokens matches everything.
bool ProductSettings::searchMatches(const QString& text, const QString& query) {
    const QStringList wanted = tokens(query);
    if (wanted.isEmpty())
        return true;
    const QStringList words = tokens(text);
    for (const QString& token : wanted) {
        const bool found = std::any_of(words.begin(), words.end(),
                                       [&](const QString& word) { return word.startsWith(token); });
        if (!found)
            return false;
    }
    return true;
}

bool ProductSettings::matches(const ProductSettingsPane& pane) const {
    // The space keeps the title's last word apart from the first keyword. The summary is not
    // searched.
    return searchMatches(pane.title + QLatin1Char(' ') + pane.keywords, search);
}

bool ProductSettings::searching() const {
    return !search.trimmed().isEmpty();
}

// An unchanged query sends no signal, so a field that writes its text back on `queryChanged` does
// not start a loop.
void ProductSettings::setQuery(const QString& query) {
    if (query == search)
        return;
    search = query;
    emit queryChanged();
}

// After opening updates and then developer from general, the back list is general, updates. Going
// back shows updates and puts developer on the forward list; opening permissions then drops
// developer and leaves general, updates behind it. Reopening the current pane changes neither
// list. The identifier is not checked here.
void ProductSettings::open(const QString& id) {
    if (id == current)
        return;
    backList.append(current);
    forwardList.clear();
    current = id;
    emit selectionChanged();
}

void ProductSettings::goBack() {
    if (backList.isEmpty())
        return;
    // The current pane must be saved before the next line overwrites it. The signal comes last, so
    // listeners see both lists and the selection already updated.
    forwardList.append(current);
    current = backList.takeLast();
    emit selectionChanged();
}

void ProductSettings::goForward() {
    if (forwardList.isEmpty())
        return;
    backList.append(current);
    current = forwardList.takeLast();
    emit selectionChanged();
}

// A live updater takes precedence over the fallback. None can also mean that the host supplied no
// fallback; in both cases callers turn to the update status.
std::optional<ProductUpdateFallback> ProductSettings::localFeed() const {
    if (status.updater())
        return std::nullopt;
    return updateFallback;
}

std::optional<ProductUpdateStatus::Release> ProductSettings::release() const {
    const auto feed = localFeed();
    if (!feed)
        return status.release();
    // While the fallback is in force, a missing version means no release, even if the update
    // status knows one.
    if (!feed->latestVersion)
        return std::nullopt;
    return ProductUpdateStatus::Release{*feed->latestVersion, std::nullopt, feed->releaseURL};
}

bool ProductSettings::hasUpdate() const {
    return canInstall && release().has_value();
}

// In contrast to `release`, a fallback without a date does not end the search: the status's own
// date is used instead.
std::optional<QDateTime> ProductSettings::lastChecked() const {
    const auto feed = localFeed();
    if (feed && feed->lastChecked)
        return feed->lastChecked;
    return status.lastChecked();
}

QIcon ProductSettings::appIcon() {
    QIcon icon = QApplication::windowIcon();
    // The theme may lack this icon as well, so the result can still be null.
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    return icon;
}

std::optional<QString> ProductSettings::version() {
    const QString v = QCoreApplication::applicationVersion();
    // An empty version string becomes none, so callers have one case to test for.
    if (v.isEmpty())
        return std::nullopt;
    return v;
}

QUrl ProductSettings::releaseHistory() const {
    return ProductLinks::releaseHistory(appSlug);
}
