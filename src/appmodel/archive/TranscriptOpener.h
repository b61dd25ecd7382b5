#pragma once

#include "core/ChatTranscript.h"

#include <QObject>

#include <functional>
#include <optional>

class ArchiveState;
class WindowState;

// The way into the PDF sheet: reads a listed or chosen transcript off the main thread, then shows the sheet
// with it, or the alert with the reading error.
class TranscriptOpener : public QObject {
    Q_OBJECT
public:
    using Reader = std::function<ChatTranscript(const QString& path, const std::optional<QString>& title)>;

    TranscriptOpener(ArchiveState& archive, WindowState& window, QObject* parent = nullptr);
    // Tests hand in their own reader.
    void setReader(Reader reader) { read = std::move(reader); }

    // Reads `path` (`title` as the fallback title) unless the window is busy, then shows the PDF sheet.
    void preparePDF(const QString& path, const std::optional<QString>& title);

private:
    ArchiveState& archive;
    WindowState& window;
    Reader read;
};
