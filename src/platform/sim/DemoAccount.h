#pragma once

#include "platform/sim/Scenario.h"

#include <QByteArray>
#include <QString>

namespace sim {

// The messenger account the Linux application uses in place of the real messenger: a handful of rooms (two
// with one name, folder tabs, quiet chats), conversations of some length and drawer photos and files. It is
// made on first use in its folder and survives restarts; deleting the folder resets it. Only the account is
// stored (conversations, drawer items, the trust flag), never the windows or the selection.
class DemoAccount {
public:
    inline static const QString folderName = QStringLiteral("demo-messenger");
    inline static const QString accountFile = QStringLiteral("account.json");
    inline static const QString badSuffix = QStringLiteral(".bad");
    inline static const QString mediaFolder = QStringLiteral("media");
    static constexpr int formatVersion = 1;

    // "demo-messenger" in the application's data folder.
    static QString defaultFolder();

    explicit DemoAccount(QString folder);

    // The stored account as a scenario (messenger not running, no windows), made and stored first when there
    // is none; an unreadable account is kept as "account.json.bad" and replaced. The scenario stores its own
    // changes (sent messages) and generates drawer contents into "media" on first download.
    Scenario load();
    // Stores the trust flag of the demo's permission.
    void setTrusted(bool trusted);

    // A fresh account, the same every time.
    static Scenario generate();
    // The account as stored, and back.
    static QByteArray toJson(const Scenario& account);
    static std::optional<Scenario> fromJson(const QByteArray& json);
    // The bytes of a drawer item: a generated photo, video bytes or a file; the same for the same item.
    static QByteArray generateContent(const Room& room, bool media, int index);

private:
    QString root;
};

} // namespace sim
