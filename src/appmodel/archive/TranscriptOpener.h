#pragma once

#include "core/ChatTranscript.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;
class RoomBoardState;

// The two ways into the PDF sheet: reading a listed or chosen transcript off the main thread and showing the
// sheet with it, or the alert with the reading error.
class TranscriptOpener : public QObject {
    Q_OBJECT
public:
    using Reader = std::function<ChatTranscript(const QString& path, const std::optional<QString>& title)>;

    inline static const QString chooserTitle = QStringLiteral("대화 TXT 선택");
    inline static const QString chooserPrompt = QStringLiteral("선택");
    inline static const QString filterName = QStringLiteral("대화 파일");

    // `window` carries the file chooser's sheet.
    TranscriptOpener(RoomBoardState& board, QWidget* window, QObject* parent = nullptr);
    // Tests hand in their own reader.
    void setReader(Reader reader) { read = std::move(reader); }

    // Reads `path` (`title` as the fallback title) unless the window is busy, then shows the PDF sheet.
    void preparePDF(const QString& path, const std::optional<QString>& title);
    // Shows the transcript chooser as a sheet, starting in the export folder; a chosen file goes to
    // preparePDF.
    void chooseTranscript();
    // The chooser's file patterns: plain text and comma-separated files, whose layout the reader tells apart
    // by the header line.
    static QStringList filePatterns();

private:
    static QCoro::Task<void> readInBackground(QPointer<TranscriptOpener> self, Reader reader, QString path,
                                              std::optional<QString> title);

    RoomBoardState& board;
    QPointer<QWidget> window;
    Reader read;
};
