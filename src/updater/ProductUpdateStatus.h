#pragma once

#include "updater/FeedItem.h"
#include "updater/ReleaseNotesText.h"
#include "updater/Updater.h"

#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// The one shared state of update checks that the settings window shows: the newest release with its notes,
// whether a check runs, when the last one ended and whether the last quiet check failed. Nothing is kept
// across launches.
class ProductUpdateStatus : public QObject {
    Q_OBJECT
public:
    struct Release {
        QString version;
        // Plain text of at most 1800 characters.
        std::optional<QString> notes;
        // An https page of the release.
        std::optional<QUrl> url;

        bool operator==(const Release&) const = default;
    };

    // Where hosted release notes may come from, and how long a fetch may take.
    struct NotesSource {
        // Hosts (with ":port" when not the default) that serve release-notes pages.
        QStringList allowedHosts;
        std::chrono::milliseconds timeout{8000};
    };

    static inline const QString errorTitle = QStringLiteral("업데이트를 확인하지 못했어요");
    static inline const QString neverCheckedTitle = QStringLiteral("새 버전 확인");
    static inline const QString upToDateTitle = QStringLiteral("설치 가능한 새 버전이 없어요");
    static inline const QString errorSymbol = QStringLiteral("exclamationmark.triangle.fill");
    static inline const QString neverCheckedSymbol = QStringLiteral("arrow.down.circle");
    static inline const QString upToDateSymbol = QStringLiteral("checkmark.circle.fill");

    // Limits of hosted release notes.
    static constexpr qint64 maxNotesBytes = 128000;
    static constexpr int maxNotesBlocks = upd::ReleaseNotesText::maxBlocks;
    static constexpr int maxNotesCharacters = upd::ReleaseNotesText::maxCharacters;

    explicit ProductUpdateStatus(NotesSource source = standardNotesSource(), QObject* parent = nullptr);
    ~ProductUpdateStatus() override;

    // The instance the application and the settings window share.
    static ProductUpdateStatus& shared();
    // The build's release-notes host with an 8-second limit.
    static NotesSource standardNotesSource();

    const std::optional<Release>& release() const { return found_; }
    const std::optional<QDateTime>& lastChecked() const { return checkedAt; }
    bool hasError() const { return failed; }
    bool isChecking() const;
    bool needsInitialCheck() const;
    QString title() const;
    QString symbol() const;
    // The updater being observed, while it lives.
    upd::Updater* updater() const { return observed.data(); }
    // Whether a release-notes page is still being fetched.
    bool loadingNotes() const { return notesLoads > 0; }

    // Binds the status to `updater`, replacing any earlier one; the in-progress flag is read at once.
    void observe(upd::Updater& updater);
    // A check without windows; refused silently when no updater lives or it cannot check now.
    void check();

    // Release notes as short plain text: break tags become line feeds, other tags go, "&amp;" and "&nbsp;"
    // are decoded, and the result is trimmed and cut to 1800 characters; none when nothing is left.
    static std::optional<QString> notesText(const QString& html);
    // The text of the first blocks (headings, paragraphs, list items, quotations) of a page, in document
    // order, at most 24 of them, joined by blank lines. Runs in time linear in the page.
    static QString firstBlocks(QStringView html);
    // Fetches an allow-listed release-notes page and extracts its first blocks; none when the page is
    // refused or cannot be read. Never throws.
    static QCoro::Task<std::optional<QString>> hostedNotes(QUrl url, NotesSource source);
    // Whether `url` may be fetched as a release-notes page at all.
    static bool notesPageAllowed(const QUrl& url, const QStringList& allowedHosts);

signals:
    // Any field changed.
    void changed();

private:
    void found(const upd::FeedItem& item);
    void finish(bool error);
    void setSessionActive(bool active);
    QCoro::Task<void> loadNotes(QString version, QUrl url);

    NotesSource notesSource;
    std::optional<Release> found_;
    bool inlineCheck = false;
    bool sessionActive = false;
    std::optional<QDateTime> checkedAt;
    bool failed = false;
    int notesLoads = 0;
    QPointer<upd::Updater> observed;
    QList<QMetaObject::Connection> subscriptions;
};
