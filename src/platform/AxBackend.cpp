/*
 * Makes and hashes element handles and turns the enums of the accessibility layer into their AX
 * strings. Handles carry a backend pointer and an id, and the hash uses the same two fields that
 * equality compares. The name functions are plain lookups without state, so they can be called in
 * any order.
 */
#include "platform/AxBackend.h"

#include <functional>

namespace ax {

std::size_t ElementHash::operator()(const Element& e) const noexcept {
    // Ids from two backends may coincide, so the owner is mixed in; the shift keeps the two hashes
    // from simply cancelling when they are equal.
    return std::hash<quint64>()(e.id()) ^ (std::hash<const void*>()(e.owner()) << 1);
}

// Friendship is not inherited, so a derived backend cannot fill a handle itself and goes through
// here. An id of 0 gives a handle that reads as null whatever its owner, so real elements need a
// nonzero id.
Element Backend::mint(Backend* owner, quint64 id) {
    Element e;
    e.owner_ = owner;
    e.id_ = id;
    return e;
}

QString name(Attribute a) {
    // There is no default label, so a compiler that checks enum switches can report an attribute
    // without a case.
    switch (a) {
    case Attribute::role:
        return QStringLiteral("AXRole");
    case Attribute::title:
        return QStringLiteral("AXTitle");
    case Attribute::description:
        return QStringLiteral("AXDescription");
    case Attribute::value:
        return QStringLiteral("AXValue");
    case Attribute::help:
        return QStringLiteral("AXHelp");
    case Attribute::identifier:
        return QStringLiteral("AXIdentifier");
    case Attribute::placeholderValue:
        return QStringLiteral("AXPlaceholderValue");
    case Attribute::children:
        return QStringLiteral("AXChildren");
    case Attribute::parent:
        return QStringLiteral("AXParent");
    case Attribute::windows:
        return QStringLiteral("AXWindows");
    case Attribute::rows:
        return QStringLiteral("AXRows");
    case Attribute::selectedRows:
        return QStringLiteral("AXSelectedRows");
    case Attribute::selected:
        return QStringLiteral("AXSelected");
    case Attribute::position:
        return QStringLiteral("AXPosition");
    case Attribute::size:
        return QStringLiteral("AXSize");
    case Attribute::numberOfCharacters:
        return QStringLiteral("AXNumberOfCharacters");
    case Attribute::menuBar:
        return QStringLiteral("AXMenuBar");
    case Attribute::minimized:
        return QStringLiteral("AXMinimized");
    case Attribute::closeButton:
        return QStringLiteral("AXCloseButton");
    case Attribute::focused:
        return QStringLiteral("AXFocused");
    case Attribute::focusedWindow:
        return QStringLiteral("AXFocusedWindow");
    case Attribute::focusedUIElement:
        return QStringLiteral("AXFocusedUIElement");
    case Attribute::enabled:
        return QStringLiteral("AXEnabled");
    case Attribute::horizontalScrollBar:
        return QStringLiteral("AXHorizontalScrollBar");
    case Attribute::menuItemMarkChar:
        return QStringLiteral("AXMenuItemMarkChar");
    }
    // Reached only by a value outside the enumeration, which gets a null string.
    return {};
}

// The argument is ignored because the enumeration has a single value; a second one would need a
// switch here.
QString name(ParameterizedAttribute) {
    return QStringLiteral("AXStringForRange");
}

QString name(Action a) {
    switch (a) {
    case Action::press:
        return QStringLiteral("AXPress");
    case Action::raise:
        return QStringLiteral("AXRaise");
    case Action::showMenu:
        return QStringLiteral("AXShowMenu");
    case Action::cancel:
        return QStringLiteral("AXCancel");
    }
    // As for attributes, a value that is no enumerator ends up here and gives a null string.
    return {};
}

} // namespace ax
