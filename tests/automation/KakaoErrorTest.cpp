/*
 * Checks that the messenger errors and the on-screen labels hold exactly the texts the automation
 * and its users depend on. The error tests walk the kinds in enum order, compare the ways to read
 * a message, and send an error through clone and raise as a future does. The label tests compare
 * whole sets in order, then membership under Unicode normalisation. The tests share no changing
 * state and can run in whatever order.
 */
#include "automation/KakaoError.h"
#include "automation/KakaoLabels.h"

#include <QSet>
#include <gtest/gtest.h>

#include <exception>
#include <memory>

using Kind = KakaoError::Kind;

TEST(KakaoErrorTest, CasesInOrderWithTheirExactMessages) {
    const std::pair<Kind, const char*> table[] = {
        {Kind::permission, "시스템 설정의 손쉬운 사용에서 Quillary를 허용해 주세요."},
        {Kind::unavailable, "이 컴퓨터에서 카카오톡을 열 수 없어요."},
        {Kind::chatListUnavailable,
         "카카오톡의 채팅 목록 창을 찾을 수 없어요. 카카오톡이 로그인된 상태인지 확인해 주세요."},
        {Kind::searchUnavailable, "카카오톡 채팅 목록의 검색창을 열 수 없어요."},
        {Kind::noMatch, "정확히 일치하는 채팅방이 없어요. 카카오톡에 표시된 이름을 확인해 주세요."},
        {Kind::openFailed, "카카오톡에서 채팅방이 열렸는지 확인할 수 없어요."},
        {Kind::searchChanged, "카카오톡 검색 결과가 바뀌었어요. 채팅방을 다시 찾아 주세요."},
        {Kind::folderUnavailable, "카카오톡에서 채팅방 폴더를 열 수 없어요."},
        {Kind::systemBusy, "카카오톡에서 열려 있는 설정이나 저장 창을 닫고 다시 시도해 주세요."},
        {Kind::interactionFailed,
         "카카오톡의 메뉴를 열 수 없어요. 카카오톡 창을 가리는 창이 있는지 확인해 주세요."},
        {Kind::settingsUnavailable, "채팅방 설정을 찾을 수 없어요."},
        {Kind::exportUnavailable, "이 채팅방에서 텍스트 저장 버튼을 찾을 수 없어요."},
        {Kind::savePanelUnavailable, "카카오톡에서 텍스트 저장 창이 열렸는지 확인할 수 없어요."},
        {Kind::exportFolderUnavailable, "기본 저장 폴더에 접근할 수 없어요. 저장 폴더를 다시 선택해 주세요."},
        {Kind::exportLocationUnverified, "카카오톡 저장 창에서 기본 폴더를 확인할 수 없어요."},
        {Kind::exportWriteFailed,
         "TXT 저장을 완료했는지 확인할 수 없어요. 카카오톡 저장 창과 기본 폴더를 확인해 주세요."},
        {Kind::drawerUnavailable, "채팅방 메뉴에서 채팅방 서랍을 열어 주세요."},
        {Kind::drawerDownloadUnavailable, "채팅방 서랍의 선택 상태를 확인할 수 없어요. 카카오톡 창을 가리지 "
                                          "않은 상태에서 다시 시도해 주세요."},
        {Kind::drawerDownloadUnconfirmed,
         "카카오톡의 다운로드 결과를 확인하지 못했어요. 카카오톡의 저장 창과 다운로드 폴더를 확인해 주세요."},
        {Kind::drawerEmpty, "이 서랍에는 다운로드할 항목이 없어요."},
    };
    // A new kind without a row in the table stops the test here.
    ASSERT_EQ(std::size(table), std::size_t(KakaoError::caseCount));
    QSet<QString> seen;
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const auto& [kind, text] = table[i];
        // The row's index must equal the enum's value, so a kind inserted in the middle needs its
        // row in the same place.
        EXPECT_EQ(int(kind), int(i)) << text;
        const KakaoError error(kind);
        EXPECT_EQ(error.localizedDescription(), QString::fromUtf8(text));
        EXPECT_EQ(error.errorDescription(), QString::fromUtf8(text));
        EXPECT_STREQ(error.what(), text);
        seen.insert(error.localizedDescription());
    }
    // A message used by two kinds would collapse in the set and leave it smaller than caseCount.
    EXPECT_EQ(seen.size(), KakaoError::caseCount);
    EXPECT_TRUE(KakaoError(Kind::permission).localizedDescription().contains(QStringLiteral("Quillary")));
}

TEST(KakaoErrorTest, CrossesAFutureIntactAndCompareByCase) {
    // clone returns a base pointer that the caller owns. raise must throw the derived type again,
    // or the error would lose its kind on the way through a future.
    std::unique_ptr<QException> copy(KakaoError(Kind::drawerEmpty).clone());
    try {
        copy->raise();
        FAIL();
    } catch (const KakaoError& e) {
        EXPECT_EQ(e.kind(), Kind::drawerEmpty);
        EXPECT_EQ(e, KakaoError(Kind::drawerEmpty));
        EXPECT_FALSE(e == KakaoError(Kind::noMatch));
    }
    // Hashes of unequal values may collide in general; these two kinds are expected to differ.
    EXPECT_NE(std::hash<KakaoError>()(KakaoError(Kind::noMatch)),
              std::hash<KakaoError>()(KakaoError(Kind::permission)));
}

TEST(KakaoLabelsTest, SetsHoldTheirTextsInOrder) {
    const std::pair<const LabelSet*, QStringList> table[] = {
        {&KakaoLabels::searchLabels(), {"채팅방 이름, 참여자 검색", "Search chat rooms and members"}},
        {&KakaoLabels::chatsLabels(), {"채팅", "Chats"}},
        {&KakaoLabels::chatsSidebarLabels(), {"채팅 (⌘2)", "Chats (⌘2)", "Chat (⌘2)"}},
        {&KakaoLabels::quietFolderLabels(),
         {"조용한 채팅방", "Quiet Chats", "Quiet Chat Rooms", "Quiet Chatrooms"}},
        {&KakaoLabels::openQuietFolderLabels(),
         {"조용한 채팅방 열기", "Open Quiet Chats", "Open Quiet Chat Rooms", "Open Quiet Chatrooms"}},
        {&KakaoLabels::drawerLabels(), {"채팅방 서랍", "Chat Room Drawer", "Chat Drawer"}},
        {&KakaoLabels::settingsLabels(), {"채팅방 설정", "Chat Room Settings", "Chatroom Settings"}},
        {&KakaoLabels::contentLabels(), {"대화 내용 관리", "Manage Chat History", "Manage Chat Content"}},
        {&KakaoLabels::explicitSaveLabels(), {"텍스트 파일로 저장", "Save as Text File", "Save as Text"}},
        {&KakaoLabels::saveSectionLabels(), {"대화 내용 저장", "Save Chat History", "Save Chat Content"}},
    };
    for (const auto& [set, texts] : table) {
        EXPECT_EQ(set->texts(), texts);
        for (const QString& t : texts)
            EXPECT_TRUE(set->contains(t)) << t.toStdString();
    }
}

TEST(KakaoLabelsTest, MembershipIsCanonicalAndExact) {
    const LabelSet& sidebar = KakaoLabels::chatsSidebarLabels();
    // The escape takes exactly four hex digits, so this is U+2318 followed by the digit 2, the
    // same text as in the table.
    EXPECT_TRUE(sidebar.contains(QString::fromUtf8("Chat (\u23182)")));
    EXPECT_FALSE(sidebar.contains(QStringLiteral("Chat(⌘2)")));
    EXPECT_FALSE(sidebar.contains(QStringLiteral("chats (⌘2)")));
    // A decomposed "채팅" is the same text.
    const QString decomposed = QStringLiteral("채팅").normalized(QString::NormalizationForm_D);
    // Decomposing turns the two syllables into five code units, and QString compares units, so a
    // plain comparison differs. Without this guard the next check could pass with no normalising
    // at all.
    ASSERT_NE(decomposed, QStringLiteral("채팅"));
    EXPECT_TRUE(KakaoLabels::chatsLabels().contains(decomposed));
    // Normalising does not trim: a trailing blank makes it another text.
    EXPECT_FALSE(KakaoLabels::chatsLabels().contains(QStringLiteral("채팅 ")));
}

TEST(KakaoErrorTest, IsShownThroughTheCommonBase) {
    // An error not derived from QuillaryError would pass the handler by and fail the test as an
    // unexpected exception.
    try {
        throw KakaoError(Kind::noMatch);
    } catch (const QuillaryError& error) {
        EXPECT_EQ(error.localizedDescription(), KakaoError::message(Kind::noMatch));
    }
}
