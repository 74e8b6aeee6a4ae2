// The accessibility tree: describing nodes, whole trees and changed records
// for the bridge, the focus rule, and the actions a bridge asks for.
#include "Foundation/Core/Containers/Hash.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Gui/Items/ItemView.h"
#include "Foundation/Gui/Items/TableView.h"
#include "Foundation/Gui/Items/TreeView.h"
#include "Foundation/Gui/Nodes/Accessibility.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

#include <cstring>
#include <memory>

namespace foundation::gui
{

namespace
{

// Views with their lengths: measuring each name per look-up was a tenth of
// a whole flush.
constexpr StringView kAccessRoleNames[31] = {
    u8"none",     u8"window",   u8"dialog",   u8"group",   u8"label",    u8"button",   u8"checkbox",
    u8"radio",    u8"switch",   u8"slider",   u8"progress", u8"spinbutton", u8"textbox", u8"textarea",
    u8"combobox", u8"list",     u8"listitem", u8"tree",    u8"treeitem", u8"table",    u8"row",
    u8"tablist",  u8"tab",      u8"tabpanel", u8"menu",    u8"menubar",  u8"menuitem", u8"separator",
    u8"image",    u8"scrollview", u8"scrollbar"};

// Every role name, three to ten units, has its own slot by its second and
// last units and its length: a look-up compares one name.
constexpr u32 AccessRoleSlot(char8_t second, char8_t last, usize length)
{
    // The mask keeps the result inside the 128 slots. "row" gives 111 + 119 + 3 * 19 = 287, which
    // is slot 31. The caller must have at least two units of text.
    return (static_cast<u32>(second) + static_cast<u32>(last) + static_cast<u32>(length) * 19u) & 127u;
}

// Maps a slot to the number of the role whose name falls there. `distinct` turns false when two
// names share a slot or a name's length is out of range.
struct AccessRoleSlots
{
    u8 role[128] = {};
    bool distinct = true;
};

constexpr AccessRoleSlots kAccessRoleSlots = []
{
    AccessRoleSlots table;
    // Zero is the number of a real role, None, so an empty slot needs a value beyond 30.
    for (u8& slot : table.role)
        slot = 0xff;
    for (u8 i = 0; i < 31; ++i)
    {
        StringView const name = kAccessRoleNames[i];
        u32 const slot = AccessRoleSlot(name.Data()[1], name.Data()[name.Size() - 1], name.Size());
        // The length limits must be the same as in AccessRoleNamed, which turns other lengths away
        // before it looks at the table.
        if (name.Size() < 3 || name.Size() > 10 || table.role[slot] != 0xff)
            table.distinct = false;
        table.role[slot] = i;
    }
    return table;
}();
// A new role name that collides with another stops the build here, instead of making one of the
// two impossible to find.
static_assert(kAccessRoleSlots.distinct);

// Three to ten units compared as two words that may overlap, each read
// within the text.
template <class Word>
bool AccessSameWords(char8_t const* a, char8_t const* b, usize length)
{
    // The length must lie between one and two words, or the two reads would leave a gap or run
    // outside the text. With four-byte words, "button" is read as units 0 to 3 and 2 to 5. Copying
    // with memcpy allows texts at unaligned addresses.
    Word a0;
    Word b0;
    Word a1;
    Word b1;
    std::memcpy(&a0, a, sizeof(Word));
    std::memcpy(&b0, b, sizeof(Word));
    std::memcpy(&a1, a + length - sizeof(Word), sizeof(Word));
    std::memcpy(&b1, b + length - sizeof(Word), sizeof(Word));
    // An exclusive or is zero just where the words are equal, so one test covers both pairs.
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

bool AccessSameUnits(char8_t const* a, char8_t const* b, usize length)
{
    // Lengths 8 to 10 take eight-byte words and 4 to 7 four-byte ones. Length 3 is left for
    // two-byte words, which read units 0 to 1 and 1 to 2.
    if (length >= 8)
        return AccessSameWords<u64>(a, b, length);
    if (length >= 4)
        return AccessSameWords<u32>(a, b, length);
    return AccessSameWords<core::u16>(a, b, length);
}

// Leaves `out` untouched when it returns false. Case counts: "Button" reaches the slot of "button"
// and then fails the comparison.
bool AccessRoleNamed(StringView text, AccessRole& out)
{
    usize const length = text.Size();
    // Has to come first: the slot reads the second and last units, which an empty or one-unit text
    // does not have.
    if (length < 3 || length > 10)
        return false;
    char8_t const* const data = text.Data();
    u8 const i = kAccessRoleSlots.role[AccessRoleSlot(data[1], data[length - 1], length)];
    // Equal lengths are a precondition of the comparison below, which reads `length` units from
    // both texts.
    if (i == 0xff || kAccessRoleNames[i].Size() != length)
        return false;
    if (!AccessSameUnits(kAccessRoleNames[i].Data(), data, length))
        return false;
    out = static_cast<AccessRole>(i);
    return true;
}

// Compared in place, first byte inline: measuring every attribute name of
// every property first was most of a flush.
bool AccessAttributeIs(core::Attribute const& attribute, char const* name)
{
    return attribute.name != nullptr && attribute.name[0] == name[0] && std::strcmp(attribute.name, name) == 0;
}

UIWidget const* AccessWidgetOf(Node const& node)
{
    // Null for a node that is not a widget; callers use that as the test for having widget data.
    return core::IsSameOrDerivedFrom(&node.GetType(), UIWidget::StaticType()) ? static_cast<UIWidget const*>(&node)
                                                                               : nullptr;
}

bool AccessIsItemView(Node const& node)
{
    return core::IsSameOrDerivedFrom(&node.GetType(), ItemView::StaticType());
}

bool AccessIsSceneRoot(Node const& node)
{
    return core::IsSameOrDerivedFrom(&node.GetType(), SceneRoot::StaticType());
}

// Tells item ids from node ids. AccessIdOf cuts the generation to 31 bits, so this bit stays clear
// in a node's id.
constexpr u64 kAccessItemBit = u64(1) << 63;

bool AccessIsItemId(u64 id)
{
    return (id & kAccessItemBit) != 0;
}

// The view's key in the context of the root it is in; 0 without one.
u32 AccessViewKeyOf(ItemView& view)
{
    SceneRoot* const root = view.GetSceneRoot();
    GUIContext* const context = root != nullptr ? root->GetContext() : nullptr;
    return context != nullptr ? context->AccessViewKey(view) : 0;
}

u64 AccessItemId(ItemView& view, u32 viewKey, int item)
{
    // Bits 32 to 62 hold the view's key and the low half the item's own key: view key 3 and item
    // key 7 give 0x8000000300000007. ResolveAccessId and RunAccessItemAction take the id apart the
    // same way.
    return kAccessItemBit | (static_cast<u64>(viewKey & 0x7fffffffu) << 32) | view.GetAccessKeyOfItem(item);
}

// Displayed, visible and not an access-hidden widget.
bool AccessShownAs(Node const& node, UIWidget const* widget)
{
    // Asks this node alone. Whether its ancestors are shown is left to the callers, which walk
    // down from the root or climb as Exposed does.
    return node.IsDisplayed() && node.IsVisible() && (widget == nullptr || !widget->IsAccessHidden());
}

bool AccessShown(Node const& node)
{
    // The two flags come first so that a hidden node skips the type test in AccessWidgetOf.
    return node.IsDisplayed() && node.IsVisible() && AccessShownAs(node, AccessWidgetOf(node));
}

// What the look-ups below find in a type chain, kept per type. Each record
// of the chain is kept with the tables it had: a record filled or changed
// since (a script registering a type) no longer matches and is read anew.
struct AccessTypeLevel
{
    core::TypeInfo const* type = nullptr;
    core::TypeInfo const* base = nullptr;
    core::PropertyInfo const* properties = nullptr;
    core::Attribute const* attributes = nullptr;
    u32 propertyCount = 0;
    u32 attributeCount = 0;
};

// The view points into the text held by the attribute, so it is good only while the type's tables
// are the ones that were read.
struct AccessPurpose
{
    StringView purpose;
    core::PropertyInfo const* property = nullptr;
};

struct AccessTypeFacts
{
    // From the dynamic type down to the last base; at least one entry once AccessReadFacts has
    // run.
    core::Array<AccessTypeLevel> levels;
    // Every "access" text attribute of every property, in look-up order.
    core::Array<AccessPurpose> purposes;
    AccessRole role = AccessRole::None;
    bool activate = false;
};

AccessTypeLevel AccessLevelOf(core::TypeInfo const& type)
{
    return {&type, type.base, type.properties, type.attributes, type.propertyCount, type.attributeCount};
}

bool AccessFactsMatch(AccessTypeFacts const& facts, core::TypeInfo const* type)
{
    // Steps through the kept levels and the live chain together. If the chain ends early, `type`
    // is null and differs from level.type, so the test stops before it reads through the pointer.
    for (AccessTypeLevel const& level : facts.levels)
    {
        if (type != level.type || type->base != level.base || type->properties != level.properties ||
            type->attributes != level.attributes || type->propertyCount != level.propertyCount ||
            type->attributeCount != level.attributeCount)
            return false;
        type = type->base;
    }
    // The live chain must end here too, or it has a base that was not there when the facts were
    // read.
    return type == nullptr;
}

void AccessReadFacts(AccessTypeFacts& facts, core::TypeInfo const& dynamicType)
{
    // The facts may be a reused entry, so the old contents go first.
    facts.levels.Clear();
    facts.purposes.Clear();
    facts.role = AccessRole::None;
    facts.activate = false;
    bool roleDecided = false;
    bool activateDecided = false;
    for (core::TypeInfo const* type = &dynamicType; type != nullptr; type = type->base)
    {
        // Each level is noted with its table addresses and counts, which AccessFactsMatch later
        // compares.
        facts.levels.PushBack(AccessLevelOf(*type));
        for (u32 p = 0; p < type->propertyCount; ++p)
        {
            core::PropertyInfo const& property = type->properties[p];
            for (u32 a = 0; a < property.attributeCount; ++a)
            {
                core::Attribute const& attribute = property.attributes[a];
                // Derived types are read before their bases, so the first entry of a purpose is
                // the most derived one. Look-ups rely on that order.
                if (AccessAttributeIs(attribute, "access") && attribute.value.Is<core::String>())
                    facts.purposes.PushBack(
                        {StringView(*static_cast<core::String const*>(attribute.value.Data())), &property});
            }
        }
        for (u32 a = 0; a < type->attributeCount; ++a)
        {
            core::Attribute const& attribute = type->attributes[a];
            if (!roleDecided && AccessAttributeIs(attribute, "accessRole"))
            {
                // Decided by the attribute's presence, before its value is read: a derived type
                // whose accessRole is unknown or not a text ends with None and does not take over
                // its base's role.
                roleDecided = true;
                AccessRole role = AccessRole::None;
                if (attribute.value.Is<core::String>() &&
                    AccessRoleNamed(StringView(*static_cast<core::String const*>(attribute.value.Data())), role))
                    facts.role = role;
            }
        }
        if (!activateDecided)
        {
            for (u32 a = 0; a < type->attributeCount; ++a)
            {
                core::Attribute const& attribute = type->attributes[a];
                if (!AccessAttributeIs(attribute, "accessActivate"))
                    continue;
                // The nearest type with the attribute decides here too; a value that is not a bool
                // counts as false.
                facts.activate = attribute.value.Is<bool>() && *static_cast<bool const*>(attribute.value.Data());
                activateDecided = true;
                break;
            }
        }
    }
}

// Main thread only, as the whole accessibility tree is. The facts are kept in
// blocks that never move, so that a describing walk holds them across
// look-ups that add types.
AccessTypeFacts const& AccessFactsOf(core::TypeInfo const& type)
{
    constexpr usize kBlock = 16;
    static core::Array<core::Array<AccessTypeFacts>> blocks;
    static AccessTypeFacts* last = nullptr;
    // Neighbouring nodes are often of one type, so the last answer is tried before the search. It
    // still has to pass the comparison with the live tables.
    if (last != nullptr && last->levels[0].type == &type && AccessFactsMatch(*last, &type))
        return *last;
    for (core::Array<AccessTypeFacts>& block : blocks)
    {
        for (AccessTypeFacts& facts : block)
        {
            if (facts.levels[0].type != &type)
                continue;
            // Refilled in place: a reference handed out earlier stays valid but now shows the new
            // facts.
            if (!AccessFactsMatch(facts, &type))
                AccessReadFacts(facts, type);
            last = &facts;
            return facts;
        }
    }
    // The reserved room keeps EmplaceBack from moving facts that a caller still refers to. A full
    // block is left alone and the next type, the 17th for instance, opens a new one.
    if (blocks.IsEmpty() || blocks.Back().Size() == kBlock)
        blocks.EmplaceBack().Reserve(kBlock);
    AccessTypeFacts& facts = blocks.Back().EmplaceBack();
    AccessReadFacts(facts, type);
    last = &facts;
    return facts;
}

// Counts the calls out of this file that may run other code: property
// getters and setters, conversions, item views and their models. Such code
// may register a type or fill its record anew, so what a walk has checked of
// a type holds only until the count moves.
u64 g_accessCallsOut = 0;

// What a walk knows of a node's type: its facts and the classes it is of.
namespace AccessKind
{
// The bits add up: a type derived from both UIWidget and ItemView carries 0x3.
inline constexpr u32 Widget = 0x1;
inline constexpr u32 ItemView = 0x2;
inline constexpr u32 SceneRoot = 0x4;
inline constexpr u32 TableView = 0x8;
} // namespace AccessKind

// A snapshot, to be trusted only while g_accessCallsOut stands where it stood when the snapshot
// was taken.
struct AccessTypeSeen
{
    core::TypeInfo const* type = nullptr;
    AccessTypeFacts const* facts = nullptr;
    u32 kinds = 0;
};

AccessTypeSeen AccessSee(core::TypeInfo const& type)
{
    u32 kinds = 0;
    if (core::IsSameOrDerivedFrom(&type, UIWidget::StaticType()))
        kinds |= AccessKind::Widget;
    if (core::IsSameOrDerivedFrom(&type, ItemView::StaticType()))
        kinds |= AccessKind::ItemView;
    if (core::IsSameOrDerivedFrom(&type, SceneRoot::StaticType()))
        kinds |= AccessKind::SceneRoot;
    if (core::IsSameOrDerivedFrom(&type, TableView::StaticType()))
        kinds |= AccessKind::TableView;
    return {&type, &AccessFactsOf(type), kinds};
}

// The role a widget names for itself, when it names a known one.
bool AccessOwnRole(UIWidget const& widget, AccessRole& role)
{
    core::String const& own = widget.GetAccessRoleName();
    // An empty or unknown name gives false, and the callers then fall back to the role of the
    // type.
    return !own.IsEmpty() && AccessRoleNamed(own.View(), role);
}

AccessRole AccessRoleWith(Node const& node, bool sceneRoot, UIWidget const* widget)
{
    // A scene root is a window whatever role it names for itself.
    if (sceneRoot)
        return AccessRole::Window;
    if (widget == nullptr)
        return AccessRole::None;
    AccessRole role = AccessRole::None;
    // A misspelt own role such as "buton" falls back to the type's role. The name "none" is a
    // known one, so it takes the widget out of the tree while its children stay in.
    return AccessOwnRole(*widget, role) ? role : AccessFactsOf(node.GetType()).role;
}

// As AccessRoleWith, from what the walk knows of the node's type.
AccessRole AccessRoleSeen(AccessTypeSeen const& seen, UIWidget const* widget)
{
    if ((seen.kinds & AccessKind::SceneRoot) != 0)
        return AccessRole::Window;
    if (widget == nullptr)
        return AccessRole::None;
    AccessRole role = AccessRole::None;
    return AccessOwnRole(*widget, role) ? role : seen.facts->role;
}

core::PropertyInfo const* AccessProperty(Node const& node, StringView purpose)
{
    // The first entry wins, which is the property of the most derived type that has this purpose.
    for (AccessPurpose const& entry : AccessFactsOf(node.GetType()).purposes)
    {
        if (entry.purpose == purpose)
            return entry.property;
    }
    return nullptr;
}

// The properties a record reads, found in one pass over the type's purposes.
struct AccessRecordProperties
{
    // A null pointer means the type has no property for that purpose.
    core::PropertyInfo const* description = nullptr;
    core::PropertyInfo const* value = nullptr;
    core::PropertyInfo const* secret = nullptr;
    core::PropertyInfo const* expanded = nullptr;
    core::PropertyInfo const* min = nullptr;
    core::PropertyInfo const* max = nullptr;
    core::PropertyInfo const* step = nullptr;
    bool activate = false;
};

AccessRecordProperties AccessRecordPropertiesOf(AccessTypeFacts const& facts)
{
    AccessRecordProperties found;
    found.activate = facts.activate;
    // The first property of each purpose, as a look-up by purpose finds.
    auto const take = [](core::PropertyInfo const*& slot, core::PropertyInfo const* property) {
        if (slot == nullptr)
            slot = property;
    };
    for (AccessPurpose const& entry : facts.purposes)
    {
        if (entry.purpose == StringView(u8"description"))
            take(found.description, entry.property);
        else if (entry.purpose == StringView(u8"value"))
            take(found.value, entry.property);
        else if (entry.purpose == StringView(u8"secret"))
            take(found.secret, entry.property);
        else if (entry.purpose == StringView(u8"expanded"))
            take(found.expanded, entry.property);
        else if (entry.purpose == StringView(u8"min"))
            take(found.min, entry.property);
        else if (entry.purpose == StringView(u8"max"))
            take(found.max, entry.property);
        else if (entry.purpose == StringView(u8"step"))
            take(found.step, entry.property);
    }
    return found;
}

core::Variant AccessRead(Node& node, core::PropertyInfo const& property)
{
    // Counted before the getter runs, and even where there is none; a needless step costs a new
    // look-up, a missing one would leave stale facts in use.
    ++g_accessCallsOut;
    return property.get != nullptr ? property.get(core::Instance(static_cast<void*>(&node), &node.GetType()))
                                   : core::Variant();
}

bool AccessWritable(core::PropertyInfo const& property)
{
    // Decides both which actions a record offers and whether AccessWrite goes ahead, so the two
    // agree.
    return property.set != nullptr && !core::HasFlag(property.flags, core::PropertyFlags::ReadOnly);
}

bool AccessWrite(Node& node, core::PropertyInfo const& property, core::Variant const& value)
{
    if (!AccessWritable(property) || property.type == nullptr)
        return false;
    ++g_accessCallsOut;
    // The value takes the property's own type first: the text "0.5" becomes 0.5 for an f32
    // property. A text that does not convert gives an empty variant, and the setter is not called.
    core::Variant const converted = ConvertVariant(value, *property.type);
    if (converted.IsEmpty())
        return false;
    return property.set(core::Instance(static_cast<void*>(&node), &node.GetType()), converted) ==
           core::detail::kStatusOk;
}

core::String AsText(core::Variant const& value)
{
    ++g_accessCallsOut;
    core::Variant const text = ConvertVariant(value, core::TypeOf<core::String>());
    // A value with no text form, the empty variant among them, becomes an empty text.
    return text.Is<core::String>() ? *static_cast<core::String const*>(text.Data()) : core::String();
}

core::Optional<f64> AsNumber(core::Variant const& value)
{
    ++g_accessCallsOut;
    // Flags are read this way as well: a bool gives 1 or 0, so the secret and expanded properties
    // may be bools or numbers.
    core::Variant const number = ConvertVariant(value, core::TypeOf<f64>());
    if (!number.Is<f64>())
        return core::Optional<f64>();
    return *static_cast<f64 const*>(number.Data());
}

bool AccessNumericType(core::TypeInfo const* type)
{
    // A bool is not in the list, so a bool value property gives the text "true" or "false" but no
    // number or range.
    return type == &core::TypeOf<f64>() || type == &core::TypeOf<f32>() || type == &core::TypeOf<i32>() ||
           type == &core::TypeOf<u32>() || type == &core::TypeOf<core::i64>();
}

template <class F>
void EachId(StringView list, F&& f)
{
    // Runs of spaces count as one break and those at the ends are skipped: "a  b " calls f with
    // "a" and "b". The views point into `list`, which must live through the calls.
    usize i = 0;
    while (i < list.Size())
    {
        while (i < list.Size() && list[i] == u8' ')
            ++i;
        usize const start = i;
        while (i < list.Size() && list[i] != u8' ')
            ++i;
        if (i > start)
            f(StringView(list.Data() + start, i - start));
    }
}

Node* FindById(Node& root, StringView id)
{
    // The node comes before its children, so of two widgets with one id the first in document
    // order is found. Nodes that are not widgets are searched through.
    if (UIWidget const* widget = AccessWidgetOf(root); widget != nullptr && widget->GetId() == id)
        return &root;
    for (u64 i = 0; i < root.ChildCount(); ++i)
    {
        if (Node* child = root.GetChildAt(i))
        {
            if (Node* found = FindById(*child, id))
                return found;
        }
    }
    return nullptr;
}

void ClearMarks(Node& node)
{
    // Stops at a node without either mark, relying on a dirty node being announced in each of its
    // ancestors.
    if (!node.IsAccessDirty() && !node.HasAccessDirtyDescendant())
        return;
    node.ClearAccessMarks();
    for (u64 i = 0; i < node.ChildCount(); ++i)
    {
        if (Node* child = node.GetChildAt(i))
            ClearMarks(*child);
    }
}

void FeedBytes(u64& h, void const* data, usize size)
{
    // The running hash is the start value of the next step, so the order of the fields counts.
    h = core::Fnv1a64(data, size, h);
}

template <class T>
void Feed(u64& h, T value)
{
    // Hashes the value's own bytes: two floating-point numbers that compare equal but differ in
    // bits, such as 0.0 and -0.0, count as a change.
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    FeedBytes(h, bytes, sizeof(T));
}

void Separate(u64& h)
{
    // Marks the border between two texts, so that the name "ab" with the description "c" does not
    // feed the same bytes as "a" with "bc".
    h ^= 0x9e3779b97f4a7c15ull;
}

void FeedIds(u64& h, core::Array<u64> const& ids)
{
    h ^= static_cast<u64>(ids.Size());
    for (u64 const id : ids)
        Feed(h, id);
}

// Describes nodes under one scene root, the search root of id lists.
class AccessBuilder
{
public:
    explicit AccessBuilder(Node& sceneRoot)
        : m_sceneRoot(sceneRoot), m_allocator(core::DefaultAllocator()), m_seenAt(g_accessCallsOut)
    {
    }

    // The sources in order: the names of the labelling widgets, the widget's own label, its "name"
    // property, its tooltip. The first that is not empty is the answer.
    core::String NameOf(UIWidget& widget, int depth)
    {
        core::String name;
        // The depth limit ends circles. With two widgets labelled by each other, the third call is
        // at depth 2, skips the list and uses the widget's own texts.
        if (depth < 2 && !widget.GetAccessLabelledBy().IsEmpty())
        {
            // A copy, because naming a target can run property getters while the list is still
            // being read.
            core::String const ids = widget.GetAccessLabelledBy();
            EachId(ids.View(), [&](StringView id) {
                Node* const found = FindById(m_sceneRoot, id);
                UIWidget* const target = found != nullptr ? const_cast<UIWidget*>(AccessWidgetOf(*found)) : nullptr;
                // Ids that lead nowhere are passed over; if none gives a name, the widget's own
                // label comes next.
                if (target == nullptr)
                    return;
                if (!name.IsEmpty())
                    name.Append(u8" ");
                name.Append(NameOf(*target, depth + 1).View());
            });
            if (!name.IsEmpty())
                return name;
        }
        // The getter copies: once, not once to test and once to return.
        core::String label = widget.GetAccessLabel();
        if (!label.IsEmpty())
            return label;
        if (core::PropertyInfo const* property = AccessProperty(widget, u8"name"))
        {
            core::String text = AsText(AccessRead(widget, *property));
            if (!text.IsEmpty())
                return text;
        }
        return core::String(widget.GetTooltipText());
    }

    void Describe(Node& node, AccessRole role, AccessNode& out)
    {
        // Describes a single node on its own, so bounds and enabled state are asked of the node,
        // where the walk in All carries them down.
        AccessTypeSeen const seen = See(node);
        u64 const seenAt = g_accessCallsOut;
        UIWidget* const widget = (seen.kinds & AccessKind::Widget) != 0 ? static_cast<UIWidget*>(&node) : nullptr;
        Rect const bounds = node.GetScreenBounds();
        bool const enabled = node.IsTreeEnabled();
        DescribeOwn(node, seen, seenAt, detail::AccessIdOf(node), role, widget, bounds, enabled, out);
        // The type is looked up again since describing ran getters. An item view already has its
        // items as children, and a leaf role exposes nothing below it.
        if ((See(node).kinds & AccessKind::ItemView) == 0 && !IsLeafAccessRole(role))
            Children(node, out.children);
    }

    // The record but for the exposed children of a node that lists them: the
    // walk over the whole tree lists those as it meets them.
    // `seen` is what was known of the node's type when the count of calls out
    // was `seenAt`, and `id` the node's id taken then.
    void DescribeOwn(Node& node, AccessTypeSeen const& seen, u64 seenAt, u64 id, AccessRole role, UIWidget* widget,
                     Rect const& bounds, bool enabled, AccessNode& out)
    {
        // Read before any getter runs: the type's tables do not change while
        // one record is described.
        AccessRecordProperties const properties = AccessRecordPropertiesOf(*Recheck(node, seen, seenAt).facts);
        out.id = id;
        out.role = role;
        out.bounds = bounds;
        // Focus is offered by the same flag that sets the Focusable state, also on a disabled
        // node.
        if (node.IsTabFocusable())
        {
            out.states |= AccessState::Focusable;
            Take(out, AccessAction::Focus);
        }
        if (node.IsFocused())
            out.states |= AccessState::Focused;
        if (!enabled)
            out.states |= AccessState::Disabled;
        Take(out, AccessAction::ScrollIntoView);
        if (widget != nullptr)
        {
            // The common case copied in place: moving in a name just written
            // stalls on store forwarding.
            if (widget->GetAccessLabelledBy().IsEmpty() && !widget->GetAccessLabel().IsEmpty())
                CopyText(out.name, widget->GetAccessLabel());
            else
                out.name = NameOf(*widget, 0);
            u32 const widgetStates = widget->GetWidgetStates();
            // Mixed goes before Checked, so a record carries at most one of the two.
            if ((widgetStates & WidgetState::Mixed) != 0)
                out.states |= AccessState::Mixed;
            else if ((widgetStates & WidgetState::Checked) != 0)
                out.states |= AccessState::Checked;
            if ((widgetStates & WidgetState::Selected) != 0)
                out.states |= AccessState::Selected;
            if ((widgetStates & WidgetState::Editable) != 0)
                out.states |= AccessState::Editable;
            if (!widget->GetAccessLabelledBy().IsEmpty())
                Ids(widget->GetAccessLabelledBy(), out.labelledBy);
            if (!widget->GetAccessControls().IsEmpty())
                Ids(widget->GetAccessControls(), out.controls);
            if (!widget->GetAccessDescribedBy().IsEmpty())
            {
                // A copy: describing a target runs property getters.
                core::String const described = widget->GetAccessDescribedBy();
                EachId(described.View(), [&](StringView id) {
                    Node* target = FindById(m_sceneRoot, id);
                    if (target == nullptr)
                        return;
                    // The id is listed even when the target has no name to add to the description.
                    out.describedBy.PushBack(detail::AccessIdOf(*target));
                    if (!out.description.IsEmpty())
                        out.description.Append(u8" ");
                    // The widget pointer is not null here, as FindById returns nothing but
                    // widgets.
                    out.description.Append(NameOf(*const_cast<UIWidget*>(AccessWidgetOf(*target)), 0).View());
                });
            }
            // The description property is a fallback for when the describing widgets gave no text.
            if (out.description.IsEmpty() && properties.description != nullptr)
                out.description = AsText(AccessRead(node, *properties.description));
        }
        if (properties.activate && enabled)
            Take(out, AccessAction::Activate);
        if (core::PropertyInfo const* property = properties.value)
        {
            core::Variant const value = AccessRead(node, *property);
            core::PropertyInfo const* secret = properties.secret;
            core::Optional<f64> const hidden = secret != nullptr ? AsNumber(AccessRead(node, *secret)) : core::Optional<f64>();
            // The text is left out when the secret flag reads as non-zero; a missing or unreadable
            // flag counts as not secret.
            if (!(hidden && *hidden != 0.0))
                out.value = AsText(value);
            // Goes by the property's declared type, not by the value, so a record keeps hasNumber
            // even when a read fails and gives 0.
            bool const numeric = AccessNumericType(property->type);
            if (numeric)
            {
                out.hasNumber = true;
                core::Optional<f64> const number = AsNumber(value);
                out.number = number ? *number : 0.0;
                out.min = NumberProperty(node, properties.min);
                out.max = NumberProperty(node, properties.max);
                out.step = NumberProperty(node, properties.step);
            }
            if (enabled && AccessWritable(*property))
            {
                // A numeric value can be set and stepped. A text can be set only where the widget
                // is Editable, a state taken from the widget states above, so that step has to
                // come first.
                if (numeric)
                {
                    Take(out, AccessAction::SetValue);
                    Take(out, AccessAction::Increment);
                    Take(out, AccessAction::Decrement);
                }
                else if (out.Has(AccessState::Editable))
                    Take(out, AccessAction::SetValue);
            }
        }
        if (core::PropertyInfo const* property = properties.expanded)
        {
            core::Optional<f64> const expanded = AsNumber(AccessRead(node, *property));
            bool const open = expanded && *expanded != 0.0;
            // One of the two states is set, and the action offered is the one that leads to the
            // other. A value that cannot be read counts as collapsed.
            out.states |= open ? AccessState::Expanded : AccessState::Collapsed;
            if (enabled && AccessWritable(*property))
                Take(out, open ? AccessAction::Collapse : AccessAction::Expand);
        }
        // The getters above may have changed the type's record, so the kinds known at the start
        // are used only if nothing was called out since.
        if ((Recheck(node, seen, seenAt).kinds & AccessKind::ItemView) != 0)
        {
            auto& view = static_cast<ItemView&>(node);
            u32 const viewKey = AccessViewKeyOf(view);
            core::Array<int> items;
            ++g_accessCallsOut;
            // The children of an item view are its items, listed by item id; the row nodes below
            // it do not appear.
            view.GetAccessItems(items);
            for (int const item : items)
                out.children.PushBack(AccessItemId(view, viewKey, item));
            // Looked up again because GetAccessItems is itself a call out.
            if ((See(node).kinds & AccessKind::TableView) != 0)
            {
                ++g_accessCallsOut;
                out.rowCount = view.ItemCount();
                IModel const* const model = view.GetModel();
                out.columnCount = model != nullptr ? static_cast<i32>(model->ColumnCount()) : 0;
            }
        }
    }

    // An item need not have a node of its own, so its record is put together from what the view
    // and its model answer.
    void DescribeItem(ItemView& view, u32 viewKey, int item, AccessNode& out)
    {
        ++g_accessCallsOut;
        bool const tree = core::IsSameOrDerivedFrom(&view.GetType(), TreeView::StaticType());
        bool const table = core::IsSameOrDerivedFrom(&view.GetType(), TableView::StaticType());
        out.id = AccessItemId(view, viewKey, item);
        // The tree test comes first, then the table; other item views give list items.
        out.role = tree ? AccessRole::TreeItem : table ? AccessRole::Row : AccessRole::ListItem;
        out.name = view.GetItemText(item);
        bool const enabled = view.IsTreeEnabled();
        out.states |= AccessState::Focusable;
        if (!enabled)
            out.states |= AccessState::Disabled;
        if (view.IsItemSelected(item))
            out.states |= AccessState::Selected;
        // The view holds the keyboard focus, but the record that shows it is the current item's;
        // FocusOf answers with the same item.
        if (view.IsFocused() && view.GetCurrentItem() == item)
            out.states |= AccessState::Focused;
        Take(out, AccessAction::Focus);
        Take(out, AccessAction::ScrollIntoView);
        if (enabled)
            Take(out, AccessAction::Activate);
        // An item with a row takes the row's bounds. One without is marked Offscreen and its box
        // is worked out instead.
        if (ItemRow const* row = view.RowForItem(item))
        {
            out.bounds = row->GetScreenBounds();
        }
        else
        {
            out.states |= AccessState::Offscreen;
            Rect box = view.ItemBounds(item);
            core::Float2 const scroll = view.GetScrollOffset();
            // ItemBounds is taken before scrolling: an item at y 500 in a view scrolled by 300
            // lies at 200 in the view's space.
            box.x -= scroll.x;
            box.y -= scroll.y;
            out.bounds = WorldBox(view, box);
        }
        if (tree)
        {
            auto& treeView = static_cast<TreeView&>(view);
            IModel const* const model = view.GetModel();
            ModelIndex const index = view.ItemToModelIndex(item);
            // Depth, row and item count from 0 and the record from 1, so a top item has level 1
            // and the first of its siblings position 1.
            out.level = treeView.ItemDepth(item) + 1;
            out.positionInSet = index.row + 1;
            out.setSize = model != nullptr ? static_cast<i32>(model->RowCount(model->ParentIndex(index))) : 0;
            // Only an item with children is open or closed; others get neither the state nor the
            // action.
            if (model != nullptr && model->HasChildren(index))
            {
                bool const open = treeView.IsItemExpanded(item);
                out.states |= open ? AccessState::Expanded : AccessState::Collapsed;
                if (enabled)
                    Take(out, open ? AccessAction::Collapse : AccessAction::Expand);
            }
        }
        else
        {
            // Outside a tree the items form a single set: item 0 of 12 is position 1 in a set of
            // 12.
            out.positionInSet = item + 1;
            out.setSize = view.ItemCount();
            if (table)
                out.rowIndex = item + 1;
        }
    }

    // One record per exposed item, in the order the view lists them.
    void Items(ItemView& view, core::Array<AccessNode>& out)
    {
        // Asked once for the whole list, since finding the key searches the keys of the context.
        u32 const viewKey = AccessViewKeyOf(view);
        core::Array<int> items;
        ++g_accessCallsOut;
        view.GetAccessItems(items);
        for (int const item : items)
        {
            AccessNode record;
            DescribeItem(view, viewKey, item, record);
            out.PushBack(std::move(record));
        }
    }

    // Every exposed record in document order. One walk carries the world
    // transform and the enabled state down, and lists a record's exposed
    // children as it finds the nodes to describe next, instead of climbing to
    // the root for each record and walking each record's children twice.
    // Element ids are taken in the order describing each record and then
    // listing its children takes them.
    void All(Node& node, core::Array<AccessNode>& out)
    {
        AccessTypeSeen const seen = See(node);
        bool const sceneRoot = (seen.kinds & AccessKind::SceneRoot) != 0;
        UIWidget* const widget = (seen.kinds & AccessKind::Widget) != 0 ? static_cast<UIWidget*>(&node) : nullptr;
        // A hidden scene root is still walked, so the update has a record for its root id.
        if (!sceneRoot && !AccessShownAs(node, widget))
            return;
        Node const* top = &node;
        // Nodes in the top layer are placed from the topmost node's transform, which Gather needs
        // later.
        while (top->GetParent() != nullptr)
            top = top->GetParent();
        m_rootTransform = top->GetTransform();
        usize const first = m_pending.Size();
        AccessPending const start{
            &node, widget,          AccessRoleSeen(seen, widget), node.GetWorldTransform(), node.IsTreeEnabled(),
            seen,  g_accessCallsOut};
        // A start node without a role gives no record of its own. The exposed nodes below it are
        // gathered with kNoRecord, so their ids go on no record's list.
        if (start.role != AccessRole::None)
            m_pending.PushBack(start);
        else
            Gather(node, start.world, start.enabled, kNoRecord, out);
        usize const last = m_pending.Size();
        // The end is fixed before the loop: Expose adds entries of its own behind it and takes
        // them off again. The list works as a stack shared by the whole recursion.
        for (usize i = first; i < last; ++i)
            Expose(i, out);
        m_pending.Resize(first);
    }

private:
    // The enumerator is a bit number, as AccessNode::Takes reads it: SetValue is 2 and sets 0x4.
    static void Take(AccessNode& out, AccessAction action) { out.actions |= 1u << static_cast<u32>(action); }

    // As `to = from` into a fresh record's text; an inline text of the same
    // allocator is copied as its whole inline block, without a call.
    static void CopyText(core::String& to, core::String const& from)
    {
        if (to.IsInline() && to.IsEmpty() && from.IsInline() && &to.GetAllocator() == &from.GetAllocator())
        {
            std::destroy_at(&to);
            std::construct_at(&to, from);
        }
        else
            to = from;
    }

    // What is known of the node's type, each type checked once until a call
    // out of this file (the check walks the type's whole chain).
    AccessTypeSeen See(Node const& node)
    {
        core::TypeInfo const* const type = &node.GetType();
        // The shortest way out: the same type as last time, with no call out in between.
        if (m_seenAt == g_accessCallsOut && m_last.type == type)
            return m_last;
        if (m_seenAt != g_accessCallsOut)
        {
            // One call out voids everything kept. m_last needs no clearing, since both ways out
            // below write it.
            m_seen.Clear();
            m_seenAt = g_accessCallsOut;
        }
        for (AccessTypeSeen const& seen : m_seen)
        {
            if (seen.type == type)
            {
                m_last = seen;
                return seen;
            }
        }
        // Returned by value, as this array may move its entries when it grows.
        m_seen.PushBack(AccessSee(*type));
        m_last = m_seen.Back();
        return m_last;
    }

    // `seen` if nothing was called out since `seenAt`, else looked up anew.
    AccessTypeSeen Recheck(Node const& node, AccessTypeSeen const& seen, u64 seenAt)
    {
        return seenAt == g_accessCallsOut ? seen : See(node);
    }

    // The box around a rectangle of the node's space, in world space.
    static Rect WorldBox(Node const& node, Rect const& box)
    {
        // All four corners are mapped because the transform may turn the box: one of 10 by 20
        // turned by 90 degrees comes out 20 wide and 10 high.
        core::Float2 const corners[] = {
            node.ConvertToWorldSpace({box.x, box.y}),
            node.ConvertToWorldSpace({box.x + box.width, box.y}),
            node.ConvertToWorldSpace({box.x, box.y + box.height}),
            node.ConvertToWorldSpace({box.x + box.width, box.y + box.height}),
        };
        core::Float2 low = corners[0];
        core::Float2 high = corners[0];
        for (core::Float2 const& corner : corners)
        {
            low = {core::Min(low.x, corner.x), core::Min(low.y, corner.y)};
            high = {core::Max(high.x, corner.x), core::Max(high.y, corner.y)};
        }
        return Rect(low.x, low.y, high.x - low.x, high.y - low.y);
    }

    f64 NumberProperty(Node& node, core::PropertyInfo const* property)
    {
        // A missing or unreadable limit is 0. For the step, RunAccessAction takes 0 to mean none
        // is given.
        if (property == nullptr)
            return 0.0;
        core::Optional<f64> const number = AsNumber(AccessRead(node, *property));
        return number ? *number : 0.0;
    }

    void Ids(core::String const& list, core::Array<u64>& out)
    {
        EachId(list.View(), [&](StringView id) {
            // Ids that match no widget are left out, so the list may be shorter than the text.
            if (Node* target = FindById(m_sceneRoot, id))
                out.PushBack(detail::AccessIdOf(*target));
        });
    }

    // A node with a role, found by the walk, to be described in its turn.
    struct AccessPending
    {
        Node* node = nullptr;
        UIWidget* widget = nullptr;
        AccessRole role = AccessRole::None;
        Transform2D world;
        bool enabled = true;
        // What was known of its type, and its id if listed already, while
        // the count of calls out was `seenAt`.
        AccessTypeSeen seen;
        u64 seenAt = 0;
        u64 id = 0;
        bool listed = false;
    };

    // An index that no record can have: it tells Gather that there is no list to add ids to.
    static constexpr usize kNoRecord = ~usize(0);

    void Expose(usize index, core::Array<AccessNode>& out)
    {
        // Read in place: the pending list grows only in Gather, which takes
        // what it needs of the entry first.
        AccessPending const& entry = m_pending[index];
        // An index, not a reference: the array grows while the children are described, which may
        // move the records.
        usize const record = out.Size();
        // An id listed before a call out is taken again, in case it ran code
        // that gave the node another.
        u64 const id = entry.listed && entry.seenAt == g_accessCallsOut ? entry.id : detail::AccessIdOf(*entry.node);
        // Described in its place: the record is large to move.
        DescribeOwn(*entry.node, entry.seen, entry.seenAt, id, entry.role, entry.widget,
                    MapBounds(entry.world, entry.node->GetLocalBounds()), entry.enabled, out.EmplaceBack(m_allocator));
        // Nodes below a leaf role get no records; their content is represented by this one.
        if (IsLeafAccessRole(entry.role))
            return;
        if ((Recheck(*entry.node, entry.seen, entry.seenAt).kinds & AccessKind::ItemView) != 0)
        {
            // The items' records follow the view's directly, and the nodes below the view are not
            // walked.
            Items(static_cast<ItemView&>(*entry.node), out);
            return;
        }
        usize const first = m_pending.Size();
        // The direct exposed children are collected first, which completes this record's child
        // list, and then each is described with its subtree. `entry` must not be read after this
        // call, because the pending list may have moved.
        Gather(*entry.node, entry.world, entry.enabled, record, out);
        usize const last = m_pending.Size();
        for (usize i = first; i < last; ++i)
            Expose(i, out);
        m_pending.Resize(first);
    }

    // The nodes with a role below `parent` reached through shown nodes
    // without one, in document order, onto the pending list; the shown ones'
    // ids onto the record's children, as Children lists them.
    // `world` is read before the pending list grows.
    void Gather(Node& node, Transform2D const& world, bool const enabled, usize record, core::Array<AccessNode>& out)
    {
        // A copy, since `world` may refer to an entry of the pending list, which grows below.
        Transform2D base = world;
        core::Float2 const offset = node.GetScrollOffset();
        if (offset.x != 0.0f || offset.y != 0.0f)
        {
            core::Float2 const shift = node.ScrollShift();
            // Children move against the scroll, so the shift enters with a minus sign and applies
            // to this node's children, not to its own bounds.
            base = base * Transform2D::Translation(-shift.x, -shift.y);
        }
        for (u64 i = 0; i < node.ChildCount(); ++i)
        {
            Node* const child = node.GetChildAt(i);
            if (child == nullptr)
                continue;
            AccessTypeSeen const seen = See(*child);
            bool const sceneRoot = (seen.kinds & AccessKind::SceneRoot) != 0;
            UIWidget* const widget = (seen.kinds & AccessKind::Widget) != 0 ? static_cast<UIWidget*>(child) : nullptr;
            bool const shown = AccessShownAs(*child, widget);
            // A hidden scene root is still described, though not listed.
            if (!shown && !sceneRoot)
                continue;
            // The child's transform and enabled state are built from the parent's, so one disabled
            // ancestor disables the whole subtree. A child in the top layer starts from the
            // topmost node's transform and ignores the scrolling of its parents.
            AccessPending entry{child,
                                widget,
                                AccessRoleSeen(seen, widget),
                                child->IsInTopLayer() ? m_rootTransform * child->GetTransform()
                                                      : base * child->GetTransform(),
                                enabled && child->IsEnabled(),
                                seen,
                                g_accessCallsOut};
            if (entry.role == AccessRole::None)
            {
                // A node without a role drops out, and the exposed nodes below it become children
                // of the same record.
                Gather(*child, entry.world, entry.enabled, record, out);
                continue;
            }
            if (shown && record != kNoRecord)
            {
                // The id is kept with the entry, so that Expose can use the listed one instead of
                // taking it twice.
                entry.id = detail::AccessIdOf(*child);
                entry.listed = true;
                out[record].children.PushBack(entry.id);
            }
            m_pending.PushBack(entry);
        }
    }

    void Children(Node& node, core::Array<u64>& out)
    {
        // Has to list the same ids as Gather, or a record would differ between a whole tree and a
        // later change. A hidden scene root is left out in both.
        for (u64 i = 0; i < node.ChildCount(); ++i)
        {
            Node* child = node.GetChildAt(i);
            if (child == nullptr || !AccessShown(*child))
                continue;
            if (detail::AccessRoleOf(*child) != AccessRole::None)
                out.PushBack(detail::AccessIdOf(*child));
            else
                Children(*child, out);
        }
    }

    Node& m_sceneRoot;
    // What a default record's texts and lists hold.
    core::IAllocator& m_allocator;
    Transform2D m_rootTransform;
    core::Array<AccessPending> m_pending;
    core::Array<AccessTypeSeen> m_seen;
    AccessTypeSeen m_last;
    u64 m_seenAt = 0;
};

// The changed records of one root's tree.
class AccessChanges
{
public:
    AccessChanges(AccessBuilder& builder, core::Array<AccessNode>& out) : m_builder(builder), m_out(out) {}

    // `owner` is the nearest node above that has a role, the one whose child list names this node.
    void Walk(Node& node, Node* owner)
    {
        bool const dirty = node.IsAccessDirty();
        // Goes into a subtree only where something is marked, so the cost follows the number of
        // changes.
        if (!dirty && !node.HasAccessDirtyDescendant())
            return;
        if (!AccessIsSceneRoot(node) && !AccessShown(node))
        {
            ClearMarks(node);
            // A node that went out of sight has no record to send, but it must leave its owner's
            // child list, so the owner is sent.
            if (dirty && owner != nullptr)
                Send(*owner);
            return;
        }
        // Cleared before the node is described: a mark set on it by a getter meanwhile stays for
        // the next flush.
        node.ClearAccessMarks();
        AccessRole const role = detail::AccessRoleOf(node);
        // The node may have gained, lost or changed its place in the owner's list. An owner that
        // turns out unchanged is dropped in Send by its hash.
        if (dirty && owner != nullptr && owner != &node)
            Send(*owner);
        if (role != AccessRole::None && AccessIsItemView(node))
        {
            // Sent even when only something below is marked, since a change in the rows can mean a
            // change in the items.
            Send(node);
            SendItems(static_cast<ItemView&>(node));
            ClearChildren(node);
            return;
        }
        if (IsLeafAccessRole(role))
        {
            // A change below a leaf may show up in the leaf's own record, so it is described
            // again; the nodes below have no records and just lose their marks.
            Send(node);
            ClearChildren(node);
            return;
        }
        if (role != AccessRole::None)
        {
            // A node that is merely on the way to a marked one is not described, but it becomes
            // the owner for what lies below.
            if (dirty)
                Send(node);
            owner = &node;
        }
        for (u64 i = 0; i < node.ChildCount(); ++i)
        {
            if (Node* child = node.GetChildAt(i))
                Walk(*child, owner);
        }
    }

private:
    // The items whose record differs from the one last sent, or new ones.
    void SendItems(ItemView& view)
    {
        core::Array<AccessNode> items;
        // Every listed item is described again; the hashes then decide which records are worth
        // sending.
        m_builder.Items(view, items);
        for (AccessNode& record : items)
        {
            u64 const hash = detail::AccessHashOf(record);
            u64 const* sent = view.AccessItemsSent().Find(record.id);
            if (sent != nullptr && *sent == hash)
                continue;
            // Noted before the record is moved away, as its id is still needed here.
            view.AccessItemsSent().InsertOrAssign(record.id, hash);
            m_out.PushBack(std::move(record));
        }
    }

    void ClearChildren(Node& node)
    {
        for (u64 i = 0; i < node.ChildCount(); ++i)
        {
            if (Node* child = node.GetChildAt(i))
                ClearMarks(*child);
        }
    }

    void Send(Node& node)
    {
        u64 const id = detail::AccessIdOf(node);
        // A node can be asked for several times in one walk, as the owner of several dirty
        // children; it is described only the first time.
        for (u64 const sent : m_sentIds)
        {
            if (sent == id)
                return;
        }
        m_sentIds.PushBack(id);
        AccessNode record;
        m_builder.Describe(node, detail::AccessRoleOf(node), record);
        u64 const hash = detail::AccessHashOf(record);
        // A record that hashes as it did when last sent is not sent again.
        if (hash == node.GetAccessSent())
            return;
        node.SetAccessSent(hash);
        m_out.PushBack(std::move(record));
    }

    AccessBuilder& m_builder;
    core::Array<AccessNode>& m_out;
    core::Array<u64> m_sentIds;
};

u64 FocusOf(SceneRoot& root)
{
    u64 const rootId = detail::AccessIdOf(root);
    Node* focus = root.GetEventDispatcher()->GetFocusNode();
    // The root's id stands in whenever no better answer is found, so the bridge is not left
    // without a focus record.
    if (focus == nullptr)
        return rootId;
    if (AccessIsItemView(*focus))
    {
        auto& view = static_cast<ItemView&>(*focus);
        int const current = view.GetCurrentItem();
        // In an exposed item view the current item is the focus; without one the view itself is
        // looked at below like other nodes.
        if (current >= 0 && AccessShown(view) && detail::AccessRoleOf(view) != AccessRole::None)
            return AccessItemId(view, AccessViewKeyOf(view), current);
    }
    Node* found = nullptr;
    // The focused node may have no role, so the nearest shown ancestor with one takes its place.
    for (Node* up = focus; up != nullptr; up = up->GetParent())
    {
        if (detail::AccessRoleOf(*up) != AccessRole::None && up->IsDisplayed() && up->IsVisible() &&
            AccessShown(*up))
        {
            found = up;
            break;
        }
    }
    if (found == nullptr)
        return rootId;
    Node* answer = found;
    for (Node* up = found->GetParent(); up != nullptr; up = up->GetParent())
    {
        // Nothing below a leaf has a record, so the leaf must answer. The loop runs on to the top
        // and the outermost leaf wins: focus in a button inside a table row is reported on the
        // row.
        if (IsLeafAccessRole(detail::AccessRoleOf(*up)))
            answer = up;
    }
    return detail::AccessIdOf(*answer);
}

bool InSceneRoot(Node& node)
{
    return node.GetSceneRoot() != nullptr;
}

// Exposed: in a scene root, it and its ancestors shown (a hidden scene root
// excepted), no leaf-role ancestor, and a role.
bool Exposed(Node& node, AccessRole& role)
{
    if (!InSceneRoot(node))
        return false;
    for (Node* up = &node; up != nullptr; up = up->GetParent())
    {
        if (!AccessIsSceneRoot(*up) && !AccessShown(*up))
            return false;
        // The node itself may have a leaf role; only a leaf above it hides it.
        if (up != &node && IsLeafAccessRole(detail::AccessRoleOf(*up)))
            return false;
    }
    role = detail::AccessRoleOf(node);
    return role != AccessRole::None;
}

} // namespace

StringView AccessRoleName(AccessRole role)
{
    u8 const index = static_cast<u8>(role);
    // A value outside the enumeration reads as "none".
    return index < 31 ? kAccessRoleNames[index] : kAccessRoleNames[0];
}

bool IsLeafAccessRole(AccessRole role)
{
    // The walks, the change records, the focus rule and Exposed share this one list; a role added
    // here hides everything below such nodes from the bridge.
    switch (role)
    {
    case AccessRole::Label:
    case AccessRole::Button:
    case AccessRole::Checkbox:
    case AccessRole::Radio:
    case AccessRole::Switch:
    case AccessRole::Slider:
    case AccessRole::Progress:
    case AccessRole::SpinButton:
    case AccessRole::TextBox:
    case AccessRole::TextArea:
    case AccessRole::ComboBox:
    // A row is a leaf, so a table's cells get no records of their own.
    case AccessRole::Row:
    case AccessRole::Tab:
    case AccessRole::MenuItem:
    case AccessRole::Separator:
    case AccessRole::Image:
    case AccessRole::ScrollBar:
        return true;
    default:
        return false;
    }
}

AccessNode const* AccessTreeUpdate::Find(u64 id) const
{
    // Items are found as well as nodes. The pointer is into `nodes` and lasts until that array
    // changes.
    for (AccessNode const& node : nodes)
    {
        if (node.id == id)
            return &node;
    }
    return nullptr;
}

namespace detail
{

AccessRole AccessRoleOf(Node const& node)
{
    return AccessRoleWith(node, AccessIsSceneRoot(node), AccessWidgetOf(node));
}

u64 AccessHashOf(AccessNode const& record)
{
    u64 h = core::kFnv1a64OffsetBasis;
    // The id is left out, as the hash is compared with the one kept for the same node or item.
    Feed(h, static_cast<u8>(record.role));
    Separate(h);
    FeedBytes(h, record.name.Data(), record.name.Size());
    Separate(h);
    FeedBytes(h, record.description.Data(), record.description.Size());
    Separate(h);
    FeedBytes(h, record.value.Data(), record.value.Size());
    Feed(h, static_cast<u8>(record.hasNumber ? 1 : 0));
    Feed(h, record.number);
    Feed(h, record.min);
    Feed(h, record.max);
    Feed(h, record.step);
    Feed(h, record.bounds.x);
    Feed(h, record.bounds.y);
    Feed(h, record.bounds.width);
    Feed(h, record.bounds.height);
    Feed(h, record.states);
    Feed(h, record.actions);
    for (i32 const value : {record.positionInSet, record.setSize, record.level, record.rowCount, record.columnCount,
                            record.rowIndex})
        Feed(h, value);
    FeedIds(h, record.children);
    FeedIds(h, record.labelledBy);
    FeedIds(h, record.describedBy);
    FeedIds(h, record.controls);
    // The value 0 is kept for "never sent", so a hash that comes out as 0 is moved to 1.
    return h == 0 ? 1 : h;
}

u64 AccessIdOf(Node& node)
{
    Node::ElementRef const ref = node.TakeElementRef();
    if (ref.table == nullptr)
        return 0;
    // Slot 5 with generation 2 gives 0x0000000200000005. The mask keeps bit 63 free for item ids.
    return static_cast<u64>(ref.slot) | (static_cast<u64>(ref.generation & 0x7fffffffu) << 32);
}

} // namespace detail

// ---- The context's side ----

void GUIContext::Announce(StringView text, AnnouncePriority priority)
{
    // Without an active bridge the text is dropped, not kept for later.
    if (m_accessBridge != nullptr && m_accessBridge->IsActive())
        m_accessBridge->Announce(text, priority);
}

void GUIContext::RequestAccessAction(AccessActionRequest const& request)
{
    core::MutexLock const lock(m_accessMutex);
    // The request is only queued here; it is carried out when RunAccessRequests runs.
    m_accessRequests.PushBack(request);
}

void GUIContext::RunAccessRequests()
{
    Array<AccessActionRequest> requests;
    {
        // The lock covers just the taking of the list. The actions run outside it, so one that
        // queues a new request does not wait on its own lock; that request is left for the next
        // run.
        core::MutexLock const lock(m_accessMutex);
        requests = std::move(m_accessRequests);
        m_accessRequests = Array<AccessActionRequest>();
    }
    for (AccessActionRequest const& request : requests)
        (void)RunAccessAction(request);
}

Node* GUIContext::ResolveAccessId(u64 id) const
{
    // A node id: the low half is the slot and the high half the generation, as AccessIdOf packed
    // them.
    if ((id >> 63) == 0)
        return m_elementTable->Resolve(static_cast<u32>(id & 0xffffffffu), static_cast<u32>(id >> 32));
    // An item id leads to its view, not to a row node; RunAccessItemAction then finds the item
    // from the low half.
    u32 const key = static_cast<u32>((id >> 32) & 0x7fffffffu);
    Node::ElementRef const* ref = m_viewKeys.Find(key);
    if (ref == nullptr || ref->table == nullptr)
        return nullptr;
    return ref->table->Resolve(ref->slot, ref->generation);
}

u32 GUIContext::AccessViewKey(Node& node)
{
    if (!AccessIsItemView(node))
        return 0;
    // A view keeps its key once it has one. The entries hold element references, so each is
    // resolved and compared with the node.
    for (auto const& entry : m_viewKeys)
    {
        if (entry.value.table != nullptr && entry.value.table->Resolve(entry.value.slot, entry.value.generation) == &node)
            return entry.key;
    }
    u32 const key = m_nextViewKey++;
    m_viewKeys.InsertOrAssign(key, node.TakeElementRef());
    return key;
}

// Leaves the change marks and the sent hashes alone, so calling this does not alter what the next
// flush sends.
AccessTreeUpdate GUIContext::BuildAccessTree(SceneRoot& root)
{
    AccessTreeUpdate update;
    update.rootId = detail::AccessIdOf(root);
    update.full = true;
    AccessBuilder builder(root);
    // The last count is a good guess for this one and saves moving the large records while the
    // array grows.
    update.nodes.Reserve(root.GetAccessRecordCount());
    builder.All(root, update.nodes);
    root.SetAccessRecordCount(update.nodes.Size());
    update.focusId = FocusOf(root);
    return update;
}

bool GUIContext::DescribeAccess(Node& node, AccessNode& out)
{
    AccessRole role = AccessRole::None;
    // For a node that is not exposed, `out` stays as the caller gave it.
    if (!Exposed(node, role))
        return false;
    // Describing adds bits and list entries to what is there, so it has to start from an empty
    // record.
    out = AccessNode();
    AccessBuilder builder(*node.GetSceneRoot());
    builder.Describe(node, role, out);
    return true;
}

void GUIContext::FlushAccessibility()
{
    if (m_accessBridge == nullptr || !m_accessBridge->IsActive())
    {
        // Forgotten while no bridge listens, so that the next active one is given whole trees and
        // not changes to a tree it does not have.
        m_accessPrimed = false;
        return;
    }
    bool const primed = m_accessPrimed;
    m_accessPrimed = true;
    if (!primed)
    {
        // The first flush with a bridge marks each root as not sent, which takes the whole-tree
        // path below.
        for (SceneRoot* root : m_roots)
            root->SetAccessTreeSent(false);
    }
    for (usize i = 0; i < m_roots.Size(); ++i)
    {
        SceneRoot& root = *m_roots[i];
        AccessTreeUpdate update;
        AccessBuilder builder(root);
        if (root.IsAccessTreeSent())
        {
            AccessChanges changes(builder, update.nodes);
            // The root has no owner above it, hence the null.
            changes.Walk(root, nullptr);
        }
        else
        {
            update.full = true;
            update.nodes.Reserve(root.GetAccessRecordCount());
            builder.All(root, update.nodes);
            root.SetAccessRecordCount(update.nodes.Size());
            // The whole tree was just described, so changes marked up to now are covered.
            ClearMarks(root);
            root.SetAccessTreeSent(true);
            // Notes what was sent; without these hashes the next change walk would take each
            // record it meets for a new one.
            for (AccessNode const& record : update.nodes)
            {
                Node* const node = ResolveAccessId(record.id);
                if (node == nullptr)
                    continue;
                // An item has no node to keep its hash in, so the view keeps it under the item's
                // id.
                if (AccessIsItemId(record.id))
                    static_cast<ItemView*>(node)->AccessItemsSent().InsertOrAssign(record.id,
                                                                                   detail::AccessHashOf(record));
                else
                    node->SetAccessSent(detail::AccessHashOf(record));
            }
        }
        // Asked after the records are built, so the focus is worked out from the tree as it stands
        // then.
        update.focusId = FocusOf(root);
        update.rootId = detail::AccessIdOf(root);
        bool const focusMoved = update.focusId != root.GetAccessFocus();
        root.SetAccessFocus(update.focusId);
        // A moved focus alone is published with an empty record list. If nothing changed, the
        // bridge is not called.
        if (update.full || !update.nodes.IsEmpty() || focusMoved)
            m_accessBridge->Publish(update);
    }
}

bool GUIContext::RunAccessItemAction(Node& node, AccessActionRequest const& request)
{
    if (!AccessIsItemView(node) || !InSceneRoot(node) || !AccessShown(node))
        return false;
    auto& view = static_cast<ItemView&>(node);
    int const item = view.GetItemOfAccessKey(static_cast<u32>(request.id & 0xffffffffu));
    // A negative answer means the key no longer belongs to an item.
    if (item < 0)
        return false;
    AccessNode record;
    AccessBuilder builder(*node.GetSceneRoot());
    // The item is described as it is now and the action is checked against that record: a request
    // to expand an item that is open already is refused.
    builder.DescribeItem(view, static_cast<u32>((request.id >> 32) & 0x7fffffffu), item, record);
    if (!record.Takes(request.action))
        return false;
    bool const tree = core::IsSameOrDerivedFrom(&view.GetType(), TreeView::StaticType());
    switch (request.action)
    {
    case AccessAction::Focus:
        view.FocusItemFromAccess(item);
        return true;
    case AccessAction::Activate:
        view.ActivateItemFromAccess(item);
        return true;
    case AccessAction::ScrollIntoView:
        view.ScrollToItem(item, ScrollAlign::Nearest);
        return true;
    case AccessAction::Expand:
    case AccessAction::Collapse:
        // Guards the cast below, which is valid for a tree view only.
        if (!tree)
            return false;
        static_cast<TreeView&>(view).SetExpanded(item, request.action == AccessAction::Expand);
        return true;
    // Items take no values, so SetValue, Increment and Decrement end here.
    default:
        return false;
    }
}

bool GUIContext::RunAccessAction(AccessActionRequest const& request)
{
    Node* const node = ResolveAccessId(request.id);
    if (node == nullptr)
        return false;
    // An action can run code that removes the node; the pin keeps it alive until this call
    // returns.
    core::RefPtr<Node> const pin = node->PinWhileLive();
    if (AccessIsItemId(request.id))
        return RunAccessItemAction(*node, request);
    AccessNode record;
    // A fresh record, so a node that was hidden or disabled since the bridge read it is judged by
    // its present state. It also supplies the number and range used below.
    if (!DescribeAccess(*node, record) || !record.Takes(request.action))
        return false;
    switch (request.action)
    {
    case AccessAction::Focus:
        node->RequestFocus();
        // Asking for the focus may fail, so the answer is whether the node has it now.
        return node->IsFocused();
    case AccessAction::Activate:
        return node->HandleActivate();
    case AccessAction::SetValue:
    case AccessAction::Increment:
    case AccessAction::Decrement:
    {
        core::PropertyInfo const* property = AccessProperty(*node, u8"value");
        if (property == nullptr)
            return false;
        // A number is used when the request has one, else the text. AccessWrite converts either to
        // the property's type.
        if (request.action == AccessAction::SetValue)
            return AccessWrite(*node, *property,
                               request.hasNumber ? core::Variant::From<f64>(request.number)
                                                 : core::Variant::From(request.text));
        // Without a step, a hundredth of the range is used: for 0 to 50 that is 0.5, and an
        // increment takes 10 to 10.5.
        f64 const step = record.step > 0.0 ? record.step : (record.max - record.min) / 100.0;
        f64 const next = record.number + (request.action == AccessAction::Increment ? step : -step);
        return AccessWrite(*node, *property, core::Variant::From<f64>(next));
    }
    case AccessAction::ScrollIntoView:
        // Each scroll container above is asked, from the innermost outwards, since the node may be
        // scrolled out of sight in more than one of them.
        for (Node* up = node->GetParent(); up != nullptr; up = up->GetParent())
        {
            if (up->IsScrollContainer())
                (void)up->ScrollIntoView(*node, ScrollAlign::Nearest, ScrollBehavior::Auto);
        }
        return true;
    case AccessAction::Expand:
    case AccessAction::Collapse:
    {
        core::PropertyInfo const* property = AccessProperty(*node, u8"expanded");
        // Writes true for Expand and false for Collapse, converted to the property's own type; a
        // property missing here gives false.
        return property != nullptr &&
               AccessWrite(*node, *property, core::Variant::From(request.action == AccessAction::Expand));
    }
    }
    return false;
}

} // namespace foundation::gui
