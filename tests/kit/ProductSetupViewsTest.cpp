/*
 * Builds the setup and settings controls directly and reads back their texts, symbols, sizes and
 * places. Data goes in through constructor arguments and set(), and comes back out through
 * accessors or through lambdas that write to counters and lists local to the test. Where two
 * places are compared, the widget is shown first, because its layout settles the children then.
 * shownTexts serves the two tests that look for captions without an accessor for the label or
 * button that carries them.
 */
#include "kit/controls/ProductSetupViews.h"
#include "kit/settings/ProductDeveloperSettings.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Every text the widget shows in its labels and buttons.
QStringList shownTexts(const QWidget& widget) {
    QStringList out;
    // findChildren goes down through all levels and does not ask about visibility, so captions in
    // folded or hidden parts are gathered too.
    for (const QLabel* label : widget.findChildren<QLabel*>())
        out << label->text();
    // Icon-only buttons have an empty text and are left out; an empty label still adds an empty
    // string, which does no harm to a contains() lookup.
    for (const QAbstractButton* button : widget.findChildren<QAbstractButton*>())
        if (!button->text().isEmpty())
            out << button->text();
    return out;
}

} // namespace

TEST(ProductSetupHeaderTest, Variants) {
    // The last argument picks the look and the symbol is optional. With neither symbol nor
    // subtitle the header makes no widget for them and its accessors return null, so a caller has
    // to test them before use.
    ProductSetupHeader prominentWithout(QStringLiteral("이름 설정"), std::nullopt, std::nullopt, true);
    EXPECT_FALSE(prominentWithout.symbolTile());
    EXPECT_FALSE(prominentWithout.inlineSymbol());
    EXPECT_FALSE(prominentWithout.subtitleLabel());

    ProductSetupHeader prominent(QStringLiteral("이름 설정"), QStringLiteral("카카오톡에 표시되는 이름"),
                                 QStringLiteral("text.bubble.fill"), true);
    // One symbol argument feeds two places: the prominent look puts it in a tile beside a 17 pixel
    // title, the plain look sets it inline beside a 13 pixel title. The other accessor stays null.
    EXPECT_TRUE(prominent.symbolTile());
    EXPECT_FALSE(prominent.inlineSymbol());
    EXPECT_EQ(prominent.subtitleLabel()->text(), QStringLiteral("카카오톡에 표시되는 이름"));
    EXPECT_EQ(prominent.titleLabel()->font().pixelSize(), 17);

    ProductSetupHeader plain(QStringLiteral("손쉬운 사용"), std::nullopt, QStringLiteral("lock.shield"),
                             false);
    EXPECT_FALSE(plain.symbolTile());
    ASSERT_TRUE(plain.inlineSymbol());
    EXPECT_EQ(plain.inlineSymbol()->symbol(), QStringLiteral("lock.shield"));
    EXPECT_EQ(plain.titleLabel()->font().pixelSize(), 13);
    // Showing the header runs its layout; x positions read before that would not tell the order of
    // symbol and title.
    plain.show();
    EXPECT_LT(plain.inlineSymbol()->x(), plain.titleLabel()->x());
}

TEST(PermissionGuideTest, HeaderDetailsAndActions) {
    // Both widgets are made on the heap without a parent because the guide adopts them: details
    // becomes its direct child, and the guide's destructor then deletes it.
    auto* details =
        new ProductSettingsStatus(QStringLiteral("허용 필요"), ProductSettingsStatus::State::needsAttention);
    auto* action = new QPushButton(QStringLiteral("시스템 설정 열기"));
    PermissionGuide guide(QStringLiteral("손쉬운 사용"),
                          QStringLiteral("카카오톡에서 채팅방을 찾을 때 사용해요."), details, action);
    EXPECT_EQ(guide.header()->titleLabel()->text(), QStringLiteral("손쉬운 사용"));
    EXPECT_EQ(guide.header()->subtitleLabel()->text(),
              QStringLiteral("카카오톡에서 채팅방을 찾을 때 사용해요."));
    // No symbol was passed in; the guide itself gives its header the lock and the plain, inline
    // look.
    EXPECT_EQ(guide.header()->inlineSymbol()->symbol(), QStringLiteral("lock.shield"));
    EXPECT_EQ(details->parentWidget(), &guide);
    guide.show();
    EXPECT_LT(guide.header()->y(), details->y());
    // The button may sit deeper than details, where its own y() would be relative to another
    // parent. mapTo brings it into the guide's coordinates and requires the guide to be an
    // ancestor.
    EXPECT_LT(details->y(), action->mapTo(&guide, QPoint(0, 0)).y());
}

TEST(ProductSettingsStatusTest, SymbolPerState) {
    using State = ProductSettingsStatus::State;
    const std::vector<std::pair<State, const char*>> table{{State::ready, "checkmark.circle"},
                                                           {State::limited, "circle.lefthalf.filled"},
                                                           {State::needsAttention, "exclamationmark.circle"},
                                                           {State::unavailable, "minus.circle"},
                                                           {State::checking, "clock"}};
    ProductSettingsStatus status(QStringLiteral("허용됨"), State::ready);
    // One status object goes through all the states, so the icon has to change in place. The
    // static symbol() is checked against the same row, which keeps the drawn icon and the lookup
    // from drifting apart.
    for (const auto& [state, symbol] : table) {
        status.set(QStringLiteral("상태"), state);
        EXPECT_EQ(status.icon()->symbol(), QString::fromLatin1(symbol));
        EXPECT_EQ(ProductSettingsStatus::symbol(state), QString::fromLatin1(symbol));
    }
    EXPECT_EQ(status.text(), QStringLiteral("상태"));
}

TEST(ProductSettingsButtonTest, TitleAndTooltip) {
    int pressed = 0;
    // Without a title the name is built from the application's name, \"Quillary\" giving
    // \"Quillary 설정\"; the shortcut is added to the tooltip but not to the accessible name.
    ProductSettingsButton standard(QStringLiteral("Quillary"), std::nullopt, [&] { ++pressed; });
    EXPECT_EQ(standard.accessibleName(), QStringLiteral("Quillary 설정"));
    EXPECT_EQ(standard.toolTip(), QStringLiteral("Quillary 설정 (Ctrl+,)"));
    // The button has not been shown or laid out here, so the 32 by 32 must come from the button
    // itself.
    EXPECT_EQ(standard.size(), QSize(32, 32));
    standard.click();
    EXPECT_EQ(pressed, 1);

    // A given title replaces the whole built name: \"환경설정\" stays as it is, with neither the
    // application's name nor a second \"설정\" added.
    ProductSettingsButton titled(QStringLiteral("Quillary"), QStringLiteral("환경설정"), [] {});
    EXPECT_EQ(titled.title(), QStringLiteral("환경설정"));
    EXPECT_EQ(titled.accessibleName(), QStringLiteral("환경설정"));
    EXPECT_EQ(titled.toolTip(), QStringLiteral("환경설정 (Ctrl+,)"));
}

TEST(SaveFolderControlsTest, PathOnOneLineAndActions) {
    int chosen = 0;
    int revealed = 0;
    const QString path =
        QStringLiteral("/home/사용자/아주/긴/폴더/이름이/여러/단계로/이어지는/내보내기 폴더/Quillary");
    SaveFolderControls controls(
        path, [&] { ++chosen; }, [&] { ++revealed; });
    EXPECT_EQ(controls.pathLabel()->text(), path);
    EXPECT_EQ(controls.pathLabel()->toolTip(), path);
    EXPECT_EQ(controls.pathLabel()->accessibleDescription(), path);
    // At 200 pixels the path cannot fit. The label must then be narrower than its size hint and
    // still one text line high, so it neither widens the pane nor wraps, while text(), tooltip and
    // accessible description keep the full path.
    controls.resize(200, 120);
    controls.show();
    EXPECT_LT(controls.pathLabel()->width(), controls.pathLabel()->sizeHint().width());
    EXPECT_EQ(controls.pathLabel()->height(), controls.pathLabel()->fontMetrics().height());
    controls.chooseButton()->click();
    controls.revealButton()->click();
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(revealed, 1);
    for (const char* text : {"기본 저장 폴더", "변경…", "파일 관리자에서 보기"})
        EXPECT_TRUE(shownTexts(controls).contains(QString::fromUtf8(text))) << text;
}

TEST(ProductDeveloperSettingsTest, DisclosureAndLinks) {
    QList<QUrl> opened;
    // The opener records the URL and reports success, so no browser is started and the order of
    // the calls can be checked below.
    ProductDeveloperSettings pane(QStringLiteral("quillary"), false, [&](const QUrl& url) {
        opened << url;
        return true;
    });
    pane.show();
    for (const QString& text :
         {QStringLiteral("Orvaldin"), QStringLiteral("이 개발자의 다른 앱"), QStringLiteral("소스 코드"),
          QStringLiteral("개발자에게 커피 사주기"), ProductLinks::sourceHostName()})
        EXPECT_TRUE(shownTexts(pane).contains(text)) << text.toStdString();
    // isVisible() is also false while a parent is hidden, so the pane had to be shown first for
    // this and the later check on the opened reply to mean anything.
    EXPECT_FALSE(pane.reply()->isVisible());
    EXPECT_EQ(pane.chevron()->symbol(), QStringLiteral("chevron.right"));
    EXPECT_EQ(pane.disclosure()->accessibleDescription(), QStringLiteral("접힘"));

    pane.disclosure()->click();
    EXPECT_TRUE(pane.showsCoffeeReply());
    EXPECT_TRUE(pane.reply()->isVisible());
    EXPECT_EQ(pane.chevron()->symbol(), QStringLiteral("chevron.down"));
    EXPECT_EQ(pane.disclosure()->accessibleDescription(), QStringLiteral("펼쳐짐"));
    // A label may carry its plain words in the accessible name or in its text; joining both finds
    // the phrase in either.
    QStringList lines;
    for (const QLabel* label : pane.reply()->findChildren<QLabel*>())
        lines << label->accessibleName() + label->text();
    EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("마음만 받겠습니다")));
    EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("지갑 지키세요.")));
    EXPECT_EQ(pane.pullRequestsLink()->accessibleName(), QStringLiteral("Pull request는 환영입니다."));

    pane.disclosure()->click();
    EXPECT_FALSE(pane.reply()->isVisible());

    pane.otherAppsRow()->click();
    pane.sourceLink()->click();
    pane.pullRequestsLink()->activate();
    // The order of the three activations fixes the indexes, and the assertion stops the test
    // before a short list is indexed. The last address is the source address with \"/pulls\"
    // added.
    ASSERT_EQ(opened.size(), 3);
    EXPECT_TRUE(opened[0].toString().endsWith(QStringLiteral("/app/")));
    EXPECT_TRUE(opened[1].toString().endsWith(QStringLiteral("/quillary")));
    EXPECT_EQ(opened[2].toString(), opened[1].toString() + QStringLiteral("/pulls"));
}
