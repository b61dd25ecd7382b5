/*
 * Builds one dialog whose labels and buttons serve all four states. Each show method sets or
 * clears the release and the label texts, then calls setState, which reads those texts to decide
 * what is visible, so the texts must be in place before that call. The install button doubles as
 * the plain OK button outside the found state, and a click emits installRequested only while a
 * release is held.
 */
#include "updater/UpdateWindow.h"

#include "platform/Text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace upd {

namespace {
// Without a fixed format, QLabel guesses from the text and would render markup from a feed as rich
// text.
QLabel* plainLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}
} // namespace

UpdateWindow::UpdateWindow(QString appName, QString currentVersion, QWidget* parent)
    : QDialog(parent), appName(std::move(appName)), currentVersion(std::move(currentVersion)) {
    setObjectName(QStringLiteral("update-window"));
    setWindowTitle(windowTitle);
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(380);

    auto* column = new QVBoxLayout(this);
    heading = plainLabel(this);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    detail = plainLabel(this);
    // Long notes scroll: the window is kept within the screen, and its buttons with it.
    notesArea = new QScrollArea(this);
    notesArea->setObjectName(QStringLiteral("update-notes-area"));
    notesArea->setWidgetResizable(true);
    notesArea->setFrameShape(QFrame::NoFrame);
    notesArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    notes = plainLabel(notesArea);
    notes->setObjectName(QStringLiteral("update-notes"));
    notes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    notesArea->setWidget(notes);
    column->addWidget(heading);
    column->addWidget(detail);
    column->addWidget(notesArea, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    later = new QPushButton(laterTitle, this);
    install = new QPushButton(installTitle, this);
    install->setDefault(true);
    buttons->addWidget(later);
    buttons->addWidget(install);
    column->addLayout(buttons);

    connect(later, &QPushButton::clicked, this, &QDialog::reject);
    connect(install, &QPushButton::clicked, this, [this] {
        if (current == State::found && release) {
            // Copied before accept(), because code reacting to the closing may reset release.
            // WA_DeleteOnClose defers deletion to the event loop, so the signal can still be
            // emitted after the close.
            const FeedItem item = *release;
            accept();
            emit installRequested(item);
        } else {
            accept();
        }
    });
    showChecking();
}

void UpdateWindow::setState(State state) {
    current = state;
    const bool found = state == State::found;
    // A found release without notes, or with an empty text, hides the whole scroll area.
    notesArea->setVisible(found && !notes->text().isEmpty());
    later->setVisible(found);
    // While checking neither button shows; upToDate and failed show this one alone, and found
    // shows both.
    install->setVisible(state != State::checking);
    install->setText(found ? installTitle : okTitle);
    detail->setVisible(!detail->text().isEmpty());
}

void UpdateWindow::showChecking() {
    release.reset();
    heading->setText(checkingText);
    detail->clear();
    notes->clear();
    setState(State::checking);
}

void UpdateWindow::showFound(const FeedItem& item, const std::optional<QString>& text) {
    release = item;
    heading->setText(foundText);
    // The feed's version is outside text: it may not turn the rest of the line around.
    QString line = appName + QLatin1Char(' ') + text::isolated(item.displayVersionString);
    // For "App", a found version 2.0 and a current version 1.9 the line reads "App 2.0 (현재 1.9)";
    // with no current version it ends after 2.0.
    if (!currentVersion.isEmpty())
        line += QStringLiteral(" (현재 ") + currentVersion + QLatin1Char(')');
    detail->setText(line);
    notes->setText(text.value_or(QString()));
    setState(State::found);
}

void UpdateWindow::showUpToDate() {
    release.reset();
    heading->setText(upToDateText);
    detail->setText(appName + QLatin1Char(' ') + currentVersion);
    notes->clear();
    setState(State::upToDate);
}

void UpdateWindow::showFailed() {
    release.reset();
    heading->setText(failedText);
    detail->clear();
    notes->clear();
    setState(State::failed);
}

} // namespace upd
