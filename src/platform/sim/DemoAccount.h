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
    // The largest account file read: a fresh account takes about 0.6 MB, and years of messages sent in the
    // demo would not reach this.
    static constexpr qint64 maxAccountBytes = 16 * 1024 * 1024;
    // The largest kept drawer item read back; the generated ones stay far below.
    static constexpr qint64 maxItemBytes = 16 * 1024 * 1024;

    // What the last `load` found in the folder.
    enum class Found {
        account,    // the stored account, read
        nothing,    // no stored account: a fresh one was made and stored
        unreadable, // a stored account it could not read (not an account of this format, not a regular file,
                    // or larger than `maxAccountBytes`): moved aside as "account.json.bad", never opened
                    // when it is no regular file, and replaced by a fresh account
    };

    // "demo-messenger" in the application's data folder.
    static QString defaultFolder();

    explicit DemoAccount(QString folder);

    // The stored account as a scenario (messenger not running, no windows), made and stored first when there
    // is none; an unreadable account is kept as "account.json.bad" and replaced (`found` says which). The
    // scenario stores its own changes (sent messages) and generates drawer contents into "media" on first
    // download.
    Scenario load();
    Found found() const { return lastFound; }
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
    Found lastFound = Found::nothing;
};

} // namespace sim
