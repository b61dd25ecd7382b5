#pragma once

#include "automation/LabelSet.h"
#include "platform/AxBackend.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

// One accessibility element, read through the backend that made it. Nothing is cached: every property is
// read when asked. No operation throws; a failed call becomes an absent value, an empty list or false.
// Nodes have no equality of their own: compare their elements (identity).
class AXNode {
public:
    AXNode() = default;
    explicit AXNode(ax::Element element) : element(element) {}

    ax::Element element;

    ax::Backend* backend() const { return element.owner(); }

    // The attribute as T, or none when the read fails or the value is of another type.
    // T is one of std::vector<ax::Element>, ax::Element, ax::Point, ax::Size, ax::Range, QString, bool,
    // double (an integer value reads as a double too) and qint64.
    template <typename T> std::optional<T> attribute(ax::Attribute name) const {
        const std::optional<ax::Value> value = read(name);
        if (!value)
            return std::nullopt;
        if constexpr (std::is_same_v<T, double>) {
            if (const auto* i = std::get_if<qint64>(&*value))
                return double(*i);
        }
        if (const auto* v = std::get_if<T>(&*value))
            return *v;
        return std::nullopt;
    }

    // The attribute as a list of elements, each wrapped; empty when absent or not such a list.
    std::vector<AXNode> nodes(ax::Attribute name) const;
    // Whether the element's visible label (trimmed) is in `labels`: AXValue, AXTitle, AXDescription for
    // static text, AXTitle, AXDescription for everything else.
    bool matches(const LabelSet& labels) const;
    // The frame in screen coordinates; none unless finite with a positive width and height.
    std::optional<QRectF> bounds() const;
    // The whole text a text element shows, also when its value is truncated.
    std::optional<QString> displayedText() const;
    // Whether `node` is this node or one of its seven nearest ancestors.
    bool hasAncestor(const AXNode& node) const;
    // The first node in pre-order within `depth` levels below this one (this one included) for which
    // `predicate` holds.
    std::optional<AXNode> find(int depth, const std::function<bool(const AXNode&)>& predicate) const;

private:
    std::optional<ax::Value> read(ax::Attribute name) const;
};
