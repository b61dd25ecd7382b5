/*
 * Declares a settings pane that is laid out at construction and has one piece of changing state,
 * whether the thank-you is open. The accessors give outside code the live child widgets, so it can
 * read or click them without searching the widget tree.
 */
#pragma once

#include "kit/controls/ProductControls.h"
#include "updater/ProductLinks.h"

#include <QUrl>
#include <QWidget>

class ProductSettingsGroup;

// The "developer" pane: the developer's name, links to the maker's other applications and the
// repository, and a thank-you that opens under a disclosure.
class ProductDeveloperSettings : public QWidget {
    Q_OBJECT
public:
    static inline const QString developer = QStringLiteral("Orvaldin");
    static inline const QString otherAppsTitle = QStringLiteral("이 개발자의 다른 앱");
    static inline const QString sourceTitle = QStringLiteral("소스 코드");
    static inline const QString coffeeTitle = QStringLiteral("개발자에게 커피 사주기");
    static inline const QString coffeeReply = QStringLiteral("마음만 받겠습니다");
    static inline const QString coffeeDetail = QStringLiteral("지갑 지키세요.");
    static inline const QString pullRequestsTitle = QStringLiteral("Pull request는 환영입니다.");
    static inline const QString expanded = QStringLiteral("펼쳐짐");
    static inline const QString collapsed = QStringLiteral("접힘");

    // `slug` selects the repository and pull request pages, and `showsCoffeeReply` sets whether
    // the disclosure starts open.
    ProductDeveloperSettings(const QString& slug, bool showsCoffeeReply, OpenLink open = systemOpenLink(),
                             QWidget* parent = nullptr);

    bool showsCoffeeReply() const { return shows; }

    // The returned widgets belong to the pane's widget tree; callers must not delete them or keep
    // them after the pane is gone.
    RowButton* otherAppsRow() const { return otherApps; }
    RowButton* sourceLink() const { return source; }
    RowButton* disclosure() const { return coffee; }
    SymbolView* chevron() const { return chevronView; }
    // The thank-you lines; hidden while the disclosure is closed.
    QWidget* reply() const { return replyBox; }
    LinkLabel* pullRequestsLink() const { return pulls; }

private:
    void refresh();

    QString slug;
    // Changing this has no visible effect until `refresh` runs.
    bool shows;
    RowButton* otherApps;
    RowButton* source;
    RowButton* coffee;
    SymbolView* chevronView;
    QWidget* replyBox;
    LinkLabel* pulls;
};
