#pragma once

#include "core/ChatExport.h"
#include "core/ChatTranscript.h"
#include "core/TranscriptError.h"
#include "platform/Cancel.h"
#include "platform/FileSystemError.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

class ArchiveButton;
class Desktop;
class QCheckBox;
class QComboBox;
class QFont;
class QLabel;
class QVBoxLayout;
class QWidget;

// The sheet that turns a transcript the main window has read into a chat PDF: the own-name choice, the
// attachment options, a two-bubble preview, the export in the background with its progress and result, and
// opening the room folder or the PDF afterwards.
class ChatPDFSheet : public QDialog {
    Q_OBJECT
public:
    struct Saved {
        ChatExport::Result result;
    };
    struct Failed {
        QString message;
    };
    struct Ready {};
    struct Writing {};
    using Phase = std::variant<Saved, Failed, Ready, Writing>;

    // Runs the export; the default is ChatExport::save. The token fires when the sheet goes (the application
    // quits) while the export runs.
    using Exporter = std::function<ChatExport::Result(
        const ChatTranscript&, const std::optional<QString>& myName, const QString& source,
        const QString& exportFolder, const ChatExport::Options&, const CancelToken&)>;
    // Opens a PDF in the application's own PDF window.
    using OpenWindow = std::function<void(const QString& pdf)>;

    // `exportFolder` is the export folder in force now; the sheet keeps it whatever happens later.
    ChatPDFSheet(ChatTranscript transcript, QString source, QString exportFolder, QString defaultOwnName,
                 OpenWindow openWindow, QWidget* parent = nullptr);
    // An export still running stops and undoes what it wrote.
    ~ChatPDFSheet() override;

    void setDesktop(Desktop* desktop) { linkDesktop = desktop; }
    void setExporter(Exporter exporter) { run = std::move(exporter); }

    const Phase& phase() const { return current; }
    const std::optional<QString>& selectedOwnName() const { return ownName; }
    void setSelectedOwnName(const std::optional<QString>& name);
    const ChatExport::Options& attachments() const { return options; }
    QString exportFolder() const { return folder; }
    // Whether the stored name is missing from this conversation, so the user must choose.
    bool showsNameWarning() const;

    // The preview's messages, each with whether it is drawn as the user's own: the other party's first
    // message and then the own first message when an own name is chosen and writes; otherwise the first two
    // messages.
    static std::vector<std::pair<ChatTranscript::Message, bool>>
    previewMessages(const ChatTranscript& transcript, const std::optional<QString>& ownName);

    // The lines a preview bubble shows of `text` at `width` pixels in `font`: broken at the text's own line
    // breaks and wrapped, at most two, the last cut with an ellipsis when more text follows. Only the text's
    // beginning (what two lines can hold) is laid out, however long the text.
    static QStringList bubbleLines(const QString& text, const QFont& font, int width);

    // Starts the export unless one runs.
    void save();

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void refresh();
    void refreshPreview();
    void repaint();
    void openPdf();
    void setPhase(Phase phase);

    ChatTranscript transcript;
    QString source;
    QString folder;
    QString defaultOwnName;
    OpenWindow openWindow;
    Desktop* linkDesktop;
    Exporter run;
    CancelSource exportCancel;

    std::optional<QString> ownName;
    Phase current = Ready{};
    ChatExport::Options options;

    QWidget* optionsRegion = nullptr;
    QWidget* preview = nullptr;
    QVBoxLayout* previewBubbles = nullptr;
    QComboBox* namePicker = nullptr;
    QLabel* nameWarning = nullptr;
    QCheckBox* includePhotos = nullptr;
    QCheckBox* includeFiles = nullptr;
    QCheckBox* matchPhotoTimes = nullptr;
    QWidget* savedRegion = nullptr;
    QLabel* savedFolder = nullptr;
    QLabel* savedCounts = nullptr;
    QLabel* savedUnmatched = nullptr;
    QWidget* errorRow = nullptr;
    QLabel* errorLine = nullptr;
    QWidget* progress = nullptr;
    ArchiveButton* cancelButton = nullptr;
    ArchiveButton* exportButton = nullptr;
    ArchiveButton* closeButton = nullptr;
    ArchiveButton* folderButton = nullptr;
    ArchiveButton* pdfButton = nullptr;
    QList<QWidget*> rules;
    QList<QLabel*> secondaryLabels;
};
