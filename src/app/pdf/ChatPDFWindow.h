#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class ChatPDFViewer;
class Desktop;
class Preferences;

// A "chat-pdf" window: one chat PDF filling the window, titled after the file.
class ChatPDFWindow : public QWidget {
    Q_OBJECT
public:
    explicit ChatPDFWindow(const QString& path, QWidget* parent = nullptr);
    ChatPDFViewer* viewer() const { return view; }

    static constexpr int defaultWidth = 650;
    static constexpr int defaultHeight = 780;

private:
    ChatPDFViewer* view;
};

// The "chat-pdf" window group: one window per PDF file, keyed by its absolute path; opening a file that
// already has a window brings that window forward without reloading it.
class PdfWindowRegistry : public QObject {
    Q_OBJECT
public:
    // `preferences` gives the windows the interface size; `desktop` opens their links (the system's when
    // none).
    explicit PdfWindowRegistry(Preferences* preferences = nullptr, Desktop* desktop = nullptr,
                               QObject* parent = nullptr);
    // The windows go with the registry: they use its desktop.
    ~PdfWindowRegistry() override;

    ChatPDFWindow* open(const QString& path);
    // The open window of a file, if any.
    ChatPDFWindow* window(const QString& path) const;

private:
    static QString key(const QString& path);
    Preferences* preferences;
    Desktop* desktop;
    QHash<QString, QPointer<ChatPDFWindow>> windows;
};
