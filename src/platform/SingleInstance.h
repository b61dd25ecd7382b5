#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>

class QDeadlineTimer;
class QLocalServer;

// One running application per user and settings file, as the desktop the application was designed for keeps
// every application: a second start hands over to the running one, which comes to the front, and ends. Two
// processes on one settings file would each write their own rooms over the other's.
//
// The first start holds an advisory lock (flock) on a file in a private folder of the user's, 0700: the
// folder "quillary" in XDG_RUNTIME_DIR, or "quillary-<uid>" in the temporary folder without one (or when it
// cannot be used). The kernel lets the lock go with the process however it ends, kill -9 included. The lock
// holder listens on a local socket beside the lock file; a later start that finds the lock taken connects,
// asks, and waits for the answer. Both ends check that the other is the same user. The lock's and the
// socket's names are made from the settings file's path, so starts with other settings never meet.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        first,      // no other start runs on these settings: this one goes on and answers later starts
        handedOver, // the running start was asked to come to the front and said it did: this one ends
        unanswered, // a running start holds the lock but did not answer within the patience given
    };

    // `settingsFile`: the settings file the starts share.
    explicit SingleInstance(const QString& settingsFile, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock, or asks the start that holds it to come to the front, trying again until `patience`
    // has passed while the holder is still starting (not listening yet) or busy. Where no private folder
    // can be had, the start goes on as the first, unguarded.
    Claim claim(std::chrono::milliseconds patience = std::chrono::seconds(20));

    // The private folder, empty where none could be had.
    QString folder() const { return privateFolder; }
    // The local socket the lock holder listens on.
    QString socketPath() const;

signals:
    // A later start asked this one to come to the front (on the main thread, once per start).
    void activationRequested();

private:
    bool takeLock();
    void listen();
    void answerPending();
    bool askToFront(const QDeadlineTimer& deadline) const;

    QString privateFolder;
    QByteArray name; // the lock's and the socket's name, from the settings file's path
    int lock = -1;
    QLocalServer* server = nullptr;
};
