/*
 * Follows parent links to find the window around a simulated element, test whether it lies under
 * an ancestor, and put it into words. The text from describe() is the role, the name that label()
 * picks, and the title of the enclosing window.
 */
#include "platform/sim/SimElement.h"

namespace sim {

QString SimElement::label() const {
    if (!title.isEmpty())
        return title;
    if (!description.isEmpty())
        return description;
    // A string value ends the search even when empty, so the identifier names just elements whose
    // value is a number or unset.
    if (const auto* s = std::get_if<QString>(&value))
        return *s;
    return identifier;
}

SimElement* SimElement::window() {
    SimElement* e = this;
    while (e && !e->isWindow())
        e = e->parent;
    return e;
}

bool SimElement::isInside(const SimElement* ancestor) const {
    for (const SimElement* e = this; e; e = e->parent)
        if (e == ancestor)
            return true;
    return false;
}

QString SimElement::describe() const {
    QString text = role;
    const QString own = label();
    if (!own.isEmpty())
        text += QStringLiteral(" '%1'").arg(own);
    const SimElement* w = this;
    while (w && !w->isWindow())
        w = w->parent;
    if (w && w != this)
        text += QStringLiteral(" in '%1'").arg(w->title);
    return text;
}

} // namespace sim
