#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP as a Qt signal on the main thread. The handler only writes a byte into a pipe
// (all a signal handler may safely do); the main thread's event loop reads it and emits `received`. One
// object per process.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    // Puts the default handlers back.
    ~TerminationSignals() override;

signals:
    void received();

private:
    QSocketNotifier* notifier = nullptr;
};
