/*
 * Defines the handles, values and error codes through which callers walk and drive an
 * accessibility tree, and the abstract backend that does the work. A caller starts from an
 * application or system-wide element, reads attributes whose values may hold further elements,
 * then sets attributes or performs actions on those. Handles are small values that point back to
 * their backend, so they can be copied, compared and used as hash keys.
 */
#pragma once

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <span>
#include <variant>
#include <vector>

// The accessibility surface the automation drives: elements, attributes, actions and the trust check.
// Nothing here throws; every failure is an error code, an empty handle or an error slot.
namespace ax {

// Also used per slot, wrapped in SlotError, when several attributes are read at once.
enum class Error {
    success,
    failure,
    invalidElement,
    attributeUnsupported,
    actionUnsupported,
    noValue,
    cannotComplete, // time-out
    illegalArgument,
    apiDisabled
};

class Backend;

// An opaque handle. Copies share the element; == is identity.
class Element {
public:
    Element() = default; // the null handle
    // Looks at the id alone; the owner plays no part.
    bool isNull() const noexcept { return id_ == 0; }
    Backend* owner() const noexcept { return owner_; }
    quint64 id() const noexcept { return id_; }
    // Compares owner and id, so equal ids from two backends are different elements.
    friend bool operator==(const Element&, const Element&) = default;

private:
    // Lets Backend::mint set the private fields; other code can only copy handles or make null
    // ones.
    friend class Backend;
    // Not owning: a handle does not keep its backend alive, so the backend must outlive any call
    // made through this pointer.
    Backend* owner_ = nullptr;
    quint64 id_ = 0; // never reused
};
// Passed as the hasher of unordered containers keyed by Element; it agrees with ==, as they
// require.
struct ElementHash {
    std::size_t operator()(const Element& e) const noexcept;
};

struct Point {
    double x = 0, y = 0;
    // Exact comparison of doubles, without tolerance; the same holds for Size.
    friend bool operator==(const Point&, const Point&) = default;
};
struct Size {
    double width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};
struct Range {
    qint64 location = 0, length = 0;
    friend bool operator==(const Range&, const Range&) = default;
};
// One failed slot of a multiple read.
struct SlotError {
    // The default is an error code, so a slot made without one does not read as success.
    Error code = Error::noValue;
    friend bool operator==(const SlotError&, const SlotError&) = default;
};
using Value = std::variant<std::monostate, QString, bool, double, qint64, Element, std::vector<Element>,
                           Point, Size, Range, SlotError>;
// Check `error` before `value`: a default reply is a success that holds std::monostate, so success
// alone does not prove that the value has the expected type.
struct Reply {
    Error error = Error::success;
    Value value;
};

// A new entry also needs a case in name(Attribute), or its name comes out null.
enum class Attribute {
    role,
    title,
    description,
    value,
    help,
    identifier,
    placeholderValue,
    children,
    parent,
    windows,
    rows,
    selectedRows,
    selected,
    position,
    size,
    numberOfCharacters,
    menuBar,
    minimized,
    closeButton,
    focused,
    focusedWindow,
    focusedUIElement,
    enabled,
    horizontalScrollBar,
    menuItemMarkChar
};
enum class ParameterizedAttribute { stringForRange };
enum class Action { press, raise, showMenu, cancel };

// "AXRole", "AXPress", … for logs and tests.
QString name(Attribute);
QString name(ParameterizedAttribute);
QString name(Action);

// The roles the messenger's elements carry.
namespace role {
// These are plain character pointers, so == between two of them compares addresses; compare the
// text, for instance through a QString.
inline constexpr auto application = "AXApplication";
inline constexpr auto window = "AXWindow";
inline constexpr auto sheet = "AXSheet";
inline constexpr auto staticText = "AXStaticText";
inline constexpr auto button = "AXButton";
inline constexpr auto radioButton = "AXRadioButton";
inline constexpr auto popUpButton = "AXPopUpButton";
inline constexpr auto menuBar = "AXMenuBar";
inline constexpr auto menuBarItem = "AXMenuBarItem";
inline constexpr auto menu = "AXMenu";
inline constexpr auto menuItem = "AXMenuItem";
inline constexpr auto textField = "AXTextField";
inline constexpr auto textArea = "AXTextArea";
inline constexpr auto table = "AXTable";
inline constexpr auto row = "AXRow";
inline constexpr auto cell = "AXCell";
inline constexpr auto scrollArea = "AXScrollArea";
inline constexpr auto scrollBar = "AXScrollBar";
inline constexpr auto list = "AXList";
inline constexpr auto group = "AXGroup";
inline constexpr auto tab = "AXTab";
inline constexpr auto image = "AXImage";
} // namespace role

class Backend {
public:
    // Lets an implementation be destroyed through a Backend pointer.
    virtual ~Backend() = default;
    virtual bool isProcessTrusted() = 0; // no prompt
    // The option "AXTrustedCheckOptionPrompt".
    virtual bool isProcessTrustedWithPrompt(bool prompt) = 0;
    virtual Element applicationElement(qint32 pid) = 0;
    virtual Element systemWideElement() = 0;
    // The limit is in seconds; a call that runs out of time reports Error::cannotComplete.
    virtual Error setMessagingTimeout(const Element& app, float seconds) = 0;
    virtual Reply copyAttributeValue(const Element&, Attribute) = 0;
    // Per-slot failures come back as SlotError values (options 0).
    virtual Error copyMultipleAttributeValues(const Element&, std::span<const Attribute>,
                                              std::vector<Value>& out) = 0;
    // The parameter travels as a Value, so its alternative has to suit the attribute: a Range for
    // stringForRange.
    virtual Reply copyParameterizedAttributeValue(const Element&, ParameterizedAttribute,
                                                  const Value& parameter) = 0;
    virtual Error setAttributeValue(const Element&, Attribute, const Value&) = 0;
    virtual Error performAction(const Element&, Action) = 0;
    // Takes floats while Point holds doubles, so coordinates taken from a Point are narrowed.
    virtual Reply elementAtPosition(const Element& systemWide, float x, float y) = 0;

protected:
    // Backends make the handles.
    static Element mint(Backend* owner, quint64 id);
};

} // namespace ax
