/*
 * Maps the case a sheet holds to a fixed string, whatever the case's contents.
 */
#include "appmodel/window/RoomBoardSheet.h"

QString RoomBoardSheet::identifier() const {
    switch (kind()) {
    case Kind::searchResults:
        return QStringLiteral("searchResults");
    case Kind::pdf:
        return QStringLiteral("pdf");
    case Kind::picker:
        return QStringLiteral("picker");
    }
    return {};
}
