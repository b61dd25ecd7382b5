#pragma once

#include <QString>
#include <QUuid>

// One room name of the messenger's chat list, with an identifier that is new for every listing.
struct ChatNameOption {
    QUuid id;
    QString name; // as the list shows it
};
