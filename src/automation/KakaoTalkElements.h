#pragma once

#include "automation/AXNode.h"

#include <QString>

// Small tests on the messenger's elements that the automation's parts share.
namespace kakao {

inline bool hasRole(const AXNode& node, const char* role) {
    return node.attribute<QString>(ax::Attribute::role) == QLatin1String(role);
}

inline bool hasIdentifier(const AXNode& node, const QString& identifier) {
    return node.attribute<QString>(ax::Attribute::identifier) == identifier;
}

inline bool isEnabled(const AXNode& node) {
    return node.attribute<bool>(ax::Attribute::enabled) == true;
}

// The save panel's identifier; the panel's own controls are named in the export.
inline const QString savePanelId = QStringLiteral("save-panel");

} // namespace kakao
