#pragma once

#include "platform/AxBackend.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace sim {

// One element of the simulated desktop. The desktop owns every element; the tree links are raw pointers that
// live as long as the element. Frames are absolute screen frames (origin top-left, y downward).
struct SimElement {
    quint64 id = 0;
    qint32 pid = 0; // the owning application
    QString role;
    QString title;
    QString description;
    QString help;
    QString identifier;
    QString placeholder;
    std::variant<std::monostate, QString, double> value;
    bool enabled = true;
    bool selected = false;
    bool minimized = false;
    bool hasEnabled = false;   // answers AXEnabled
    bool hasSelected = false;  // answers AXSelected
    bool hasMinimized = false; // answers AXMinimized
    bool valueWritable = false;
    std::optional<QRectF> frame; // none: never hit, no position or size
    bool nonFinite = false;      // reports NaN frames
    SimElement* parent = nullptr;
    std::vector<SimElement*> children;
    bool floating = false; // a window kept above every other

    // Reactions; an absent action answers actionUnsupported.
    std::map<ax::Action, std::function<ax::Error()>> actions;
    // Attribute writes; an absent writer answers attributeUnsupported (AXFocused and AXValue have defaults).
    std::map<ax::Attribute, std::function<ax::Error(const ax::Value&)>> writers;
    // Text editing (fields and text areas): the selection, and what follows an edit.
    qsizetype selectionStart = 0;
    qsizetype selectionLength = 0;
    std::function<void()> onEdited;
    std::function<void()> onClick;
    std::function<void(bool)> onHover;

    // Extras.
    std::optional<QString> markChar;
    std::optional<qint64> numberOfCharacters;
    std::function<QString(ax::Range)> stringForRange;
    SimElement* closeButton = nullptr;
    SimElement* horizontalScrollBar = nullptr;
    std::function<std::vector<SimElement*>()> rows;
    std::function<std::vector<SimElement*>()> selectedRows;

    bool isWindow() const { return role == QLatin1String(ax::role::window); }
    QString label() const;
    // "AXButton '메뉴' in '가족'"
    QString describe() const;
    SimElement* window();
    bool isInside(const SimElement* ancestor) const;
};

} // namespace sim
