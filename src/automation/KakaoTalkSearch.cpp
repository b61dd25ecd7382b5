// Finding a room by its exact name in the messenger's chat list, and ending that search.
#include "automation/KakaoError.h"
#include "automation/KakaoTalk.h"
#include "automation/KakaoTalkElements.h"
#include "platform/Text.h"

#include <exception>

using namespace std::chrono_literals;
using kakao::hasRole;

namespace {
// The messenger shows team chats with one of these before the name; tried in this order.
const QStringList& teamChatPrefixes() {
    // The comma and trailing blank are part of each prefix and count towards its length: "Team
    // Chat, " is 11 characters.
    static const QStringList prefixes{QStringLiteral("팀채팅, "), QStringLiteral("Team Chat, ")};
    return prefixes;
}

// How long the list gets to filter after a query is set, before the poll starts.
constexpr auto filterWait = 550ms;
} // namespace

// Connects to the messenger, reveals its chat list, writes the name into the search field and
// collects the rows that match exactly. On success the query and the window are left in place,
// because openRoom checks both before it ends the search. Once the session exists, each failure
// handled here calls finishSearch before throwing.
QCoro::Task<KakaoTalk::SearchResults> KakaoTalk::searchRooms(QString name, CancelToken token) {
    if (!isTrusted())
        throw KakaoError(KakaoError::Kind::permission);

    // Whether this search opens the chat list, decided before anything is touched.
    bool openedList = true;
    const auto running = env.apps->runningApplications(QString::fromLatin1(apps::messengerBundleId));
    if (!running.empty()) {
        const auto windows =
            applicationElement(running.front()).attribute<std::vector<ax::Element>>(ax::Attribute::windows);
        // Unreadable windows count as a list that was already open, so cleanup will not close a
        // window the user may have had.
        if (!windows)
            openedList = false;
        else
            openedList = !mainChatWindow(std::vector<AXNode>(windows->begin(), windows->end()));
    }

    const Connection connection = co_await connect(token);
    const AXNode root = connection.root;
    AXNode window;
    // No session exists until the window is known, so errors in this stretch go through
    // earlyCleanUp instead of finishSearch directly.
    try {
        co_await closePreviousSettings(root, token);
        checkForBlockingWindow(root);
        window = co_await revealChatWindow(root, connection.app, token);
    } catch (...) {
        earlyCleanUp(root, openedList);
        throw;
    }

    const SearchSession session{connection.app, root, window, openedList};
    try {
        co_await setSearchVisibility(true, window, connection.app, token);
    } catch (...) {
        // No query has been written yet, hence nullopt: any text in the field belongs to someone
        // else and stays.
        finishSearch(session, std::nullopt);
        throw;
    }
    const auto field = searchField(window);
    if (!field) {
        finishSearch(session, std::nullopt);
        throw KakaoError(KakaoError::Kind::searchUnavailable);
    }
    env.ax->setAttributeValue(field->element, ax::Attribute::focused, true);

    // The full name goes first. "Team Chat, Budget" is searched as it stands and then, if nothing
    // matches, as "Budget".
    QStringList queries{name};
    if (const auto shortened = recoverTeamChatTitle(name))
        queries << *shortened;

    // Remembers what the field last accepted. If setting the second query fails, cleanup still has
    // to recognise the first one as its own text.
    std::optional<QString> written;
    for (const QString& query : queries) {
        // Set as the field's value in one step: no keystroke goes anywhere.
        if (env.ax->setAttributeValue(field->element, ax::Attribute::value, query) != ax::Error::success) {
            finishSearch(session, written);
            throw KakaoError(KakaoError::Kind::searchUnavailable);
        }
        written = query;
        std::optional<SearchResults> found;
        try {
            co_await env.sleep(filterWait, token);
            co_await env.poll(
                [&] {
                    // Rows count only while the field still holds this query; otherwise they could
                    // belong to text typed in the meantime.
                    const auto value = field->attribute<QString>(ax::Attribute::value);
                    if (!value || !text::same(*value, query))
                        return false;
                    const auto table = chatTable(window);
                    if (!table)
                        return false;
                    auto rows = exactMatches(*table, query);
                    if (rows.empty())
                        return false;
                    // Carries the query that matched, not necessarily the name asked for. openRoom
                    // compares the field, the rows and the window title with it.
                    found = SearchResults{query, session, *table, std::move(rows)};
                    return true;
                },
                token);
        } catch (...) {
            finishSearch(session, query);
            throw;
        }
        // The poll's own result is not needed: found is set only when at least one row matched.
        // When it is empty, the loop goes on to the next query.
        if (found)
            co_return std::move(*found);
    }
    finishSearch(session, written);
    throw KakaoError(KakaoError::Kind::noMatch);
}

// Looks the window up again, since the failed step may have left one open without returning it.
// The 0 for the application does no harm, because finishSearch reads only the window, root and
// openedList.
void KakaoTalk::earlyCleanUp(const AXNode& root, bool openedList) {
    if (!openedList)
        return;
    if (const auto window = mainChatWindow(root.nodes(ax::Attribute::windows)))
        finishSearch(SearchSession{0, root, *window, true}, std::nullopt);
}

// Removes only what the search added. With query "Budget", a field showing "Budget" is cleared,
// while one showing "Budget 2" ends the cleanup with text and window untouched. An empty field
// needs no clearing and still lets the window close.
void KakaoTalk::finishSearch(const SearchSession& session, const std::optional<QString>& query) {
    if (const auto field = searchField(session.window)) {
        const auto value = field->attribute<QString>(ax::Attribute::value);
        if (value && !value->isEmpty()) {
            // Someone else's text stays, and so does the window that shows it.
            if (!query || !text::same(*value, *query))
                return;
            env.ax->setAttributeValue(field->element, ax::Attribute::value, QString());
        }
    }
    if (!session.openedList)
        return;
    // An open save panel keeps the window, even one this search opened.
    if (anySavePanel(session.root))
        return;
    closeWindow(session.window, session.root);
}

// Takes the first cell of the row and the first static text in it as the room name. If that text
// is missing or empty the row yields nothing; later texts are not tried.
std::optional<std::pair<AXNode, QString>> KakaoTalk::chatCell(const AXNode& row) {
    const auto children = row.nodes(ax::Attribute::children);
    const auto cell = std::find_if(children.begin(), children.end(),
                                   [](const AXNode& n) { return hasRole(n, ax::role::cell); });
    if (cell == children.end())
        return std::nullopt;
    const auto parts = cell->nodes(ax::Attribute::children);
    const auto label = std::find_if(parts.begin(), parts.end(),
                                    [](const AXNode& n) { return hasRole(n, ax::role::staticText); });
    if (label == parts.end())
        return std::nullopt;
    const auto shown = label->displayedText();
    if (!shown || shown->isEmpty())
        return std::nullopt;
    return std::pair{*cell, *shown};
}

// Keeps the table's row order and all duplicates, because the index passed to openRoom is a
// position in this list.
std::vector<AXNode> KakaoTalk::exactMatches(const AXNode& table, const QString& name) {
    std::vector<AXNode> out;
    for (const AXNode& row : table.nodes(ax::Attribute::rows))
        if (const auto cell = chatCell(row); cell && text::same(cell->second, name))
            out.push_back(row);
    return out;
}

std::optional<QString> KakaoTalk::recoverTeamChatTitle(const QString& name) {
    for (const QString& prefix : teamChatPrefixes()) {
        if (!text::hasPrefix(name, prefix))
            continue;
        // Drop as many characters as the prefix has, then the blanks around the rest.
        const auto boundaries = text::graphemeBoundaries(name);
        // Counted in whole characters, not QChars: "팀채팅, " is 5 characters, yet takes 10 QChars
        // when its Hangul is stored decomposed. The clamp below keeps the lookup within the
        // boundaries of a name shorter than that count.
        const qsizetype count = text::graphemeCount(prefix);
        const QString rest =
            name.mid(boundaries[std::min(count, qsizetype(boundaries.size() - 1))]).trimmed();
        // A name that is nothing but the prefix gives no second query, so an empty search is never
        // written.
        if (rest.isEmpty())
            return std::nullopt;
        return rest;
    }
    return std::nullopt;
}
