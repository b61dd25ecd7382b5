/*
 * Covers the settings model without any window: which panes exist and in which group, which one is
 * active, how the search matches and how back and forward move. Tests build a model through the
 * fixture's factory, drive it with open, setQuery, goBack and goForward, then read its state back.
 * Selection, history and query live in that one object, so the order of calls within a test
 * matters. The query filters panes but never changes the active one.
 */
#include "kit/settings/ProductSettings.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The summary is empty and the last two members are null, which is enough here because no test
// builds a pane's form.
ProductSettingsPane pane(const QString& id, const QString& title, const QString& keywords = {}) {
    return {id, title, QStringLiteral("doc.richtext.fill"), QString(), keywords, nullptr, nullptr};
}

// The members' order counts: prefs takes its file path from dir, so dir must be constructed first
// and destroyed last. A model made by a test is a local, so it goes before prefs and automatic,
// which it is given.
struct ProductSettingsTest : ::testing::Test {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    State<bool> automatic{true};

    // Defaults describe a host that has no extra panes and no restore action. Each test overrides
    // just the argument it is about, and the null arguments at the end leave out the content
    // builders.
    std::unique_ptr<ProductSettings>
    make(QList<ProductSettingsPane> extra = {},
         QString generalKeywords = QStringLiteral("화면 모드 시스템 라이트 다크 appearance theme"),
         std::function<void()> restore = nullptr) {
        return std::make_unique<ProductSettings>(
            prefs, QStringLiteral("Quillary"), QStringLiteral("quillary"), automatic.binding(), true, [] {},
            std::nullopt, std::move(generalKeywords), QStringLiteral("손쉬운 사용 카카오톡 TXT 자동화"),
            std::move(restore), std::move(extra), nullptr, nullptr);
    }

    static QStringList ids(const QList<ProductSettingsPane>& panes) {
        QStringList out;
        for (const auto& p : panes)
            out << p.id;
        return out;
    }
};

} // namespace

TEST_F(ProductSettingsTest, BuiltInPanesInThreeGroups) {
    // Extra panes land in the second group after "permissions", in the order given.
    auto settings = make({pane(QStringLiteral("exports"), QStringLiteral("채팅 PDF 및 저장")),
                          pane(QStringLiteral("labs"), QStringLiteral("실험"))});
    const auto groups = settings->groups();
    EXPECT_EQ(ids(groups[0]), (QStringList{"general", "updates"}));
    EXPECT_EQ(ids(groups[1]), (QStringList{"permissions", "exports", "labs"}));
    EXPECT_EQ(ids(groups[2]), (QStringList{"developer"}));

    const auto& general = groups[0][0];
    EXPECT_EQ(general.title, QStringLiteral("일반"));
    EXPECT_EQ(general.symbol, QStringLiteral("gearshape.fill"));
    EXPECT_EQ(general.summary, QStringLiteral("앱의 화면 모드와 기본 동작을 설정합니다."));
    // The host's words come first and the pane's own fixed words follow, joined by one space.
    EXPECT_EQ(general.keywords, QStringLiteral("화면 모드 시스템 라이트 다크 appearance theme 글자 글꼴 크기 "
                                               "화면 확대 축소 text font size zoom"));
    EXPECT_FALSE(general.restore);
    const auto& updates = groups[0][1];
    EXPECT_EQ(updates.title, QStringLiteral("업데이트"));
    EXPECT_EQ(updates.summary,
              QStringLiteral("Quillary의 새 버전을 확인합니다. 설치는 사용자가 선택할 때 진행됩니다."));
    EXPECT_EQ(groups[1][0].keywords, QStringLiteral("손쉬운 사용 카카오톡 TXT 자동화"));
    EXPECT_EQ(groups[1][0].symbol, QStringLiteral("lock.shield.fill"));
    EXPECT_EQ(groups[2][0].title, QStringLiteral("개발자 정보"));
    EXPECT_TRUE(groups[2][0].summary.isEmpty());
    // Just the two ends are compared, so words in the middle can change without breaking this
    // test.
    EXPECT_TRUE(groups[2][0].keywords.startsWith(QStringLiteral("Orvaldin 다른 앱 소스 코드 저장소 커피 ")));
    EXPECT_TRUE(groups[2][0].keywords.endsWith(QStringLiteral(" about developer repository coffee")));

    // Without extra panes the second group holds only the permissions pane.
    EXPECT_EQ(ids(make()->groups()[1]), QStringList{"permissions"});
}

TEST_F(ProductSettingsTest, ActivePaneRule) {
    // The second extra pane reuses the built-in identifier "updates" to set up a clash.
    auto settings = make({pane(QStringLiteral("exports"), QStringLiteral("저장")),
                          pane(QStringLiteral("updates"), QStringLiteral("가짜 업데이트"))});
    EXPECT_EQ(settings->selection(), QStringLiteral("general"));
    EXPECT_EQ(settings->active().id, QStringLiteral("general"));

    settings->open(QStringLiteral("exports"));
    EXPECT_EQ(settings->active().title, QStringLiteral("저장"));

    // An application pane with a built-in identifier never wins.
    settings->open(QStringLiteral("updates"));
    EXPECT_EQ(settings->active().title, QStringLiteral("업데이트"));

    // A selection that names no pane shows "general"; the history keeps the stale name.
    settings->open(QStringLiteral("gone"));
    EXPECT_EQ(settings->active().id, QStringLiteral("general"));
    // The history is now general, exports, updates, with "gone" selected. Going back lands on
    // "updates" and going forward returns to "gone", which shows that the name was stored as given
    // and not replaced by the fallback.
    settings->goBack();
    settings->goForward();
    EXPECT_EQ(settings->selection(), QStringLiteral("gone"));
    EXPECT_EQ(settings->active().id, QStringLiteral("general"));

    // The search does not take part.
    settings->open(QStringLiteral("developer"));
    // No word of the developer pane starts with this query, so the active pane is one that the
    // search would hide.
    settings->setQuery(QStringLiteral("업데"));
    EXPECT_FALSE(settings->matches(settings->active()));
    EXPECT_EQ(settings->active().id, QStringLiteral("developer"));
}

TEST_F(ProductSettingsTest, SearchRule) {
    struct Case {
        const char* query;
        bool matches;
    };
    const QString updates =
        QStringLiteral("업데이트 새 버전 소프트웨어 설치 릴리스 자동 확인 update release version");
    // A query is cut at white space and hyphens, and each piece must begin some word of the text,
    // in whatever order. "REL ver" matches through "release" and "version", while "date" fails
    // because it sits inside "update". One missing piece fails the whole query, as in "update 권한".
    // Two pieces may match the same word, as "re re" does, and a query with no pieces matches
    // everything.
    const std::vector<Case> cases{
        {"", true},       {"   ", true},          {"- -- -", true},      {"\t\n\u2028", true},
        {"업데", true},   {"REL ver", true},      {"ver REL", true},     {"update-rel", true},
        {"date", false},  {"update 권한", false}, {"업데이트트", false}, {"re re", true},
        {"Updaté", true}, {"VERSIONS", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProductSettings::searchMatches(updates, QString::fromUtf8(c.query)), c.matches) << c.query;

    // Diacritics, letter case and canonical equivalence are ignored on both sides; widths are not.
    EXPECT_TRUE(ProductSettings::searchMatches(QStringLiteral("Café résumé"), QStringLiteral("cafe RESU")));
    EXPECT_TRUE(ProductSettings::searchMatches(QStringLiteral("cafe"), QStringLiteral("cafe\u0301")));
    EXPECT_TRUE(ProductSettings::searchMatches(QStringLiteral("e\u0301cole"), QStringLiteral("\u00e9co")));
    // Three separate jamo on the left equal the single composed syllable on the right.
    EXPECT_TRUE(ProductSettings::searchMatches(QStringLiteral("\u1100\u1161\u11a8"), QStringLiteral("각")));
    EXPECT_FALSE(ProductSettings::searchMatches(QStringLiteral("ＡＢＣ"), QStringLiteral("abc")));
}

TEST_F(ProductSettingsTest, PaneSearchUsesTitleAndKeywordsNotSummary) {
    // The general pane gets no host keywords here, so a hit on it must come from its title or its
    // fixed words.
    auto settings = make({pane(QStringLiteral("exports"), QStringLiteral("채팅 PDF 및 저장"),
                               QStringLiteral("이름 카카오톡 내보내기 다운로드 기본 저장 폴더 export PDF"))},
                         QString());
    // Sets the query on the shared model and returns the matching identifiers in group order. The
    // query stays set afterwards, which the searching() checks below rely on.
    const auto matching = [&](const QString& query) {
        settings->setQuery(query);
        QStringList out;
        for (const auto& group : settings->groups())
            for (const auto& p : group)
                if (settings->matches(p))
                    out << p.id;
        return out;
    };
    // The general pane's fixed words work with no application keywords.
    EXPECT_EQ(matching(QStringLiteral("글자")), QStringList{"general"});
    // The two words may come from different places in the pane's title and keywords.
    EXPECT_EQ(matching(QStringLiteral("pdf 폴더")), QStringList{"exports"});
    // This word occurs in the summary of "updates", which the search leaves out.
    EXPECT_EQ(matching(QStringLiteral("진행됩니다")), QStringList{});
    EXPECT_EQ(matching(QStringLiteral("권한")), QStringList{"permissions"});
    EXPECT_EQ(matching(QStringLiteral("coffee")), QStringList{"developer"});
    // A lone hyphen matches all five panes but still counts as searching, unlike white space.
    EXPECT_EQ(matching(QStringLiteral("-")).size(), 5);
    EXPECT_TRUE(settings->searching());
    settings->setQuery(QStringLiteral("  "));
    EXPECT_FALSE(settings->searching());
}

TEST_F(ProductSettingsTest, History) {
    struct Step {
        const char* action; // "open:<id>", "back", "forward"
        const char* selection;
        QStringList back;
        QStringList forward;
    };
    // Both lists grow at the end, so the next step is taken from the last entry. Two steps back
    // from "developer" leave forward as developer, updates, and forward then picks "updates".
    // Opening the current pane or moving past an end changes nothing, and opening another pane
    // empties the forward list.
    const std::vector<Step> steps{
        {"open:general", "general", {}, {}},
        {"back", "general", {}, {}},
        {"open:updates", "updates", {"general"}, {}},
        {"open:developer", "developer", {"general", "updates"}, {}},
        {"back", "updates", {"general"}, {"developer"}},
        {"back", "general", {}, {"developer", "updates"}},
        {"back", "general", {}, {"developer", "updates"}},
        {"forward", "updates", {"general"}, {"developer"}},
        {"open:permissions", "permissions", {"general", "updates"}, {}},
        {"forward", "permissions", {"general", "updates"}, {}},
        {"open:updates", "updates", {"general", "updates", "permissions"}, {}},
    };
    auto settings = make();
    for (const Step& step : steps) {
        const QString action = QString::fromLatin1(step.action);
        if (action.startsWith(QStringLiteral("open:")))
            settings->open(action.mid(5));
        else if (action == QStringLiteral("back"))
            settings->goBack();
        else
            settings->goForward();
        EXPECT_EQ(settings->selection(), QString::fromLatin1(step.selection)) << step.action;
        EXPECT_EQ(settings->back(), step.back) << step.action;
        EXPECT_EQ(settings->forward(), step.forward) << step.action;
    }
}

TEST_F(ProductSettingsTest, RestoreAndUpdateState) {
    int restored = 0;
    auto settings = make({}, QString(), [&] { ++restored; });
    ASSERT_TRUE(settings->active().restore);
    // Nothing has been opened yet, so the active pane is "general", the one that carries the
    // host's restore action.
    settings->active().restore();
    EXPECT_EQ(restored, 1);
    for (const auto& group : settings->groups())
        for (const auto& p : group) {
            if (p.id != QStringLiteral("general")) {
                EXPECT_FALSE(p.restore) << p.id.toStdString();
            }
        }

    EXPECT_FALSE(settings->hasUpdate());
    // The application version belongs to the whole process, so it is cleared again below to keep
    // it from reaching other tests.
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_FALSE(ProductSettings::version());
    QCoreApplication::setApplicationVersion(QStringLiteral("1.4.0"));
    EXPECT_EQ(ProductSettings::version(), QStringLiteral("1.4.0"));
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_TRUE(settings->releaseHistory().toString().endsWith(QStringLiteral("quillary/releases")));
}
