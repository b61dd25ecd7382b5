#pragma once

#include "platform/AxBackend.h"

#include <memory>
#include <optional>
#include <string_view>

// Synthesized input: the cursor, mouse and key events, posting and warping.
namespace input {

enum class MouseType { moved, leftDown, leftUp }; // always the left button
enum class Field { clickState };
inline constexpr quint64 commandFlag = 0x100000;       // ⌘
inline constexpr quint64 shiftFlag = 0x020000;         // ⇧
inline constexpr quint64 commandShiftFlags = 0x120000; // ⌘⇧
inline constexpr quint16 keyA = 0, keyG = 5, keyReturn = 36;

// Opaque; each backend subclasses it.
class Event {
public:
    virtual ~Event() = default;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Read from a fresh event with no source; none when that fails.
    virtual std::optional<ax::Point> cursorLocation() = 0;
    // Null when the event cannot be created.
    virtual std::unique_ptr<Event> mouseEvent(MouseType, ax::Point) = 0;
    virtual std::unique_ptr<Event> keyEvent(quint16 keyCode, bool down) = 0;
    virtual void setIntegerField(Event&, Field, qint64) = 0;
    virtual void setFlags(Event&, quint64 flags) = 0;
    virtual void setUnicodeString(Event&, std::u16string_view) = 0;
    // Into the global event stream.
    virtual void post(const Event&) = 0;
    // Moves the cursor and posts nothing.
    virtual bool warpCursor(ax::Point) = 0;
};

} // namespace input
