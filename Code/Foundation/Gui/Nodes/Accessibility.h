#pragma once
// The GUI described to a platform accessibility service: one record per
// exposed node with its role, states and actions, whole trees and changed
// records handed to a bridge the host installs, and the actions the bridge
// asks for.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Math/Rectangle.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::gui
{

using core::f32;
using core::f64;
using core::i32;
using core::u32;
using core::u64;
using core::u8;

class Node;
class SceneRoot;

enum class AccessRole : u8
{
    None = 0,
    Window = 1,
    Dialog = 2,
    Group = 3,
    Label = 4,
    Button = 5,
    Checkbox = 6,
    Radio = 7,
    Switch = 8,
    Slider = 9,
    Progress = 10,
    SpinButton = 11,
    TextBox = 12,
    TextArea = 13,
    ComboBox = 14,
    List = 15,
    ListItem = 16,
    Tree = 17,
    TreeItem = 18,
    Table = 19,
    Row = 20,
    TabList = 21,
    Tab = 22,
    TabPanel = 23,
    Menu = 24,
    MenuBar = 25,
    MenuItem = 26,
    Separator = 27,
    Image = 28,
    ScrollView = 29,
    ScrollBar = 30,
};

namespace AccessState
{
inline constexpr u32 Focusable = 0x1;
inline constexpr u32 Focused = 0x2;
inline constexpr u32 Disabled = 0x4;
inline constexpr u32 Checked = 0x8;
inline constexpr u32 Mixed = 0x10;
inline constexpr u32 Selected = 0x20;
inline constexpr u32 Expanded = 0x40;
inline constexpr u32 Collapsed = 0x80;
inline constexpr u32 Editable = 0x100;
inline constexpr u32 Offscreen = 0x200;
} // namespace AccessState

// Bit numbers of the actions word.
enum class AccessAction : u8
{
    Focus = 0,
    Activate = 1,
    SetValue = 2,
    Increment = 3,
    Decrement = 4,
    ScrollIntoView = 5,
    Expand = 6,
    Collapse = 7,
};

enum class AnnouncePriority : u8
{
    Normal = 0,
    Urgent = 1,
};

struct AccessNode
{
    AccessNode() = default;
    // Texts and lists in `allocator`; the default one gives them
    // DefaultAllocator(), asked for once per member.
    explicit AccessNode(core::IAllocator& allocator)
        : name(allocator), description(allocator), value(allocator), children(allocator), labelledBy(allocator),
          describedBy(allocator), controls(allocator)
    {
    }

    u64 id = 0;
    AccessRole role = AccessRole::None;
    core::String name;
    core::String description;
    // Empty for a secret value.
    core::String value;
    bool hasNumber = false;
    f64 number = 0.0;
    f64 min = 0.0;
    f64 max = 0.0;
    f64 step = 0.0;
    // Screen space.
    core::Rectangle bounds;
    i32 positionInSet = 0;
    i32 setSize = 0;
    i32 level = 0;
    i32 rowCount = 0;
    i32 columnCount = 0;
    i32 rowIndex = 0;
    u32 states = 0;
    u32 actions = 0;
    core::Array<u64> children;
    core::Array<u64> labelledBy;
    core::Array<u64> describedBy;
    core::Array<u64> controls;

    bool Has(u32 state) const { return (states & state) != 0; }
    bool Takes(AccessAction action) const { return (actions >> static_cast<u32>(action) & 1u) != 0; }
};

struct AccessTreeUpdate
{
    u64 rootId = 0;
    // The whole tree, else only the changed records.
    bool full = false;
    core::Array<AccessNode> nodes;
    u64 focusId = 0;

    AccessNode const* Find(u64 id) const;
};

struct AccessActionRequest
{
    u64 id = 0;
    AccessAction action = AccessAction::Focus;
    // The new value of SetValue unless hasNumber.
    core::String text;
    bool hasNumber = false;
    f64 number = 0.0;
};

// A platform client of the GUI's accessibility; the host installs one.
class IAccessibilityBridge
{
public:
    virtual ~IAccessibilityBridge() = default;
    virtual bool IsActive() = 0;
    // Copies what it keeps.
    virtual void Publish(AccessTreeUpdate const& update) = 0;
    virtual void Announce(core::StringView text, AnnouncePriority priority) = 0;
};

// The 31 role texts, "none" to "scrollbar".
core::StringView AccessRoleName(AccessRole role);
bool IsLeafAccessRole(AccessRole role);

namespace detail
{
AccessRole AccessRoleOf(Node const& node);
// FNV-1a over every field but the id; never 0, which means never sent.
u64 AccessHashOf(AccessNode const& record);
// The node's element handle: slot low, generation in bits 32 to 62.
u64 AccessIdOf(Node& node);
} // namespace detail

} // namespace foundation::gui
