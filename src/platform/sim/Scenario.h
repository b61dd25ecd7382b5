#pragma once

#include "platform/AxBackend.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

// What a test (or the demo account) tells the simulated messenger: its rooms, folders, language and
// initial state, the reaction times and the fault switches. Tests may change faults and timing at any time.
namespace sim {

struct Message {
    QDate date;
    QString time; // as the messenger writes it: "오후 3:04"
    QString sender;
    QString text;    // lines joined by "\n"
    int seconds = 0; // for the comma-separated layout
};

enum class MediaKind { photo, video };

struct MediaItem {
    MediaKind kind = MediaKind::photo;
    QString extension; // empty: "jpeg" or "mp4"
    bool expired = false;
    bool failDownload = false;
    QString month;      // section title: "2024년 5월"
    QByteArray content; // empty: a few deterministic bytes
};

struct FileItem {
    QString fileName;
    QString sizeText; // "1.2 MB"
    bool expired = false;
    bool failDownload = false;
    QString month;
    QByteArray content;
};

// The bytes a drawer item holds when nothing else gives it content: the same for the same seed every time.
inline QByteArray deterministicBytes(const QString& seed, int size) {
    QByteArray out;
    out.reserve(size);
    quint32 state = 2166136261u;
    for (QChar c : seed)
        state = (state ^ c.unicode()) * 16777619u;
    for (int i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        out.append(char(state >> 24));
    }
    return out;
}

struct Room {
    int id = 0;
    QString displayName;
    QStringList folders; // tab names besides "전체"
    bool quiet = false;
    int recency = 0; // list order, smaller is newer
    bool displayTruncation = false;
    QStringList participants;
    std::vector<Message> messages;
    std::vector<MediaItem> media;
    std::vector<FileItem> files;
};

enum class Language { ko, en };
enum class MainWindowState { open, closed, minimised, friendsView };
enum class SettingsLayout {
    explicitOnFirstPage,
    explicitOnContentTab,
    unlabelledTabs,
    headingPlusSave,
    plainSaveNoHeading,
    noSaveButton,
    threeUnlabelledTabs
};
enum class TranscriptVariant { utf8, utf16le, utf8bom, csv };
enum class LocationTitles { plain, localized };
// The name a files-tab download is saved under, against the name its tile shows.
enum class DownloadName { asShown, upperCase, decomposed };

struct Timing {
    using ms = std::chrono::milliseconds;
    ms launch{800};
    ms activation{30};
    ms menu{30};
    ms window{80};
    ms searchToggle{50};
    ms filter{150};
    ms folderSwitch{100};
    ms settingsTab{80};
    ms panel{150};
    ms goTo{100};
    ms completion{30};
    ms goToClose{100};
    ms panelClose{100};
    ms transcriptWrite{200};
    ms notice{150};
    ms writeAfterNotice{500}; // noticeBeforeWrite: the content follows the notice by this much
    ms hover{0};
    ms downloadBase{300};
    ms downloadPerItem{20};
    ms result{50};
    ms nameRewrite{50};
    ms chunkInterval{0};
    ms slowChunkInterval{500};
    double slowness = 1.0;
};

struct Hang {
    std::chrono::milliseconds from{0};
    std::chrono::milliseconds until{0};
};

// Every switch is off by default; each one changes what the automation meets.
struct Faults {
    // process
    bool launchFails = false;
    bool activationRefused = false;
    bool eventCreationFails = false;
    std::optional<std::chrono::milliseconds> launchDelay; // replaces Timing::launch
    // While a launch is under way (until its first window), the "채팅" menu item does nothing.
    bool chatsMenuItemWaitsForLaunch = false;
    std::chrono::milliseconds axLatency{0};
    // Latency of one attribute or action, in place of axLatency.
    std::map<ax::Attribute, std::chrono::milliseconds> attributeLatency;
    std::map<ax::Action, std::chrono::milliseconds> actionLatency;
    std::optional<Hang> axHang;
    // chat list
    bool loggedOut = false;
    bool chatsMenuItemMissing = false;
    bool chatsSidebarAXPressUnsupported = false;
    bool sidebarLabelOnlyInHelp = false;
    bool searchToggleMissing = false;
    bool searchFieldRejectsValue = false;
    bool filterIgnoresQuery = false;
    // The filter compares names canonically (composed and decomposed Hangul alike) instead of by code units.
    bool canonicalFilter = false;
    std::optional<std::chrono::milliseconds> filterDelay; // replaces Timing::filter
    bool rebuildRowsOnFilter = false;
    bool rowsRejectSelection = false;
    // open room
    bool rowMenuUnsupported = false;
    bool rowMenuLacksOpen = false;
    bool roomWindowNotOpening = false;
    bool roomTitleDiffers = false;
    // room menu
    bool menuButtonMissing = false;
    bool menuButtonAXPressUnsupported = false;
    bool drawerItemMissing = false;
    bool drawerSubmenuAlwaysPresent = false;
    bool tabItemMissing = false;
    bool drawerTabNotSelected = false;
    bool settingsItemMissing = false;
    bool settingsWindowNotOpening = false;
    // A room-settings window ignores this many presses of its close button before it closes.
    int settingsRefusesClose = 0;
    // export
    SettingsLayout settingsLayout = SettingsLayout::explicitOnContentTab;
    bool tabPressIneffective = false;
    bool savePanelNotOpening = false;
    bool focusNotInPanel = false;
    bool goToShortcutIgnored = false;
    bool pathFieldNotFocused = false;
    bool completionSelectsNothing = false;
    bool goToStaysOpen = false;
    bool wherePopupMissing = false;
    bool goToNavigatesElsewhere = false;
    bool markWrongItem = false;
    LocationTitles locationTitles = LocationTitles::plain;
    bool nameFieldMissing = false;
    bool nameFieldReadOnly = false;
    bool okNeverEnabled = false;
    bool panelRewritesName = false;
    // The rewrite happens within the write of the name, before anything else can read the field.
    bool panelRewritesNameAtOnce = false;
    bool sheetAfterSave = false;
    bool writeNever = false;
    bool writeEmpty = false;
    bool writeElsewhere = false;
    bool slowWritePauses = false;
    int writeChunks = 1;
    TranscriptVariant transcript = TranscriptVariant::utf8;
    bool noticeMissing = false;
    bool noticeBeforeWrite = false;
    bool noticeButtonDisabled = false;
    bool settingsClosesAfterSave = false;
    // folders
    bool tabLabelShowsSelected = false;
    std::optional<int> unmarkedTab; // that tab's label carries no folder marker
    bool englishFolderMarker = false;
    bool tabAXPressUnsupported = false;
    bool folderPressIneffective = false;
    bool stripScrollRejects = false;
    bool quietMenuItemMissing = false;
    bool quietWindowNotOpening = false;
    int quietEntryIndex = 0;
    bool chatTableMissing = false;
    // drawer
    bool itemCountMissing = false;
    bool thousandsCount = false;
    bool headerMissing = false;
    bool gridMissing = false;
    bool gridScrollRejects = false;
    bool clearButtonMissing = false;
    bool clearIneffective = false;
    bool clickSelectsTwo = false;
    bool tileClickOpensViewer = false;
    bool checkboxAXPressUnsupported = false;
    bool checkboxAlwaysShown = false;
    bool downloadButtonMissing = false;
    bool downloadButtonDisabled = false;
    bool labelledDownload = false;
    bool selectAllBothTabs = false;
    bool expiredInOverlay = false;
    bool nonFiniteFrames = false;
    bool virtualizedGrid = false;
    bool resizeInPlace = false; // resizeDrawer re-lays the same grid elements out instead of rebuilding them
    bool selectionKeptAfterDownload = false;
    bool singleWithoutNumber = false;
    bool overwriteCollision = false;
    DownloadName downloadName = DownloadName::asShown;
    bool realImages = false;
    bool resultMissing = false;
    bool resultEnglish = false;
    bool resultThousands = false;
    bool resultNoCloseButton = false;
    bool resultNotFocused = false;
    std::optional<int> resultMissingFrom;
};

struct Scenario {
    std::vector<Room> rooms;
    QStringList folders{QStringLiteral("전체")}; // tab names; the first holds every room that is not quiet
    Language language = Language::ko;
    bool running = false;
    bool installed = true;
    bool trusted = true;
    MainWindowState mainWindow = MainWindowState::open;
    bool searchVisible = false;
    QString searchText;
    int selectedFolder = 0;
    QString bundleVersion = QStringLiteral("2000");
    QString panelInitialDir; // empty: Documents in the home folder if it exists, else the home folder
    QString myName = QStringLiteral("김민수");
    Faults faults;
    Timing timing;
    // The bytes of a drawer item without content of its own (media: index in `media`, else in `files`);
    // none: a few deterministic bytes.
    std::function<QByteArray(const Room&, bool media, int index)> itemContent;
    // Called after the messenger changed a conversation (a message "sent" from a room's input).
    std::function<void(const Scenario&)> changed;
};

} // namespace sim
