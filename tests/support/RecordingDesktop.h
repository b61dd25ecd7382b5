#pragma once

#include "appmodel/Desktop.h"

#include <QList>
#include <QUrl>

// A desktop that records the folders and files it would open instead of opening them.
struct RecordingDesktop : Desktop {
    using Desktop::Desktop;
    QList<QUrl> opened;
    bool open(const QUrl& url) override {
        opened.append(url);
        return true;
    }
};
