#include "kit/appearance/ThemeManager.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The desktop portal's settings interface, answering from a thread of its own so that the theme's
// blocking read can be served.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // 1 is taken as dark and 2 as light. The value stays at 1 throughout, so the portal's thread
    // can read it without a lock; later changes travel in the signal alone.
    uint scheme = 1;

public slots:
    QDBusVariant Read(const QString& group, const QString& key) {
        if (group != QStringLiteral("org.freedesktop.appearance") || key != QStringLiteral("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(0u))));
        // Read answers with a variant inside a variant, so a reader has to unwrap twice. The
        // signal below wraps its value once.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(scheme))));
    }
};

// What the portal sends when the desktop's preference changes.
void announce(QDBusConnection& bus, uint value) {
    // Path, interface and member have to match what the theme subscribes to, or the bus will not
    // deliver the signal to it.
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                     QStringLiteral("org.freedesktop.portal.Settings"),
                                                     QStringLiteral("SettingChanged"));
    signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
           << QVariant::fromValue(QDBusVariant(QVariant(value)));
    bus.send(signal);
}

} // namespace

TEST(ThemePortalTest, SystemFollowsTheDesktopPortalLive) {
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    QProcess daemon;
    // Without forking, the daemon remains this process's child and can be terminated later. It
    // prints its address as the first line, which both connections need.
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address")});
    ASSERT_TRUE(daemon.waitForStarted(5000));
    ASSERT_TRUE(daemon.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();

    // Two named connections make portal and theme separate peers, so calls really pass through the
    // daemon.
    QDBusConnection portalBus = QDBusConnection::connectToBus(address, QStringLiteral("portal"));
    QDBusConnection appBus = QDBusConnection::connectToBus(address, QStringLiteral("app"));
    ASSERT_TRUE(portalBus.isConnected());
    ASSERT_TRUE(appBus.isConnected());

    QThread thread;
    auto* portal = new FakePortal;
    portal->moveToThread(&thread);
    // The portal belongs to the thread and has no parent, so its deletion is tied to the thread's
    // end.
    QObject::connect(&thread, &QThread::finished, portal, &QObject::deleteLater);
    thread.start();
    // Runs however the test ends.
    const auto cleanUp = qScopeGuard([&] {
        // Calls are cut off before the thread stops, and the thread is waited for because
        // destroying a running QThread aborts the program.
        portalBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("app"));
        thread.quit();
        thread.wait();
        daemon.terminate();
        daemon.waitForFinished(5000);
        QApplication::setPalette(ThemeManager::lightPalette());
    });
    ASSERT_TRUE(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal,
                                         QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    QApplication::setPalette(ThemeManager::lightPalette());
    {
        // The inner block destroys the theme before the guard disconnects its bus.
        ThemeManager theme(appBus);
        EXPECT_EQ(theme.systemScheme(), ColorScheme::dark);
        EXPECT_EQ(theme.scheme(), ColorScheme::dark);

        QSignalSpy changed(&theme, &ThemeManager::schemeChanged);
        announce(portalBus, 2);
        ASSERT_TRUE(changed.wait(5000));
        EXPECT_EQ(theme.scheme(), ColorScheme::light);

        // A forced mode ignores the desktop; "system" follows it again.
        theme.setAppearance(ProductAppearance::dark);
        announce(portalBus, 1);
        // Made after the switch to dark, so that change is not counted. The wait also gives the
        // announced value time to arrive: systemScheme() follows it, while the shown scheme was
        // dark already.
        QSignalSpy ignored(&theme, &ThemeManager::schemeChanged);
        EXPECT_FALSE(ignored.wait(300));
        EXPECT_EQ(theme.systemScheme(), ColorScheme::dark);
        EXPECT_EQ(theme.scheme(), ColorScheme::dark);
        // Going through light first shows that the final dark comes from the desktop's value and
        // is not left over from the forced mode.
        theme.setAppearance(ProductAppearance::light);
        theme.setAppearance(ProductAppearance::system);
        EXPECT_EQ(theme.scheme(), ColorScheme::dark);
    }
}

#include "ThemePortalTest.moc"
