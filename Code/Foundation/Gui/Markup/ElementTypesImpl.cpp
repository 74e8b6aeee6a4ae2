// The element type registry and element sets.
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Gui/Markup/ElementTypes.h"
#include "Foundation/Gui/Widgets/Button.h"
#include "Foundation/Gui/Widgets/Expander.h"
#include "Foundation/Gui/Widgets/Image.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Gui/Widgets/ListBox.h"
#include "Foundation/Gui/Items/ListView.h"
#include "Foundation/Gui/Widgets/Panel.h"
#include "Foundation/Gui/Widgets/ProgressBar.h"
#include "Foundation/Gui/Widgets/ScrollBar.h"
#include "Foundation/Gui/Widgets/Splitter.h"
#include "Foundation/Gui/Items/TableView.h"
#include "Foundation/Gui/Items/TreeView.h"
#include "Foundation/Gui/Widgets/Slider.h"
#include "Foundation/Gui/Widgets/TextField.h"
#include "Foundation/Gui/Widgets/EditableLabel.h"
#include "Foundation/Gui/Widgets/NumberField.h"
#include "Foundation/Gui/Widgets/ColorPicker.h"
#include "Foundation/Gui/Windows/TabView.h"
#include "Foundation/Gui/Windows/MessageBox.h"
#include "Foundation/Gui/Windows/ComboBox.h"
#include "Foundation/Gui/Windows/Menu.h"
#include "Foundation/Gui/Windows/MenuBar.h"
#include "Foundation/Gui/Windows/Toast.h"
#include "Foundation/Gui/Windows/Window.h"
#include "Foundation/Gui/Nodes/Node.h"

namespace foundation::gui
{

namespace
{
// One row of the registry. It owns its copy of the tag but only points at the type, so the
// TypeInfo must outlive its row.
struct RegisteredElement
{
    core::String tag;
    core::TypeInfo const* type = nullptr;
};

// The one table behind all the ElementTypes functions. As a function static it is built on first
// use, so registering during static initialisation of another file also works. Callers get the
// live table, not a copy.
core::Array<RegisteredElement>& RegisteredElements()
{
    static core::Array<RegisteredElement> elements;
    return elements;
}

core::StringView NameView(char const* text)
{
    // Type and attribute names are plain char, views are char8_t. A null name becomes an empty
    // view.
    return core::StringView(reinterpret_cast<char8_t const*>(text != nullptr ? text : ""));
}
} // namespace

// The view returned points into the type's own attribute or name, so it is good only as long as
// they are; Register copies it into a String for that reason.
core::StringView ElementTypes::TagOf(core::TypeInfo const& type)
{
    for (u32 i = 0; i < type.attributeCount; ++i)
    {
        core::Attribute const& attribute = type.attributes[i];
        if (attribute.name == nullptr || core::StringView(NameView(attribute.name)) != core::StringView(u8"element"))
            continue;
        // The attribute may hold either an owning string or a view. An "element" attribute of any
        // other value type is passed over, and the search goes on towards the type name.
        if (attribute.value.Is<core::String>())
            return core::StringView(*static_cast<core::String const*>(attribute.value.Data()));
        if (attribute.value.Is<core::StringView>())
            return *static_cast<core::StringView const*>(attribute.value.Data());
    }
    return NameView(type.name);
}

bool ElementTypes::Register(core::TypeInfo const& type)
{
    core::StringView const tag = TagOf(type);
    // Checked before the table is touched, so each type that Find returns derives from Node and
    // had a create function when it was registered.
    if (!core::IsSameOrDerivedFrom(&type, Node::StaticType()) || type.creator == nullptr || type.creator->create == nullptr)
    {
        core::Logf(core::LogLevel::Error, u8"GUI", u8"'{}' is not an element type: a reflected Node type with a creator", tag);
        return false;
    }
    core::Array<RegisteredElement>& elements = RegisteredElements();
    for (RegisteredElement const& element : elements)
    {
        if (core::StringView(element.tag) != tag)
            continue;
        // Registering the same type again succeeds without adding a second row. A different type
        // with the same tag is logged and refused, and the first holder keeps the tag.
        if (element.type == &type)
            return true;
        core::Logf(core::LogLevel::Error, u8"GUI", u8"the element tag '{}' is taken by another type ({}); not registered", tag,
                   NameView(element.type->name));
        return false;
    }
    elements.PushBack({core::String(tag), &type});
    // Reached only by a newly accepted type, which thereby also becomes known to the global type
    // registry.
    core::GlobalTypeRegistry().Register(type, core::kRuntimeTypeDomain);
    return true;
}

// Matches by address, not by tag, so a type that was refused because its tag was taken cannot
// remove the holder's row. A type that is not in the table changes nothing.
void ElementTypes::Unregister(core::TypeInfo const& type)
{
    core::Array<RegisteredElement>& elements = RegisteredElements();
    for (usize i = 0; i < elements.Size(); ++i)
    {
        if (elements[i].type == &type)
        {
            elements.RemoveAt(i);
            return;
        }
    }
}

core::TypeInfo const* ElementTypes::Find(core::StringView tag)
{
    for (RegisteredElement const& element : RegisteredElements())
    {
        if (core::StringView(element.tag) == tag)
            return element.type;
    }
    return nullptr;
}

void ElementTypes::ForEach(core::Function<void(core::StringView tag, core::TypeInfo const& type)> const& fn)
{
    // A copy: fn may register or unregister, which grows or shifts the table.
    core::Array<RegisteredElement> const walk = RegisteredElements();
    // The walk follows registration order. A type that fn registers is not visited in this walk,
    // while one that fn unregisters still is, so its TypeInfo must stay alive until the walk ends.
    for (RegisteredElement const& element : walk)
        fn(core::StringView(element.tag), *element.type);
}

void RegisterGuiElements()
{
    // Each widget joins this list, in its place, as it is built.
    static bool const once = []
    {
        // Order matters: when two types share a tag the earlier one gets it, and ForEach visits
        // them in this order. Something registered under one of these tags before this call keeps
        // it, and the type listed here is refused.
        core::TypeInfo const* const types[] = {
            &Label::StaticType(),       &Button::StaticType(),        &CheckBox::StaticType(),
            &RadioButton::StaticType(), &Slider::StaticType(),        &ProgressBar::StaticType(),
            &TextField::StaticType(),   &Panel::StaticType(),         &ScrollView::StaticType(),
            &Image::StaticType(),       &ListBox::StaticType(),       &Window::StaticType(),
            &ComboBox::StaticType(),    &RichText::StaticType(),      &TextArea::StaticType(),
            &ToggleSwitch::StaticType(), &Separator::StaticType(),    &Spacer::StaticType(),
            &NumberField::StaticType(), &EditableLabel::StaticType(), &Expander::StaticType(),
            &Tab::StaticType(), &TabBar::StaticType(), &TabPage::StaticType(), &TabView::StaticType(),
            &ListView::StaticType(),    &Menu::StaticType(),          &MenuItem::StaticType(),
            &MenuSeparator::StaticType(), &MenuBar::StaticType(),     &TreeView::StaticType(),
            &TreeItem::StaticType(),    &TableView::StaticType(),     &TableItem::StaticType(),
            &ScrollBar::StaticType(),   &MessageBox::StaticType(),    &Splitter::StaticType(),
            &ColorSwatch::StaticType(), &ColorPicker::StaticType(),   &ToastHost::StaticType()};
        for (core::TypeInfo const* type : types)
            ElementTypes::Register(*type);
        return true;
    }();
    (void)once;
}

// ---- Element sets ----

ElementSet ElementSet::All()
{
    ElementSet set;
    set.m_allowAll = true;
    return set;
}

ElementSet ElementSet::None()
{
    ElementSet set;
    // Resolves nothing until Allow adds tags. In a set that allows everything, the default, the
    // allowed list is not consulted.
    set.m_allowAll = false;
    return set;
}

core::TypeInfo const* ElementSet::Resolve(core::StringView name) const
{
    // A view into the set's own alias entries: resolving copies no name.
    core::StringView current = name;
    // One pass, with each entry seeing the result of those before it. Given "a" to "b" and then
    // "b" to "Button", "a" ends at "Button"; added the other way round, "a" stops at "b". A single
    // pass also means that aliases pointing at each other cannot loop forever.
    for (AliasEntry const& entry : m_aliases)
    {
        if (core::StringView(entry.alias) == current)
            current = core::StringView(entry.tag);
    }
    // Tested after the aliases, so Allow must be given the final tag; allowing just the alias name
    // does not let it through.
    if (!m_allowAll)
    {
        bool allowed = false;
        for (core::String const& tag : m_allowed)
        {
            if (tag == current)
            {
                allowed = true;
                break;
            }
        }
        if (!allowed)
            return nullptr;
    }
    return ElementTypes::Find(current);
}

core::RefPtr<Node> ElementSet::Create(core::StringView name, core::IAllocator& allocator) const
{
    core::TypeInfo const* type = Resolve(name);
    if (type == nullptr || type->creator == nullptr || type->creator->create == nullptr)
        return {};
    core::RefPtr<core::Object> made = type->creator->create(allocator);
    // The creator hands back a plain Object, so its actual type is checked before the static_cast
    // below. If the check fails, made lets its reference go on return.
    if (!made || !core::IsSameOrDerivedFrom(&made->GetType(), Node::StaticType()))
        return {};
    // The made reference passes on, not a second one taken and the first let go.
    return core::RefPtr<Node>::Adopt(static_cast<Node*>(made.Detach()));
}

} // namespace foundation::gui
