/*
 * Reads one accessibility element through its backend and turns failed calls into absent values.
 * Single attributes pass through read(), which the typed attribute() template narrows to the
 * wanted type; nodes(), matches(), bounds() and the two tree walks build on that. displayedText()
 * calls the backend directly because it needs two attributes at once and a text range. Each step
 * up or down the tree is a fresh read.
 */
#include "automation/AXNode.h"

#include <array>
#include <cmath>

std::optional<ax::Value> AXNode::read(ax::Attribute name) const {
    ax::Backend* b = backend();
    // A default-constructed node stops here, so callers need no check of their own.
    if (!b || element.isNull())
        return std::nullopt;
    ax::Reply reply = b->copyAttributeValue(element, name);
    if (reply.error != ax::Error::success)
        return std::nullopt;
    return std::move(reply.value);
}

std::vector<AXNode> AXNode::nodes(ax::Attribute name) const {
    std::vector<AXNode> out;
    if (const auto list = attribute<std::vector<ax::Element>>(name)) {
        out.reserve(list->size());
        for (const ax::Element& e : *list)
            out.emplace_back(e);
    }
    return out;
}

bool AXNode::matches(const LabelSet& labels) const {
    const auto role = attribute<QString>(ax::Attribute::role);
    static constexpr std::array staticTextOrder{ax::Attribute::value, ax::Attribute::title,
                                                ax::Attribute::description};
    static constexpr std::array otherOrder{ax::Attribute::title, ax::Attribute::description};
    // An element whose role cannot be read is treated as not being static text, so its value is
    // left out of the comparison.
    const bool isStaticText = role && *role == QLatin1String(ax::role::staticText);
    const auto test = [&](ax::Attribute a) {
        const auto s = attribute<QString>(a);
        return s && labels.contains(s->trimmed());
    };
    if (isStaticText)
        return std::any_of(staticTextOrder.begin(), staticTextOrder.end(), test);
    // The attributes are read one by one and the reading stops at the first match, so a title that
    // matches spares the description.
    return std::any_of(otherOrder.begin(), otherOrder.end(), test);
}

std::optional<QRectF> AXNode::bounds() const {
    const auto position = attribute<ax::Point>(ax::Attribute::position);
    const auto size = attribute<ax::Size>(ax::Attribute::size);
    if (!position || !size)
        return std::nullopt;
    // A non-finite frame would make every later computation undefined: treat it as absent.
    if (!std::isfinite(position->x) || !std::isfinite(position->y) || !std::isfinite(size->width) ||
        !std::isfinite(size->height))
        return std::nullopt;
    // Zero and negative sizes are refused as well, so a returned rectangle has an area.
    if (!(size->width > 0) || !(size->height > 0))
        return std::nullopt;
    return QRectF(position->x, position->y, size->width, size->height);
}

std::optional<QString> AXNode::displayedText() const {
    ax::Backend* b = backend();
    if (!b || element.isNull())
        return std::nullopt;
    // The order fixes the places in the reply: the text is values[0], the character count
    // values[1].
    static constexpr std::array wanted{ax::Attribute::value, ax::Attribute::numberOfCharacters};
    std::vector<ax::Value> values;
    const ax::Error error = b->copyMultipleAttributeValues(element, wanted, values);
    // When the combined read fails or its first entry is no text, the value is read alone.
    if (error != ax::Error::success || values.size() != 2 || !std::holds_alternative<QString>(values[0]))
        return attribute<QString>(ax::Attribute::value);
    const QString value = std::get<QString>(values[0]);
    const auto* count = std::get_if<qint64>(&values[1]);
    // A count that differs from the text's length marks it as incomplete: 1000 code units with a
    // count of 1500 lead to a read of the range from 0 with length 1500. A missing or non-positive
    // count gives no range to ask for.
    if (!count || *count <= 0 || *count == value.size())
        return value;
    const ax::Reply whole = b->copyParameterizedAttributeValue(
        element, ax::ParameterizedAttribute::stringForRange, ax::Range{0, *count});
    if (whole.error == ax::Error::success)
        if (const auto* s = std::get_if<QString>(&whole.value); s && !s->isEmpty())
            return *s;
    // The range read failed or came back empty, so the possibly shortened value is still returned.
    return value;
}

bool AXNode::hasAncestor(const AXNode& node) const {
    ax::Element current = element;
    for (int i = 0; i < 8; ++i) {
        if (current == node.element)
            return true;
        // After the eighth comparison no parent is needed: at most seven are read.
        if (i == 7)
            break;
        const auto parent = AXNode(current).attribute<ax::Element>(ax::Attribute::parent);
        if (!parent)
            return false;
        current = *parent;
    }
    return false;
}

std::optional<AXNode> AXNode::find(int depth, const std::function<bool(const AXNode&)>& predicate) const {
    if (predicate(*this))
        return *this;
    // The predicate has already run, so depth 0 tests this node alone, and depth 2 reaches its
    // grandchildren.
    if (depth <= 0)
        return std::nullopt;
    // Children that cannot be read give an empty list, so the search goes on with the next sibling
    // branch.
    for (const AXNode& child : nodes(ax::Attribute::children))
        if (auto found = child.find(depth - 1, predicate))
            return found;
    return std::nullopt;
}
