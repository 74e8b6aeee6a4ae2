// The reflected records of the widgets: names, bases, attributes, creators,
// casts and properties as one table, then what their thunks, casts, tags and
// style names do with the values they are given.
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Gui/Nodes/Accessibility.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Gui/Nodes/Accessibility.h"
#include "Foundation/Gui/Widgets/Button.h"
#include "Foundation/Gui/Widgets/ColorPicker.h"
#include "Foundation/Gui/Windows/ComboBox.h"
#include "Foundation/Gui/Input/DragLayer.h"
#include "Foundation/Gui/Input/DragPreview.h"
#include "Foundation/Gui/Widgets/EditableLabel.h"
#include "Foundation/Gui/Markup/ElementTypes.h"
#include "Foundation/Gui/Widgets/Expander.h"
#include "Foundation/Gui/Widgets/Image.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Gui/Markup/Markup.h"
#include "Foundation/Gui/Windows/Menu.h"
#include "Foundation/Gui/Windows/MenuBar.h"
#include "Foundation/Gui/Windows/MessageBox.h"
#include "Foundation/Gui/Widgets/NumberField.h"
#include "Foundation/Gui/Widgets/Panel.h"
#include "Foundation/Gui/Widgets/ProgressBar.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Widgets/ScrollBar.h"
#include "Foundation/Gui/Widgets/Slider.h"
#include "Foundation/Gui/Widgets/Splitter.h"
#include "Foundation/Gui/Widgets/TextField.h"
#include "Foundation/Gui/Style/StyleManager.h"
#include "Foundation/Gui/Windows/TabView.h"
#include "Foundation/Gui/Windows/Toast.h"
#include "Foundation/Gui/Windows/Window.h"
#include "Foundation/Gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace foundation::gui::testing
{
namespace
{

// Reads the value's storage only after `Is` has confirmed the type, since the casts from `Data()`
// are unchecked. A value that is neither an owned string nor a bool becomes "?", so an attribute
// of another type shows up as a mismatch in the compared text instead of being misread.
std::string WidgetReflectionText(core::Variant const& value)
{
    if (value.Is<core::String>())
        return Text(static_cast<core::String const*>(value.Data())->View());
    if (value.Is<bool>())
        return *static_cast<bool const*>(value.Data()) ? "true" : "false";
    return "?";
}

// "name=value" per attribute, in order, joined by blanks.
std::string WidgetReflectionAttributes(core::Attribute const* attributes, u32 count)
{
    // The blank is added before an entry only when something is already there, so there is none at
    // either end. With a count of zero the pointer is never read and the result is "", which is
    // how table rows state that a record has no attributes.
    std::string out;
    for (u32 i = 0; i < count; ++i)
        out += (out.empty() ? "" : " ") + std::string(attributes[i].name) + "=" +
               WidgetReflectionText(attributes[i].value);
    return out;
}

// Numbers, flags, strings and empty results are all compared as text through this one function, so
// a table row needs only a literal. An f64 of 100.0 is expected as "100", a true as "true" and the
// result of a method that returns nothing as "".
std::string WidgetReflectionShown(core::Variant const& value)
{
    return Text(FormatVariant(value).View());
}

// Searches the type's own record first and then each base in turn, so the nearest declaration
// wins. "value" asked of a ProgressBar is found one step up in RangeWidget, and "text" asked of a
// NumberField two steps up in TextEditBase. The names are compared as strings because equal
// literals need not share an address. The result is null when no record in the chain has the name.
core::PropertyInfo const* WidgetReflectionProperty(core::TypeInfo const& type, char const* name)
{
    for (core::TypeInfo const* each = &type; each != nullptr; each = each->base)
        for (u32 i = 0; i < each->propertyCount; ++i)
            if (std::string(each->properties[i].name) == name)
                return &each->properties[i];
    return nullptr;
}

// Looks at the one record only and not at its bases, unlike the property search. That matters for
// "of", which many records in one chain declare: asking RichText must give its own cast and not
// Label's. Several callers use the result without a null check, so they must pass a type that
// declares the method itself.
core::MethodInfo const* WidgetReflectionMethod(core::TypeInfo const& type, char const* name)
{
    for (u32 i = 0; i < type.methodCount; ++i)
        if (std::string(type.methods[i].name) == name)
            return &type.methods[i];
    return nullptr;
}

// One expected property of a record. Rows are written as brace lists, so the order of the fields
// is part of the table's format, and the defaulted last one lets writable properties leave it out.
struct WidgetProperty
{
    char const* name;
    // Compared by address, which works because a type has a single record that every `TypeOf` call
    // returns.
    core::TypeInfo const* type;
    // Written exactly as `WidgetReflectionAttributes` prints it, so the order of the attributes
    // counts as well as their values.
    char const* attributes;
    bool readOnly = false;
};

// One row of the big table. It lists what the type's own record declares; inherited members appear
// only in the row of the base that declares them, which is why RichText and Button have empty
// property lists.
struct WidgetRecord
{
    core::TypeInfo const* type;
    char const* name;
    // Nearest base first, down to Object, because the check builds its text by following the base
    // pointers upwards from the type.
    char const* bases;
    char const* attributes;
    // True only when the record can construct an instance. Shared bases such as ButtonBase and
    // inner parts such as SplitterHandle state false.
    bool creator;
    // Each method's name, then "[static]" or "[const]" as flagged.
    char const* methods;
    // In the order of declaration, since the check pairs entries by index. A property inserted in
    // the middle of a record has to be inserted at the same place here.
    std::vector<WidgetProperty> properties;
};

// Walks one table of expected records and checks each field of the real record against it. Lists
// are first flattened to blank-separated text, so a failure prints the whole expected and actual
// list and not just the first index that differs.
TEST(WidgetReflection, EveryRecordAsTheTablesGiveIt)
{
    // Short names for the value types the rows use most. They point to the shared type records, so
    // a row states a property's type by identity and not by its name.
    core::TypeInfo const* const string = &core::TypeOf<core::String>();
    core::TypeInfo const* const number = &core::TypeOf<f64>();
    core::TypeInfo const* const flag = &core::TypeOf<bool>();
    core::TypeInfo const* const color = &core::TypeOf<core::Color>();
    core::TypeInfo const* const single = &core::TypeOf<f32>();
    std::vector<WidgetRecord> const records = {
        {&Label::StaticType(), "Label", "UIWidget UINode Node Object", "accessRole=label", true, "of[static]",
         {{"text", string, "access=name translatable=true"},
          {"textColor", color, ""},
          {"rich", flag, ""},
          {"textOverflow", string, "css=text-overflow"},
          {"lineClamp", &core::TypeOf<int>(), "css=line-clamp"}}},
        {&RichText::StaticType(), "RichText", "Label UIWidget UINode Node Object", "", true, "of[static]", {}},
        {&MarkupChildHost::StaticType(), "MarkupChildHost", "UIWidget UINode Node Object", "", false, "", {}},
        {&DragPreview::StaticType(), "DragPreview", "Label UIWidget UINode Node Object", "", false, "", {}},
        {&DragLayer::StaticType(), "DragLayer", "Node Object", "", false, "", {}},
        {&ButtonBase::StaticType(), "ButtonBase", "UIWidget UINode Node Object",
         "accessRole=button accessActivate=true", false, "of[static]",
         {{"text", string, "access=name translatable=true"},
          {"toggle", flag, "css=toggle"},
          {"checked", flag, "css=checked twoWay=true"},
          {"name", string, "css=name"},
          {"actionOn", string, "css=action-on"},
          {"repeat", flag, "css=repeat"},
          {"repeatDelay", single, "css=repeat-delay"},
          {"repeatInterval", single, "css=repeat-interval"},
          {"icon", string, "css=icon"},
          {"checkedIcon", string, "css=checked-icon"}}},
        {&Button::StaticType(), "Button", "ButtonBase UIWidget UINode Node Object", "", true, "of[static]", {}},
        {&CheckBox::StaticType(), "CheckBox", "ButtonBase UIWidget UINode Node Object", "accessRole=checkbox", true,
         "of[static]", {{"indeterminate", flag, "css=indeterminate"}}},
        {&RadioButton::StaticType(), "RadioButton", "ButtonBase UIWidget UINode Node Object", "accessRole=radio", true,
         "of[static]", {}},
        {&ToggleSwitch::StaticType(), "ToggleSwitch", "ButtonBase UIWidget UINode Node Object", "accessRole=switch",
         true, "of[static]", {}},
        {&RangeWidget::StaticType(), "RangeWidget", "UIWidget UINode Node Object", "", false, "of[static]",
         {{"value", number, "css=value access=value twoWay=true"},
          {"min", number, "css=min access=min"},
          {"max", number, "css=max access=max"},
          {"step", number, "css=step access=step"},
          {"exponential", flag, "css=exponential"},
          {"allowGreater", flag, "css=allow-greater"},
          {"allowLesser", flag, "css=allow-lesser"}}},
        {&Slider::StaticType(), "Slider", "RangeWidget UIWidget UINode Node Object", "accessRole=slider", true, "of[static]",
         {{"page", number, "css=page"}, {"orientation", string, "css=orientation"},
          {"ticks", &core::TypeOf<int>(), "css=ticks"}}},
        {&ButtonIndicator::StaticType(), "ButtonIndicator", "UIWidget UINode Node Object", "", false, "", {}},
        {&ProgressBar::StaticType(), "ProgressBar", "RangeWidget UIWidget UINode Node Object", "accessRole=progress",
         true, "of[static]", {{"indeterminate", flag, "css=indeterminate"}}},
        {&Image::StaticType(), "Image", "UIWidget UINode Node Object", "accessRole=image", true, "of[static]",
         {{"src", string, "css=src"},
          {"objectFit", string, "css=object-fit"},
          {"objectPosition", string, "css=object-position"},
          {"imageColor", color, "css=image-color"}}},
        {&ColorSwatch::StaticType(), "ColorSwatch", "UIWidget UINode Node Object",
         "accessRole=button accessActivate=true", true, "of[static]", {{"color", color, "css=color-value"}}},
        {&ColorPicker::StaticType(), "ColorPicker", "UIWidget UINode Node Object", "accessRole=group", true,
         "of[static]",
         {{"color", color, "css=color-value twoWay=true"}, {"showsAlpha", flag, "css=shows-alpha"}}},
        {&ColorPickerArea::StaticType(), "ColorPickerArea", "UIWidget UINode Node Object", "", false, "", {}},
        {&Panel::StaticType(), "Panel", "UIWidget UINode Node Object", "", true, "of[static]", {}},
        {&Separator::StaticType(), "Separator", "UIWidget UINode Node Object", "accessRole=separator", true,
         "of[static]", {{"thickness", single, "css=thickness"}}},
        {&Spacer::StaticType(), "Spacer", "UIWidget UINode Node Object", "", true, "of[static]",
         {{"size", single, "css=size"}}},
        {&Splitter::StaticType(), "Splitter", "UIWidget UINode Node Object", "", true, "resetWeights of[static]",
         {{"axis", string, "css=axis"}, {"weights", string, "css=weights"}}},
        {&SplitterHandle::StaticType(), "SplitterHandle", "UIWidget UINode Node Object", "accessRole=separator", false,
         "of[static]",
         {{"value", number, "access=value"},
          {"min", number, "access=min", true},
          {"max", number, "access=max", true},
          {"thickness", single, "css=thickness"}}},
        {&ScrollBar::StaticType(), "ScrollBar", "RangeWidget UIWidget UINode Node Object", "accessRole=scrollbar", true,
         "of[static]", {{"page", number, "css=page"}, {"orientation", string, "css=orientation"}}},
        {&ScrollView::StaticType(), "ScrollView", "UIWidget UINode Node Object", "accessRole=scrollview", true,
         "of[static]", {}},
        {&ExpanderHeader::StaticType(), "ExpanderHeader", "ButtonBase UIWidget UINode Node Object", "", false, "", {}},
        {&TextEditBase::StaticType(), "TextEditBase", "UIWidget UINode Node Object", "", false, "of[static]",
         {{"placeholder", string, "css=placeholder access=description translatable=true"},
          {"maxLength", &core::TypeOf<u64>(), "css=max-length"},
          {"readOnly", flag, "css=read-only"},
          {"inputFilter", string, "css=input-filter"},
          {"text", string, "css=text access=value twoWay=true"}}},
        {&TextField::StaticType(), "TextField", "TextEditBase UIWidget UINode Node Object", "accessRole=textbox", true,
         "of[static]", {{"password", flag, "css=password access=secret"}}},
        {&TextArea::StaticType(), "TextArea", "TextEditBase UIWidget UINode Node Object", "accessRole=textarea", true,
         "of[static]", {{"rows", &core::TypeOf<int>(), "css=rows"}}},
        {&NumberField::StaticType(), "NumberField", "TextField TextEditBase UIWidget UINode Node Object",
         "accessRole=spinbutton", true, "of[static]",
         {{"value", number, "css=value access=value twoWay=true"},
          {"min", number, "css=min access=min"},
          {"max", number, "css=max access=max"},
          {"step", number, "css=step access=step"},
          {"page", number, "css=page"},
          {"integer", flag, "css=integer"},
          {"prefix", string, "css=prefix"},
          {"suffix", string, "css=suffix"},
          {"allowGreater", flag, "css=allow-greater"},
          {"allowLesser", flag, "css=allow-lesser"}}},
        {&SpinButton::StaticType(), "SpinButton", "ButtonBase UIWidget UINode Node Object", "", false, "", {}},
        {&EditableLabel::StaticType(), "EditableLabel", "Label UIWidget UINode Node Object", "", true,
         "beginEdit of[static]", {}},
        {&Expander::StaticType(), "Expander", "UIWidget UINode Node Object", "accessRole=group", true,
         "toggle of[static]",
         {{"title", string, "access=name css=title"},
          {"open", flag, "access=expanded css=open twoWay=true"},
          {"name", string, "css=name"},
          {"animate", flag, "css=animate"}}},
    };
    // The trace carries the record's name into each failure below, which would otherwise give only
    // a line inside the loop and not say which row it came from.
    for (WidgetRecord const& record : records)
    {
        core::TypeInfo const& type = *record.type;
        SCOPED_TRACE(record.name);
        EXPECT_STREQ(type.name, record.name);
        EXPECT_STREQ(type.typeNamespace, "rtti::gui");
        // The id has to follow from the namespace and the name alone. Renaming a widget or moving
        // it to another namespace therefore changes its id and must be matched by a change in the
        // table.
        EXPECT_EQ(type.id, core::ComputeTypeId("rtti::gui", record.name));
        std::string bases;
        // Starts at the base and not at the type itself, so the text holds ancestors only. For
        // Slider the steps give "RangeWidget", then "UIWidget", "UINode", "Node" and "Object".
        for (core::TypeInfo const* base = type.base; base != nullptr; base = base->base)
            bases += (bases.empty() ? "" : " ") + std::string(base->name);
        EXPECT_EQ(bases, record.bases);
        EXPECT_EQ(WidgetReflectionAttributes(type.attributes, type.attributeCount), record.attributes);
        // Both the creator and its function are tested, so a creator entry without a function
        // counts as not creatable.
        EXPECT_EQ(type.creator != nullptr && type.creator->create != nullptr, record.creator);
        std::string methods;
        // The flags are appended straight to the name, giving for example "resetWeights
        // of[static]" for Splitter. A method that turns static or const by accident changes the
        // text and fails the row.
        for (u32 i = 0; i < type.methodCount; ++i)
            methods += (methods.empty() ? "" : " ") + std::string(type.methods[i].name) +
                       (type.methods[i].isStatic ? "[static]" : "") + (type.methods[i].isConst ? "[const]" : "");
        EXPECT_EQ(methods, record.methods);
        // Records without a cast, such as DragLayer, skip this block. Whether a cast should be
        // there at all was already settled by the comparison of the method text.
        if (core::MethodInfo const* const of = WidgetReflectionMethod(type, "of"))
        {
            EXPECT_TRUE(of->isStatic);
            ASSERT_EQ(of->paramCount, 1u);
            // The parameter is any Node while the result is the record's own type, which is what
            // makes "of" a downcast. The parameter types are functions and have to be called to
            // get the record.
            EXPECT_EQ(of->params[0].type(), &Node::StaticType());
            EXPECT_STREQ(of->params[0].name, "");
            EXPECT_EQ(of->returnType(), &type);
        }
        // Must stop the test on a mismatch, because the loop below indexes the expected list with
        // the real record's count and would run past its end. Stopping here also leaves the
        // remaining rows unchecked.
        ASSERT_EQ(type.propertyCount, record.properties.size());
        for (u32 i = 0; i < type.propertyCount; ++i)
        {
            core::PropertyInfo const& property = type.properties[i];
            EXPECT_STREQ(property.name, record.properties[i].name);
            EXPECT_EQ(property.type, record.properties[i].type) << property.name;
            // The flags are compared as a whole and not masked, so a property that gains any
            // further flag fails too. Only the "min" and "max" of SplitterHandle are expected to
            // be read-only.
            EXPECT_EQ(property.flags,
                      record.properties[i].readOnly ? core::PropertyFlags::ReadOnly : core::PropertyFlags::None)
                << property.name;
            EXPECT_EQ(WidgetReflectionAttributes(property.attributes, property.attributeCount),
                      record.properties[i].attributes)
                << property.name;
        }
    }
}

// A record's size and alignment are its native type's, not the allocator's block.
TEST(WidgetReflection, RecordsCarryTheirNativeSizeAndAlignment)
{
    // Keeps the size and alignment the compiler gives the C++ class next to its record, so the two
    // can be compared in one loop.
    struct Row
    {
        core::TypeInfo const* type;
        usize size;
        usize alignment;
    };
    Row const rows[] = {{&Label::StaticType(), sizeof(Label), alignof(Label)},
                        {&Slider::StaticType(), sizeof(Slider), alignof(Slider)},
                        {&Panel::StaticType(), sizeof(Panel), alignof(Panel)},
                        {&Expander::StaticType(), sizeof(Expander), alignof(Expander)},
                        {&SplitterHandle::StaticType(), sizeof(SplitterHandle), alignof(SplitterHandle)},
                        {&NumberField::StaticType(), sizeof(NumberField), alignof(NumberField)},
                        {&ColorPicker::StaticType(), sizeof(ColorPicker), alignof(ColorPicker)},
                        {&DragLayer::StaticType(), sizeof(DragLayer), alignof(DragLayer)}};
    for (Row const& row : rows)
    {
        EXPECT_EQ(row.type->size, row.size) << row.type->name;
        EXPECT_EQ(row.type->alignment, row.alignment) << row.type->name;
    }
}

// Finds the property by the node's dynamic type, so inherited ones are reached, and hands the
// setter that same type. It returns a value, so it cannot use a fatal assertion; it records the
// failure for an unknown name and then returns NotFound rather than calling through null.
core::Status WidgetReflectionSet(Node& node, char const* name, core::Variant const& value)
{
    core::PropertyInfo const* const property = WidgetReflectionProperty(node.GetType(), name);
    EXPECT_NE(property, nullptr) << name;
    return property != nullptr ? property->set(core::Instance(&node, &node.GetType()), value)
                               : core::detail::ToStatus(core::ErrorCode::NotFound);
}

// The reading counterpart of `WidgetReflectionSet`, with the same search and the same way of
// reporting an unknown name. In that case it returns an empty Variant so that the caller can carry
// on to its own comparison.
core::Variant WidgetReflectionGet(Node& node, char const* name)
{
    core::PropertyInfo const* const property = WidgetReflectionProperty(node.GetType(), name);
    EXPECT_NE(property, nullptr) << name;
    return property != nullptr ? property->get(core::Instance(&node, &node.GetType())) : core::Variant();
}

// One write through a set thunk: its status and what the getter reads after.
struct WidgetReflectionWrite
{
    // Not owned. The tests keep the RefPtr of each node alive for as long as the table that points
    // to it is used.
    Node* node;
    char const* property;
    core::Variant value;
    core::Status status;
    // The property's value after the attempt, whether or not it succeeded. On a refused write it
    // therefore states the value that had to survive, and on an accepted one the value after
    // clamping or normalising.
    char const* readBack;
};

// Runs the rows in order on nodes that keep their state, so a row may rely on what an earlier one
// left behind. Moving or removing a row can change the value a later row should read back. The
// array length is deduced, which saves passing a count.
template <usize N>
void WidgetReflectionWriteAll(WidgetReflectionWrite const (&cases)[N])
{
    for (WidgetReflectionWrite const& c : cases)
    {
        // Names the property and the value being written, so that a failure can be told apart from
        // other rows for the same property.
        SCOPED_TRACE(std::string(c.property) + " <- " + WidgetReflectionShown(c.value));
        EXPECT_EQ(WidgetReflectionSet(*c.node, c.property, c.value), c.status);
        EXPECT_EQ(WidgetReflectionShown(WidgetReflectionGet(*c.node, c.property)), c.readBack);
    }
}

// Checks two things per write: whether the thunk accepts the variant's type, and what the widget's
// setter makes of the value. A wrong type is refused and changes nothing, while a right type with
// an odd value is accepted and then adjusted.
TEST(WidgetReflection, SetThunksTakeTheirValueTypeAndGoThroughTheSetters)
{
    auto label = core::MakeRef<Label>(core::DefaultAllocator());
    auto bar = core::MakeRef<ProgressBar>(core::DefaultAllocator());
    auto image = core::MakeRef<Image>(core::DefaultAllocator());
    auto button = core::MakeRef<Button>(core::DefaultAllocator());
    auto slider = core::MakeRef<Slider>(core::DefaultAllocator());
    // Counts Change and Input together, since neither may be raised by a property write. The
    // slider writes include one that really moves the value, from its start to the upper bound, so
    // silence is tested on an actual change.
    int changes = 0;
    slider->AddEventListener(EventType::Change, [&](Event const&) { ++changes; });
    slider->AddEventListener(EventType::Input, [&](Event const&) { ++changes; });
    core::Status const ok = core::detail::ToStatus(core::ErrorCode::Ok);
    core::Status const refused = core::detail::ToStatus(core::ErrorCode::InvalidArgument);
    // Several rows depend on their order. With the maximum raised to 100, writing 150 to the bar's
    // value gives 100; after "allowGreater" is set the same write gives 150; then an f32 of 20 is
    // refused because the property is f64, and 150 stays. Refusals are InvalidArgument, whereas
    // names that match no keyword are accepted and fall back, as "Press" gives "release".
    WidgetReflectionWrite const cases[] = {
        // Views and owned strings both reach a view setter; a string setter takes strings only.
        {label.Get(), "text", core::Variant::From(core::String(u8"Owned")), ok, "Owned"},
        {label.Get(), "text", core::Variant::From(core::StringView(u8"View")), ok, "View"},
        {label.Get(), "textOverflow", core::Variant::From(core::StringView(u8"ellipsis")), refused, "clip"},
        {label.Get(), "textOverflow", core::Variant::From(core::String(u8"ellipsis")), ok, "ellipsis"},
        {label.Get(), "rich", core::Variant::From<i32>(1), refused, "false"},
        {label.Get(), "rich", core::Variant::From(true), ok, "true"},
        {label.Get(), "lineClamp", core::Variant::From<int>(-1), ok, "0"},
        {bar.Get(), "indeterminate", core::Variant::From<i32>(1), refused, "false"},
        {bar.Get(), "max", core::Variant::From<f64>(100.0), ok, "100"},
        {bar.Get(), "value", core::Variant::From<f64>(150.0), ok, "100"},
        {bar.Get(), "allowGreater", core::Variant::From(true), ok, "true"},
        {bar.Get(), "value", core::Variant::From<f64>(150.0), ok, "150"},
        {bar.Get(), "value", core::Variant::From<f32>(20.0f), refused, "150"},
        // A button that does not toggle stays unchecked; toggling first lets it check.
        {button.Get(), "checked", core::Variant::From(true), ok, "false"},
        {button.Get(), "toggle", core::Variant::From(true), ok, "true"},
        {button.Get(), "checked", core::Variant::From(true), ok, "true"},
        {button.Get(), "actionOn", core::Variant::From(core::String(u8"Press")), ok, "release"},
        {button.Get(), "actionOn", core::Variant::From(core::String(u8"press")), ok, "press"},
        {button.Get(), "repeatInterval", core::Variant::From(0.0f), ok, "0.01"},
        // A slider keeps its value in range, silently; names and counts are read as given.
        {slider.Get(), "value", core::Variant::From<f64>(2.0), ok, "1"},
        {slider.Get(), "orientation", core::Variant::From(core::String(u8"Vertical")), ok, "horizontal"},
        {slider.Get(), "orientation", core::Variant::From(core::String(u8"vertical")), ok, "vertical"},
        {slider.Get(), "ticks", core::Variant::From<f64>(3.0), refused, "0"},
        {image.Get(), "objectPosition", core::Variant::From(core::String(u8"")), ok, "50% 50%"},
        {image.Get(), "objectFit", core::Variant::From(core::String(u8"Cover")), ok, "fill"},
        {image.Get(), "objectFit", core::Variant::From(core::String(u8" cover ")), ok, "cover"},
        {image.Get(), "src", core::Variant::From(Color::White), refused, ""},
    };
    WidgetReflectionWriteAll(cases);
    EXPECT_EQ(changes, 0);
    // Getters hand out owned strings, also where the native getter gives a view.
    EXPECT_TRUE(WidgetReflectionGet(*label, "text").Is<core::String>());
}

// The arguments arrive by value, so the span handed to `invoke` points into storage that lives
// through the call. The method is looked up in the node's own record only, so an inherited method
// counts as not found. An unknown name yields both a test failure and an error result.
core::Result<core::Variant, core::ErrorCode> WidgetReflectionCall(Node& node, char const* name,
                                                                  std::vector<core::Variant> args)
{
    core::MethodInfo const* const method = WidgetReflectionMethod(node.GetType(), name);
    EXPECT_NE(method, nullptr) << name;
    if (method == nullptr)
        return core::ErrorCode::NotFound;
    return method->invoke(core::Instance(&node, &node.GetType()), core::Span<core::Variant>(args.data(), args.size()));
}

// The layout widgets: clamped sizes, axis and orientation names read back as
// one of two words, weights texts normalised, and a handle's computed bounds.
TEST(WidgetReflection, LayoutWidgetThunksClampAndNormaliseWhatTheyAreGiven)
{
    // The nodes are made on their own and never put under a scene root, so what the thunks do here
    // needs neither a parent nor a context. Only the splitter is given children.
    auto separator = core::MakeRef<Separator>(core::DefaultAllocator());
    auto spacer = core::MakeRef<Spacer>(core::DefaultAllocator());
    auto bar = core::MakeRef<ScrollBar>(core::DefaultAllocator());
    auto expander = core::MakeRef<Expander>(core::DefaultAllocator());
    auto splitter = core::MakeRef<Splitter>(core::DefaultAllocator());
    // Starts from the splitter's current style so that only width and height change. The layout is
    // run before the table, because the rows for the handle read its numbers.
    LayoutStyle style = splitter->GetLayoutStyle();
    style.width = LayoutLength::Points(406.0f);
    style.height = LayoutLength::Points(100.0f);
    splitter->SetLayoutStyle(style);
    auto left = core::MakeRef<Panel>(core::DefaultAllocator());
    auto right = core::MakeRef<Panel>(core::DefaultAllocator());
    splitter->AddChild(left.Get());
    splitter->AddChild(right.Get());
    splitter->UpdateLayout();
    // Two panes share one handle. The count has to be checked fatally, because the next line
    // dereferences the first handle.
    ASSERT_EQ(splitter->GetHandleCount(), 1u);
    // Belongs to the splitter, so the reference is good only while the splitter lives and keeps
    // its two panes.
    SplitterHandle& handle = *splitter->GetHandle(0);
    core::Status const ok = core::detail::ToStatus(core::ErrorCode::Ok);
    core::Status const refused = core::detail::ToStatus(core::ErrorCode::InvalidArgument);
    // Read-only properties answer with NotSupported rather than InvalidArgument, so a caller can
    // tell a value that may never be written from a value of the wrong type.
    core::Status const readOnly = core::detail::ToStatus(core::ErrorCode::NotSupported);
    // In weights texts commas and blanks both separate and empty entries vanish, so "3, 1,,2"
    // reads back as "3 1 2"; an entry that is no number counts as 1, so "x 2" gives "1 2".
    // Keywords are trimmed but case matters: "  vertical " is taken, while "VERTICAL" falls back
    // to horizontal even though vertical was set just before. The handle's value still reads 50
    // after the weights rows, with no layout run in between.
    WidgetReflectionWrite const cases[] = {
        {separator.Get(), "thickness", core::Variant::From(-2.0f), ok, "0"},
        {separator.Get(), "thickness", core::Variant::From<f64>(3.0), refused, "0"},
        {spacer.Get(), "size", core::Variant::From(12.0f), ok, "12"},
        {spacer.Get(), "size", core::Variant::From(0.0f), ok, "0"},
        {splitter.Get(), "axis", core::Variant::From(core::String(u8"Vertical")), ok, "horizontal"},
        {splitter.Get(), "axis", core::Variant::From<int>(1), refused, "horizontal"},
        {splitter.Get(), "weights", core::Variant::From(core::String(u8"1,2")), ok, "1 2"},
        {splitter.Get(), "weights", core::Variant::From(core::String(u8"3, 1,,2")), ok, "3 1 2"},
        {splitter.Get(), "weights", core::Variant::From(core::String(u8"x 2")), ok, "1 2"},
        {&handle, "min", core::Variant::From<f64>(10.0), readOnly, "0"},
        {&handle, "max", core::Variant::From<f64>(10.0), readOnly, "100"},
        {&handle, "value", core::Variant::From(30.0f), refused, "50"},
        {&handle, "thickness", core::Variant::From(-1.0f), ok, "0"},
        {bar.Get(), "page", core::Variant::From<f64>(-5.0), ok, "0"},
        {bar.Get(), "page", core::Variant::From(0.5f), refused, "0"},
        {bar.Get(), "orientation", core::Variant::From(core::String(u8"horizontal")), ok, "horizontal"},
        {bar.Get(), "orientation", core::Variant::From(core::String(u8"  vertical ")), ok, "vertical"},
        {bar.Get(), "orientation", core::Variant::From(core::String(u8"VERTICAL")), ok, "horizontal"},
        {expander.Get(), "title", core::Variant::From(core::String(u8"Audio")), ok, "Audio"},
        {expander.Get(), "title", core::Variant::From(true), refused, "Audio"},
        {expander.Get(), "open", core::Variant::From<int>(1), refused, "false"},
        {expander.Get(), "name", core::Variant::From(core::String(u8"settings")), ok, "settings"},
        {expander.Get(), "animate", core::Variant::From(core::String(u8"true")), refused, "false"},
    };
    WidgetReflectionWriteAll(cases);
    // Asks the widget directly, to show that the last write of 0 reached the native field and not
    // only the reflected getter.
    EXPECT_EQ(spacer->GetSpace(), 0.0f);

    // "resetWeights" takes no argument; given one it leaves the weights alone.
    splitter->SetWeightsText(u8"3 1");
    // A surplus argument is an error result and the method does not run. The same call with an
    // empty list succeeds.
    EXPECT_FALSE(WidgetReflectionCall(*splitter, "resetWeights", {core::Variant::From<int>(1)}).HasValue());
    EXPECT_TRUE(WidgetReflectionCall(*splitter, "resetWeights", {}).HasValue());
    // The first pane still weighs 3 after the accepted reset, which is the first number of the "3
    // 1" text. Resetting thus leads back to the weights that were declared and not to equal panes.
    EXPECT_EQ(splitter->GetPaneWeight(0), 3.0f);

    // "open" runs the expander's own SetOpen: once per change, not for the same state.
    int toggled = 0;
    // Installed only after the table, so the refused write to "open" there is not part of the
    // count.
    expander->SetOnToggled([&](bool) { ++toggled; });
    EXPECT_EQ(WidgetReflectionSet(*expander, "open", core::Variant::From(true)), ok);
    // Writing the state the expander already has is reported as a success, so callers cannot learn
    // from the status whether anything changed.
    EXPECT_EQ(WidgetReflectionSet(*expander, "open", core::Variant::From(true)), ok);
    EXPECT_EQ(toggled, 1);
    // The refused call must leave the expander open, since a toggle that ran anyway would have
    // closed it.
    EXPECT_FALSE(WidgetReflectionCall(*expander, "toggle", {core::Variant::From(true)}).HasValue());
    EXPECT_TRUE(expander->IsOpen());
    EXPECT_TRUE(WidgetReflectionCall(*expander, "toggle", {}).HasValue());
    EXPECT_FALSE(expander->IsOpen());
    EXPECT_TRUE(WidgetReflectionCall(*expander, "toggle", {}).HasValue());
    EXPECT_TRUE(expander->IsOpen());
    // One opening through the property plus two accepted toggles make three. The repeated write
    // and the refused toggle add nothing.
    EXPECT_EQ(toggled, 3);
}

// The text editors: view setters take owned strings and views, counts and
// flags take exactly their own type, and the row count keeps at least one.
TEST(WidgetReflection, TextEditorThunksTakeTheirTypesAndKeepOneRow)
{
    // The field and the area share the base record that declares "text", "placeholder",
    // "maxLength", "readOnly" and "inputFilter", so those thunks are exercised on the field alone.
    // "password" and "rows" come from each editor's own record.
    auto field = core::MakeRef<TextField>(core::DefaultAllocator());
    auto area = core::MakeRef<TextArea>(core::DefaultAllocator());
    // One counter serves the field, the number field and the picker in turn. Because it has to be
    // zero at each check, a failure at a later check can still be pinned to the widget added last.
    int events = 0;
    field->AddEventListener(EventType::Change, [&](Event const&) { ++events; });
    field->AddEventListener(EventType::Input, [&](Event const&) { ++events; });
    core::Status const ok = core::detail::ToStatus(core::ErrorCode::Ok);
    core::Status const refused = core::detail::ToStatus(core::ErrorCode::InvalidArgument);
    // Integer types are not converted: an int of 4 is refused for "maxLength", which is a u64, and
    // a u64 of 4 is taken. "inputFilter" refuses a view although "text" and "placeholder" accept
    // one, so a caller holding a view has to make an owned string first. Row counts of -5 and 0
    // both end as 1.
    WidgetReflectionWrite const cases[] = {
        {field.Get(), "text", core::Variant::From(core::String(u8"Owned")), ok, "Owned"},
        {field.Get(), "text", core::Variant::From(core::StringView(u8"View")), ok, "View"},
        {field.Get(), "text", core::Variant::From<int>(3), refused, "View"},
        {field.Get(), "placeholder", core::Variant::From(core::StringView(u8"Name")), ok, "Name"},
        {field.Get(), "maxLength", core::Variant::From<int>(4), refused, "0"},
        {field.Get(), "maxLength", core::Variant::From<u64>(4), ok, "4"},
        {field.Get(), "readOnly", core::Variant::From<int>(1), refused, "false"},
        {field.Get(), "inputFilter", core::Variant::From(core::String(u8"hex-digits")), ok, "hex-digits"},
        {field.Get(), "inputFilter", core::Variant::From(core::StringView(u8"digits")), refused, "hex-digits"},
        {field.Get(), "password", core::Variant::From<int>(1), refused, "false"},
        {field.Get(), "password", core::Variant::From(true), ok, "true"},
        {area.Get(), "rows", core::Variant::From<int>(-5), ok, "1"},
        {area.Get(), "rows", core::Variant::From<int>(0), ok, "1"},
        {area.Get(), "rows", core::Variant::From<int>(7), ok, "7"},
        {area.Get(), "rows", core::Variant::From<f64>(3.0), refused, "7"},
    };
    WidgetReflectionWriteAll(cases);
    EXPECT_EQ(events, 0) << "a programmatic text set is silent";
    // Relies on the last write to "password" in the table having left it true, and shows that the
    // flag reaches the editing model and not only the property.
    EXPECT_FALSE(field->GetModel().IsCopyAllowed()) << "a password field forbids copying";

    // A number field keeps its value in range, silently, until it may pass it.
    auto number = core::MakeRef<NumberField>(core::DefaultAllocator());
    // Listeners go on before the first write, so even the write that is clamped from 150 to 100 is
    // observed.
    number->AddEventListener(EventType::Change, [&](Event const&) { ++events; });
    number->AddEventListener(EventType::Input, [&](Event const&) { ++events; });
    // Read from top to bottom. The value stops at 100 until "allowGreater" is set, a step of -1
    // becomes 0, and 2.6 is kept as given until "integer" is on, after which the same 2.6 is
    // stored as 3. The prefix is refused because it comes as a view, and it stays empty for the
    // text check that follows.
    WidgetReflectionWrite const numbers[] = {
        {number.Get(), "value", core::Variant::From<f64>(150.0), ok, "100"},
        {number.Get(), "allowGreater", core::Variant::From(true), ok, "true"},
        {number.Get(), "value", core::Variant::From<f64>(150.0), ok, "150"},
        {number.Get(), "value", core::Variant::From(20.0f), refused, "150"},
        {number.Get(), "step", core::Variant::From<f64>(-1.0), ok, "0"},
        {number.Get(), "value", core::Variant::From<f64>(2.6), ok, "2.6"},
        {number.Get(), "integer", core::Variant::From(true), ok, "true"},
        {number.Get(), "value", core::Variant::From<f64>(2.6), ok, "3"},
        {number.Get(), "prefix", core::Variant::From(core::StringView(u8"$")), refused, ""},
        {number.Get(), "suffix", core::Variant::From(core::String(u8" m")), ok, " m"},
    };
    WidgetReflectionWriteAll(numbers);
    // The shown text is the number followed by the suffix " m", whose leading blank is kept. No
    // prefix appears, as its write was refused.
    EXPECT_EQ(Text(number->GetText()), "3 m");
    EXPECT_EQ(events, 0) << "programmatic number writes are silent";

    // Colours take a colour only; the picker's own events stay quiet.
    auto swatch = core::MakeRef<ColorSwatch>(core::DefaultAllocator());
    // Needs its own listeners and two callbacks, because the picker has two ways of telling others
    // about a change, and a property write must use neither.
    auto picker = core::MakeRef<ColorPicker>(core::DefaultAllocator());
    picker->AddEventListener(EventType::Change, [&](Event const&) { ++events; });
    picker->AddEventListener(EventType::Input, [&](Event const&) { ++events; });
    int callbacks = 0;
    // Both callbacks, the one for a change in progress and the one for a finished change, feed one
    // counter, since the expected number is zero for either.
    picker->SetOnColorChanging([&](core::Color) { ++callbacks; });
    picker->SetOnColorChanged([&](core::Color) { ++callbacks; });
    core::Color const red(1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(WidgetReflectionSet(*swatch, "color", core::Variant::From(red)), ok);
    // The swatch must hand back exactly the colour it was given.
    EXPECT_EQ(swatch->GetColor(), red);
    // Text is refused here although markup may give the same property as "#ff0000", as another
    // test in the file does. The thunk itself converts nothing.
    EXPECT_EQ(WidgetReflectionSet(*swatch, "color", core::Variant::From(core::String(u8"#00ff00"))), refused);
    EXPECT_EQ(swatch->GetColor(), red);
    EXPECT_EQ(WidgetReflectionSet(*picker, "color", core::Variant::From(red)), ok);
    // Compared with a small tolerance, unlike the swatch, so an exact round trip through the
    // picker is not promised.
    core::Color const picked = picker->GetColor();
    EXPECT_NEAR(picked.r, 1.0f, 1e-4f);
    EXPECT_NEAR(picked.g, 0.0f, 1e-4f);
    EXPECT_EQ(WidgetReflectionSet(*picker, "showsAlpha", core::Variant::From<int>(0)), refused);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(callbacks, 0) << "a property write runs neither callback";

    // "beginEdit" takes no argument; given one it starts nothing.
    auto editable = core::MakeRef<EditableLabel>(core::DefaultAllocator());
    editable->SetText(u8"Rename me");
    // The refused call is tested first, because once editing has begun it could no longer be seen
    // whether that call had started it.
    EXPECT_FALSE(WidgetReflectionCall(*editable, "beginEdit", {core::Variant::From(true)}).HasValue());
    EXPECT_FALSE(editable->IsEditing());
    EXPECT_TRUE(WidgetReflectionCall(*editable, "beginEdit", {}).HasValue());
    EXPECT_TRUE(editable->IsEditing());
    // The inherited "text" is the label's: set while editing, the label changes.
    EXPECT_EQ(WidgetReflectionSet(*editable, "text", core::Variant::From(core::String(u8"Renamed"))), ok);
    EXPECT_EQ(Text(editable->GetText()), "Renamed");
}

// Casts through the reflected "of" have three outcomes: a handle to the element, a successful
// result with a handle to nothing when the element is of another type or gone, and an error when
// the number of arguments is wrong.
TEST(WidgetReflection, CastsFollowTheTypeChain)
{
    // The elements are placed under a scene root with a context before their handles are taken, so
    // the casts run on elements that are part of a tree.
    auto context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    auto root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    auto label = core::MakeRef<Label>(core::DefaultAllocator());
    auto rich = core::MakeRef<RichText>(core::DefaultAllocator());
    root->AddChild(label.Get());
    root->AddChild(rich.Get());
    // Typed as plain Node handles on purpose, so the casts cannot take the answer from the
    // handle's type and have to look at the element.
    core::Variant labelHandle = label->HandleAs(Node::StaticType());
    core::Variant richHandle = rich->HandleAs(Node::StaticType());
    // The method is static, so the instance passed is empty. The lookup result is used unchecked,
    // so every type given here has to declare its own "of".
    auto cast = [](core::TypeInfo const& type, std::vector<core::Variant> args) {
        core::Result<core::Variant, core::ErrorCode> result =
            WidgetReflectionMethod(type, "of")->invoke(core::Instance(), core::Span<core::Variant>(args.data(), args.size()));
        return result;
    };
    // A RichText is a Label, so the cast upwards succeeds and leads to the same object.
    core::Result<core::Variant, core::ErrorCode> const labelOfRich = cast(Label::StaticType(), {richHandle});
    ASSERT_TRUE(labelOfRich.HasValue());
    EXPECT_EQ(Node::FromHandle(labelOfRich.Value()), rich.Get());
    // A Label that is no RichText still gives a successful result, only with a handle to nothing.
    // Callers therefore have to test the handle and not just `HasValue`.
    core::Result<core::Variant, core::ErrorCode> const richOfLabel = cast(RichText::StaticType(), {labelHandle});
    ASSERT_TRUE(richOfLabel.HasValue());
    EXPECT_EQ(Node::FromHandle(richOfLabel.Value()), nullptr);
    // None or two arguments is a misuse of the call and not a failed cast, hence an error result.
    EXPECT_FALSE(cast(Label::StaticType(), {}).HasValue());
    EXPECT_FALSE(cast(Label::StaticType(), {labelHandle, labelHandle}).HasValue());
    // A slider is a range widget but no scroll bar.
    auto slider = core::MakeRef<Slider>(core::DefaultAllocator());
    root->AddChild(slider.Get());
    core::Variant const sliderHandle = slider->HandleAs(Node::StaticType());
    // ScrollBar and Slider are siblings under RangeWidget. The first cast must fail and the second
    // succeed, which a check for a common base alone would get wrong.
    EXPECT_EQ(Node::FromHandle(cast(ScrollBar::StaticType(), {sliderHandle}).Value()), nullptr);
    EXPECT_EQ(Node::FromHandle(cast(RangeWidget::StaticType(), {sliderHandle}).Value()), slider.Get());
    // A deleted element casts to nothing.
    root->RemoveChild(rich.Get());
    // Drops the last reference, after the tree has already given up its own. The handle in
    // `richHandle` is still around, so the cast that follows shows that a handle does not keep its
    // element alive.
    rich.Reset();
    core::Result<core::Variant, core::ErrorCode> const gone = cast(Label::StaticType(), {richHandle});
    ASSERT_TRUE(gone.HasValue());
    EXPECT_EQ(Node::FromHandle(gone.Value()), nullptr);
}

// Creates elements by tag and checks both sides: every listed tag gives exactly its widget, and
// the names of bases and inner parts give nothing.
TEST(WidgetReflection, TagsMakeWidgetsAndBasesMakeNothing)
{
    // Registration has to come before the element set is asked for, as the set is what turns the
    // tags into widgets.
    RegisterGuiElements();
    ElementSet const elements = ElementSet::All();
    // A tag and the exact record the created element must report.
    struct Case
    {
        char const* tag;
        core::TypeInfo const* type;
    };
    Case const tags[] = {{"Label", &Label::StaticType()},
                         {"Button", &Button::StaticType()},
                         {"CheckBox", &CheckBox::StaticType()},
                         {"RadioButton", &RadioButton::StaticType()},
                         {"ToggleSwitch", &ToggleSwitch::StaticType()},
                         {"Slider", &Slider::StaticType()},
                         {"ProgressBar", &ProgressBar::StaticType()},
                         {"Image", &Image::StaticType()},
                         {"RichText", &RichText::StaticType()},
                         {"Panel", &Panel::StaticType()},
                         {"ScrollView", &ScrollView::StaticType()},
                         {"Separator", &Separator::StaticType()},
                         {"Spacer", &Spacer::StaticType()},
                         {"Expander", &Expander::StaticType()},
                         {"ScrollBar", &ScrollBar::StaticType()},
                         {"Splitter", &Splitter::StaticType()},
                         {"TextField", &TextField::StaticType()},
                         {"TextArea", &TextArea::StaticType()},
                         {"EditableLabel", &EditableLabel::StaticType()},
                         {"NumberField", &NumberField::StaticType()},
                         {"ColorSwatch", &ColorSwatch::StaticType()},
                         {"ColorPicker", &ColorPicker::StaticType()}};
    for (Case const& c : tags)
    {
        core::RefPtr<Node> node = elements.Create(View(c.tag), core::DefaultAllocator());
        // Fatal, because the next line dereferences the node. The tag is printed, as the loop
        // gives no other hint of which one failed.
        ASSERT_TRUE(node) << c.tag;
        // Compares the address of the dynamic type's record, so a tag that created a base class or
        // a derived widget would fail as well.
        EXPECT_EQ(&node->GetType(), c.type) << c.tag;
    }
    // In its initial state: a determinate range of 0 to 1 at 0.
    auto bar = elements.Create(u8"ProgressBar", core::DefaultAllocator());
    // The downcast is unchecked and rests on the loop above, which has shown that this tag yields
    // a ProgressBar.
    ProgressBar const& made = static_cast<ProgressBar&>(*bar);
    EXPECT_EQ(made.GetMin(), 0.0);
    EXPECT_EQ(made.GetMax(), 1.0);
    EXPECT_EQ(made.GetValue(), 0.0);
    EXPECT_FALSE(made.IsIndeterminate());
    // A made number field: 0 to 100 by 1 at 0, shown, with its two arrows.
    auto number = elements.Create(u8"NumberField", core::DefaultAllocator());
    // A number field starts with the range 0 to 100, wider than the 0 to 1 of the progress bar
    // above, so the two must not be assumed to share defaults.
    NumberField const& field = static_cast<NumberField const&>(*number);
    EXPECT_EQ(field.GetMin(), 0.0);
    EXPECT_EQ(field.GetMax(), 100.0);
    EXPECT_EQ(field.GetStep(), 1.0);
    EXPECT_EQ(field.GetValue(), 0.0);
    EXPECT_EQ(Text(field.GetText()), "0");
    // Fatal because both arrows are dereferenced right after.
    ASSERT_NE(field.GetUpButton(), nullptr);
    ASSERT_NE(field.GetDownButton(), nullptr);
    // The arrows are direct children of the field, so code that walks or counts a number field's
    // children meets them.
    EXPECT_EQ(field.GetUpButton()->GetParent(), &field);
    EXPECT_EQ(field.GetDownButton()->GetParent(), &field);
    // A made expander is closed, with its header; a made scroll bar stands upright.
    auto expander = elements.Create(u8"Expander", core::DefaultAllocator());
    EXPECT_FALSE(static_cast<Expander&>(*expander).IsOpen());
    EXPECT_NE(static_cast<Expander&>(*expander).GetHeader(), nullptr);
    auto bar2 = elements.Create(u8"ScrollBar", core::DefaultAllocator());
    EXPECT_EQ(Text(static_cast<ScrollBar&>(*bar2).GetOrientationName().View()), "vertical");
    // An empty reference is the whole answer for an unknown tag. The list also holds three
    // lower-case names, so parts that have no widget type of their own name here are covered too.
    for (char const* tag : {"ButtonBase", "ButtonIndicator", "RangeWidget", "DragPreview", "DragLayer", "MarkupChildHost",
                            "SplitterHandle", "ExpanderHeader", "TextEditBase", "SpinButton", "ColorPickerArea", "colorplane",
                            "huestrip", "alphastrip"})
        EXPECT_FALSE(elements.Create(View(tag), core::DefaultAllocator())) << tag;
}

// The built-in tags register in the registry's fixed order; of the forty,
// those whose widgets exist are all there.
TEST(WidgetReflection, BuiltInTagsRegisterInTheirOrder)
{
    RegisterGuiElements();
    // The order is the contract here, not just the set. A new built-in tag has to be inserted at
    // the position where it registers.
    char const* const order[] = {
        "Label",       "Button",      "CheckBox",    "RadioButton", "Slider",        "ProgressBar", "TextField",
        "Panel",       "ScrollView",  "Image",       "ListBox",     "Window",        "ComboBox",    "RichText",
        "TextArea",    "ToggleSwitch", "Separator",  "Spacer",      "NumberField",   "EditableLabel", "Expander",
        "Tab",         "TabBar",      "TabPage",     "TabView",     "ListView",      "Menu",        "MenuItem",
        "MenuSeparator", "MenuBar",   "TreeView",    "TreeItem",    "TableView",     "TableItem",   "ScrollBar",
        "MessageBox",  "Splitter",    "ColorSwatch", "ColorPicker", "ToastHost"};
    // Collects tags in the order the registry hands them out and drops any that are not in the
    // list, so tags registered elsewhere in the same process cannot disturb the comparison.
    std::vector<std::string> registered;
    ElementTypes::ForEach([&](core::StringView tag, core::TypeInfo const&) {
        if (std::find(std::begin(order), std::end(order), Text(tag)) != std::end(order))
            registered.push_back(Text(tag));
    });
    // Builds the expected list from the tags the registry knows, so one that is not registered is
    // missing from both lists and passes. This part therefore proves the order but not that a tag
    // is present.
    std::vector<std::string> expected;
    for (char const* tag : order)
        if (ElementTypes::Find(View(tag)) != nullptr)
            expected.push_back(tag);
    EXPECT_EQ(registered, expected);
    // Closes that gap for the tags named here, which must be present in any case.
    for (char const* tag : {"Label", "TextField", "Panel", "ScrollView", "TextArea", "Separator", "Spacer", "Expander",
                            "ScrollBar", "Splitter", "EditableLabel", "NumberField", "ColorSwatch", "ColorPicker", "ToastHost"})
        EXPECT_NE(std::find(registered.begin(), registered.end(), tag), registered.end()) << tag;
}

// One property has two names: the style name from its "css" attribute and its own name. Markup
// accepts only the first for the cases here, while bindings accept either.
TEST(WidgetReflection, StyleNamesReachPropertiesFromMarkupAndBindings)
{
    RegisterGuiElements();
    ElementSet const elements = ElementSet::All();
    MarkupLoader loader(elements, core::DefaultAllocator(), nullptr, nullptr, LengthContext{16.0f, 16.0f, 0.0f, 0.0f});
    core::Array<GuiDiagnostic> diagnostics;
    // The loader keeps a pointer to the array, so the array has to outlive the loading. It is
    // declared after the loader but used only inside this scope.
    loader.SetDiagnostics(&diagnostics);
    // Gives the same property under both names with different values, so the final value tells
    // which one was applied. The unknown attribute is reported but does not stop the element from
    // being made.
    core::RefPtr<Node> label = loader.LoadFromString(u8"<Label text-overflow=\"ellipsis\" textOverflow=\"clip\"/>");
    ASSERT_TRUE(label);
    // Fatal, since the first entry is read next, and exact, so the accepted style name must not
    // cause a report of its own.
    ASSERT_EQ(diagnostics.Size(), 1u);
    EXPECT_EQ(Text(diagnostics[0].message.View()), "<Label> has no attribute or style property 'textOverflow'");
    // The inline declaration is written through the reflected setter.
    EXPECT_EQ(Text(static_cast<Label&>(*label).GetTextOverflowName().View()), "ellipsis");

    auto bar = core::MakeRef<ProgressBar>(core::DefaultAllocator());
    // The lookup goes by style name and also through the bases: "allow-greater" is declared on
    // RangeWidget and found from a ProgressBar. The property's own name finds nothing.
    EXPECT_NE(detail::FindCssProperty(*bar, u8"allow-greater"), nullptr);
    EXPECT_EQ(detail::FindCssProperty(*bar, u8"allowGreater"), nullptr);
    // The bound function is applied at once, as the flag is already set on the next line without
    // any update in between.
    EXPECT_TRUE(bar->BindProperty(u8"allow-greater", [] { return core::Variant::From(true); }));
    EXPECT_TRUE(bar->AllowsGreater());
    // Binding again under the property's own name reaches the same flag, and the newer value of
    // false is the one that counts.
    EXPECT_TRUE(bar->BindProperty(u8"allowGreater", [] { return core::Variant::From(false); }));
    EXPECT_FALSE(bar->AllowsGreater());
}

// Roles come from the nearest record that names one; values and ranges from
// the properties marked "access".
TEST(WidgetReflection, RolesAndAccessibleValuesFollowTheRecords)
{
    // The descriptions are requested from the context, so the widgets have to hang in a tree that
    // belongs to it. Roles alone can be read from a node directly.
    auto context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    auto root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    auto expander = core::MakeRef<Expander>(core::DefaultAllocator());
    auto preview = core::MakeRef<DragPreview>(core::DefaultAllocator());
    auto panel = core::MakeRef<Panel>(core::DefaultAllocator());
    auto spacer = core::MakeRef<Spacer>(core::DefaultAllocator());
    auto splitter = core::MakeRef<Splitter>(core::DefaultAllocator());
    auto view = core::MakeRef<ScrollView>(core::DefaultAllocator());
    auto bar = core::MakeRef<ScrollBar>(core::DefaultAllocator());
    auto separator = core::MakeRef<Separator>(core::DefaultAllocator());
    auto field = core::MakeRef<TextField>(core::DefaultAllocator());
    auto area = core::MakeRef<TextArea>(core::DefaultAllocator());
    auto editable = core::MakeRef<EditableLabel>(core::DefaultAllocator());
    auto number = core::MakeRef<NumberField>(core::DefaultAllocator());
    auto swatch = core::MakeRef<ColorSwatch>(core::DefaultAllocator());
    auto picker = core::MakeRef<ColorPicker>(core::DefaultAllocator());
    // Iterating over raw pointers is fine because the RefPtr variables above hold each element for
    // the whole test.
    for (Node* node : std::initializer_list<Node*>{expander.Get(), preview.Get(), panel.Get(), spacer.Get(),
                                                   splitter.Get(), view.Get(), bar.Get(), separator.Get(),
                                                   field.Get(), area.Get(), editable.Get(), number.Get(),
                                                   swatch.Get(), picker.Get()})
        root->AddChild(node);
    // The temporary reference ends with the statement, so from then on the tree alone keeps the
    // pane alive. Two panes are needed because a splitter makes a handle only between panes.
    splitter->AddChild(core::MakeRef<Panel>(core::DefaultAllocator()).Get());
    splitter->AddChild(core::MakeRef<Panel>(core::DefaultAllocator()).Get());
    ASSERT_EQ(splitter->GetHandleCount(), 1u);
    struct Case
    {
        Node const* node;
        char const* role;
    };
    // Rows with an inherited role are the telling ones. An expander's header names none and takes
    // "button" from ButtonBase, while the drag preview and the editable label both take "label"
    // from Label. Panel, Spacer and Splitter have no role anywhere in their chain and end as
    // "none".
    Case const cases[] = {{expander.Get(), "group"},     {expander->GetHeader(), "button"},
                          {preview.Get(), "label"},      {panel.Get(), "none"},
                          {spacer.Get(), "none"},        {splitter.Get(), "none"},
                          {splitter->GetHandle(0), "separator"}, {separator.Get(), "separator"},
                          {view.Get(), "scrollview"},    {bar.Get(), "scrollbar"},
                          {field.Get(), "textbox"},      {area.Get(), "textarea"},
                          {editable.Get(), "label"},     {number.Get(), "spinbutton"},
                          {swatch.Get(), "button"},      {picker.Get(), "group"}};
    for (Case const& c : cases)
        EXPECT_EQ(Text(AccessRoleName(detail::AccessRoleOf(*c.node))), c.role) << c.node->GetType().name;
    // A role set on the panel itself wins over its record's none.
    panel->SetAccessRoleName(core::String(u8"group"));
    // The direct setting has to be tested after the table, since the table expects the same panel
    // to have no role.
    EXPECT_EQ(detail::AccessRoleOf(*panel), AccessRole::Group);

    // The title's "access=name" attribute is what makes it the accessible name, so no separate
    // name has to be set.
    expander->SetTitle(u8"Audio");
    AccessNode record;
    ASSERT_TRUE(context->DescribeAccess(*expander, record));
    EXPECT_EQ(Text(record.name.View()), "Audio");
    AccessNode handle;
    // The handle's bounds are read-only properties marked "access", which shows that the
    // description only reads them and does not need a setter.
    ASSERT_TRUE(context->DescribeAccess(*splitter->GetHandle(0), handle));
    EXPECT_TRUE(handle.hasNumber);
    EXPECT_EQ(handle.min, 0.0);
    EXPECT_EQ(handle.max, 100.0);
    // A swatch is activatable, from its record.
    AccessNode swatchRecord;
    // The action comes from "accessActivate=true" in the record, so the swatch needs no listener
    // for the action to be offered.
    ASSERT_TRUE(context->DescribeAccess(*swatch, swatchRecord));
    EXPECT_TRUE(swatchRecord.Takes(AccessAction::Activate));
    // A number field's accessible value is its "value", within its range.
    number->SetValue(42.0);
    AccessNode spin;
    // Value, bounds and step are gathered from separate properties by their "access" attributes. A
    // field left at its defaults except for the value thus reports 42 with a maximum of 100 and a
    // step of 1.
    ASSERT_TRUE(context->DescribeAccess(*number, spin));
    EXPECT_TRUE(spin.hasNumber);
    EXPECT_EQ(spin.number, 42.0);
    EXPECT_EQ(spin.max, 100.0);
    EXPECT_EQ(spin.step, 1.0);
    // A password withholds the value; a placeholder describes the field.
    field->SetText(u8"hunter2");
    field->SetPlaceholder(u8"Password");
    // Set after the text, so the case covers a field that already holds something when it turns
    // into a password field.
    field->SetPassword(true);
    AccessNode secret;
    ASSERT_TRUE(context->DescribeAccess(*field, secret));
    // The value is left empty rather than masked, so not even its length can be read. The
    // description comes from the placeholder and stays.
    EXPECT_EQ(Text(secret.value.View()), "");
    EXPECT_EQ(Text(secret.description.View()), "Password");
    // Switching the flag off brings the old text back, which shows that it was only withheld from
    // the description and never removed from the field.
    field->SetPassword(false);
    AccessNode shown;
    ASSERT_TRUE(context->DescribeAccess(*field, shown));
    EXPECT_EQ(Text(shown.value.View()), "hunter2");
}

// Style names written as markup attributes reach the layout widgets' setters.
TEST(WidgetReflection, LayoutWidgetStyleNamesWorkAsMarkupAttributes)
{
    RegisterGuiElements();
    ElementSet const elements = ElementSet::All();
    // Built with the same arguments as in the other markup test, so style names are resolved under
    // equal conditions in both.
    MarkupLoader loader(elements, core::DefaultAllocator(), nullptr, nullptr, LengthContext{16.0f, 16.0f, 0.0f, 0.0f});
    core::Array<GuiDiagnostic> diagnostics;
    loader.SetDiagnostics(&diagnostics);
    // The order of the elements is used below, where each child is fetched by its index and cast
    // to its type. Inserting an element in the middle shifts all later indices.
    core::RefPtr<Node> panel = loader.LoadFromString(
        u8"<Panel><Expander title=\"Audio\" open=\"true\" name=\"opts\"/><Separator thickness=\"3\"/>"
        u8"<Spacer size=\"24\"/><ScrollBar orientation=\"horizontal\" page=\"0.25\"/>"
        u8"<Splitter axis=\"vertical\" weights=\"1,3\"><Panel/><Panel/></Splitter>"
        u8"<TextField password=\"true\" max-length=\"8\" input-filter=\"digits\"/><TextArea rows=\"4\"/>"
        u8"<NumberField prefix=\"$\" allow-greater=\"true\" value=\"250\"/>"
        u8"<ColorSwatch color-value=\"#ff0000\"/><ColorPicker shows-alpha=\"false\"/></Panel>");
    ASSERT_TRUE(panel);
    // Turns each diagnostic into a failure of its own with its message, which tells more than a
    // wrong count would. An attribute that was not recognised is reported here before the checks
    // below find its value missing.
    for (GuiDiagnostic const& diagnostic : diagnostics)
        ADD_FAILURE() << Text(diagnostic.message.View());
    // Ten children for the indices 0 to 9. Fatal, because the casts below do not check the type or
    // whether there is a child at that index.
    ASSERT_EQ(panel->ChildCount(), 10u);
    Expander const& expander = static_cast<Expander const&>(*panel->GetChildAt(0));
    EXPECT_EQ(Text(expander.GetTitle()), "Audio");
    EXPECT_TRUE(expander.IsOpen());
    EXPECT_EQ(Text(expander.GetName().View()), "opts");
    EXPECT_EQ(static_cast<Separator const&>(*panel->GetChildAt(1)).GetThickness(), 3.0f);
    EXPECT_EQ(static_cast<Spacer const&>(*panel->GetChildAt(2)).GetSpace(), 24.0f);
    ScrollBar const& bar = static_cast<ScrollBar const&>(*panel->GetChildAt(3));
    EXPECT_EQ(bar.GetOrientation(), Orientation::Horizontal);
    // 0.25 can be represented exactly in binary, so comparing for equality is sound. The same
    // holds for the whole numbers around it.
    EXPECT_EQ(bar.GetPage(), 0.25);
    Splitter const& splitter = static_cast<Splitter const&>(*panel->GetChildAt(4));
    EXPECT_EQ(splitter.GetAxis(), SplitterAxis::Vertical);
    // Written "1,3" and read back as "1 3", since the getter gives the normalised form and not the
    // text from the markup.
    EXPECT_EQ(Text(splitter.GetWeightsText().View()), "1 3");
    EXPECT_EQ(splitter.GetHandleCount(), 1u);
    TextField const& field = static_cast<TextField const&>(*panel->GetChildAt(5));
    EXPECT_TRUE(field.IsPassword());
    EXPECT_EQ(field.GetMaxLength(), 8u);
    EXPECT_EQ(Text(field.GetInputFilterName().View()), "digits");
    EXPECT_EQ(static_cast<TextArea const&>(*panel->GetChildAt(6)).GetRows(), 4);
    NumberField const& number = static_cast<NumberField const&>(*panel->GetChildAt(7));
    EXPECT_EQ(Text(number.GetPrefix().View()), "$");
    EXPECT_TRUE(number.AllowsGreater());
    // 250 is past the field's default maximum of 100. It is kept because "allow-greater" is set,
    // and the markup names that attribute before the value.
    EXPECT_EQ(number.GetValue(), 250.0);
    // The text "#ff0000" arrives as a colour here, although the property's thunk refuses strings,
    // so markup values are converted before they are written.
    EXPECT_EQ(static_cast<ColorSwatch const&>(*panel->GetChildAt(8)).GetColor(), core::Color(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_FALSE(static_cast<ColorPicker const&>(*panel->GetChildAt(9)).ShowsAlpha());
    // Handle bounds are for bindings and accessibility only: no style name.
    EXPECT_EQ(detail::FindCssProperty(*splitter.GetHandle(0), u8"min"), nullptr);
    // The counterpart to the bound above: on the same handle "thickness" does carry a style name,
    // so the missing "min" is a matter of that property and not of the handle.
    EXPECT_NE(detail::FindCssProperty(*splitter.GetHandle(0), u8"thickness"), nullptr);
}

// Records are built once however many threads ask first (run alone, this
// test is the first to ask in its process).
TEST(WidgetReflection, EightThreadsBuildingTheRecordsAtOnceBuildEachOnce)
{
    using Build = core::TypeInfo const& (*)();
    // Holds functions and not records, because taking a record's address here would build it on
    // the main thread before the others start. Bases stand before the types derived from them,
    // which gives the two walking directions below their meaning.
    Build const builds[] = {&Label::StaticType,        &RichText::StaticType,    &ButtonBase::StaticType,
                            &Button::StaticType,       &CheckBox::StaticType,    &RadioButton::StaticType,
                            &ToggleSwitch::StaticType, &RangeWidget::StaticType, &Slider::StaticType,
                            &ProgressBar::StaticType,  &Image::StaticType,       &DragLayer::StaticType,
                            &DragPreview::StaticType,  &Panel::StaticType,       &Separator::StaticType,
                            &Spacer::StaticType,       &Splitter::StaticType,    &SplitterHandle::StaticType,
                            &ScrollBar::StaticType,    &ScrollView::StaticType,  &ExpanderHeader::StaticType,
                            &Expander::StaticType,     &TextEditBase::StaticType, &TextField::StaticType,
                            &TextArea::StaticType,     &EditableLabel::StaticType, &NumberField::StaticType,
                            &SpinButton::StaticType,   &ColorSwatch::StaticType, &ColorPicker::StaticType,
                            &ColorPickerArea::StaticType};
    constexpr int kThreads = 8;
    // A countdown that serves as a starting gate. Without it the first thread could have built
    // everything before the last one was even created, and nothing would be tested at once.
    std::atomic<int> waiting{kThreads};
    // Sized before any thread starts and never resized while they run. Each thread appends only to
    // its own inner vector, so no lock is needed.
    std::vector<std::vector<core::TypeInfo const*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                // Each thread reports itself and then waits until the count is zero, so all eight
                // leave the loop at nearly the same moment. Yielding lets the threads still
                // missing get a processor.
                waiting.fetch_sub(1);
                while (waiting.load() > 0)
                    std::this_thread::yield();
                // Half the threads walk the list backwards, so bases and their
                // derived records are asked for in both orders.
                for (usize i = 0; i < std::size(builds); ++i)
                    seen[t].push_back(&builds[t % 2 == 0 ? i : std::size(builds) - 1 - i]());
            });
    // All threads must be joined before `seen` is read, both to end the writes and to make them
    // visible to this thread.
    for (std::thread& thread : threads)
        thread.join();
    // Uses the same index rule as the threads did. With 31 records, thread 1 stored record 30
    // first, so its entry 0 is compared with record 30. Equal addresses across all threads mean
    // that everyone was given one and the same record.
    for (int t = 0; t < kThreads; ++t)
        for (usize i = 0; i < std::size(builds); ++i)
            EXPECT_EQ(seen[t][i], &builds[t % 2 == 0 ? i : std::size(builds) - 1 - i]())
                << "thread " << t << " record " << i;
    // Each record still counts its own properties once, not once per thread.
    EXPECT_EQ(Slider::StaticType().propertyCount, 3u);
}

// The toast host's record: counts, posts by request only, dismissals and the
// first host of the tree in pre-order.
TEST(WidgetReflection, TheToastHostRecordPostsRequestsAndFindsTheNearestHost)
{
    RegisterGuiElements();
    // The reference serves the whole test, as a type's record does not move once it is built.
    core::TypeInfo const& type = ToastHost::StaticType();
    EXPECT_EQ(type.base, &UIWidget::StaticType());
    ASSERT_NE(type.creator, nullptr);
    char const* const properties[] = {"shownCount", "waitingCount", "maxShown"};
    // Stops before the loop, whose index runs by the record's count and is used on the local array
    // of names too.
    ASSERT_EQ(type.propertyCount, std::size(properties));
    for (u32 i = 0; i < type.propertyCount; ++i)
        EXPECT_STREQ(type.properties[i].name, properties[i]);
    char const* const methods[] = {"post", "postContent", "dismiss", "dismissAll", "nearest", "of"};
    ASSERT_EQ(type.methodCount, std::size(methods));
    for (u32 i = 0; i < type.methodCount; ++i)
        EXPECT_STREQ(type.methods[i].name, methods[i]);
    // Only "nearest" is checked for being static in this list. It is still invoked with an
    // instance below, and its answer depends on the argument alone.
    EXPECT_TRUE(WidgetReflectionMethod(type, "nearest")->isStatic);
    EXPECT_EQ(ElementTypes::Find(u8"ToastHost"), &type);

    auto gui = core::MakeRef<GUIContext>(core::DefaultAllocator());
    auto root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), gui);
    // A size is set so that the toasts posted below have a root with an extent to appear in.
    root->SetSize({600.0f, 400.0f});
    // A plain widget that puts the first host one level deeper than the second. It is added to the
    // root before the second host, so pre-order visits root, panel, first and then second.
    auto panel = core::MakeRef<UIWidget>(core::DefaultAllocator());
    auto first = core::MakeRef<ToastHost>(core::DefaultAllocator());
    auto second = core::MakeRef<ToastHost>(core::DefaultAllocator());
    root->AddChild(panel.Get());
    panel->AddChild(first.Get());
    root->AddChild(second.Get());
    // Looks the method up in the node's own record and does not check the result, so only methods
    // that ToastHost itself declares may be named.
    auto call = [](Node& node, char const* name, std::vector<core::Variant> args)
    {
        return WidgetReflectionMethod(node.GetType(), name)
            ->invoke(core::Instance(&node, &node.GetType()), core::Span<core::Variant>(args.data(), args.size()));
    };
    // "maxShown" keeps at least one; the counts are read-only.
    EXPECT_EQ(WidgetReflectionSet(*second, "maxShown", core::Variant::From<int>(0)), core::Status{});
    EXPECT_EQ(WidgetReflectionShown(WidgetReflectionGet(*second, "maxShown")), "1");
    // Asks only that the write fails and not for a certain status, unlike the tables that expect
    // NotSupported.
    EXPECT_NE(WidgetReflectionSet(*second, "shownCount", core::Variant::From<int>(3)), core::Status{});
    // A string is no request: refused, and the ids do not advance.
    EXPECT_FALSE(call(*second, "post", {core::Variant::From(core::String(u8"Saved"))}).HasValue());
    // Registers the record of the request type before a request is wrapped in a Variant and passed
    // to a thunk that has to recognise it.
    RttiRegisterValue_ToastRequest();
    ToastRequest request;
    request.Title = core::String(u8"Saved");
    // Posted to the second host, which has refused one call already. The id of 1 thus also proves
    // that the refusal used up no id.
    core::Result<core::Variant, core::ErrorCode> const posted = call(*second, "post", {core::Variant::From(request)});
    ASSERT_TRUE(posted.HasValue());
    EXPECT_EQ(WidgetReflectionShown(posted.Value()), "1");
    // With "maxShown" at 1 and nothing else posted, the request is shown at once rather than left
    // waiting.
    EXPECT_EQ(WidgetReflectionShown(WidgetReflectionGet(*second, "shownCount")), "1");
    // The first dismissal finds the toast and the second does not, so an id that is already gone
    // is answered with false and not with an error.
    EXPECT_EQ(WidgetReflectionShown(call(*second, "dismiss", {core::Variant::From<u64>(1)}).Value()), "true");
    EXPECT_EQ(WidgetReflectionShown(call(*second, "dismiss", {core::Variant::From<u64>(1)}).Value()), "false");
    // "nearest" walks from the element's root in pre-order: the nested host comes first.
    core::Variant const fromSecond = second->HandleAs(Node::StaticType());
    // The search starts at the root even though the argument is itself a host, so the second host
    // asking for the nearest gets the first one.
    core::Result<core::Variant, core::ErrorCode> const nearest = call(*second, "nearest", {fromSecond});
    ASSERT_TRUE(nearest.HasValue());
    EXPECT_EQ(Node::FromHandle(nearest.Value()), first.Get());
    // An argument that is no element is not refused; the call succeeds with an empty value. That
    // differs from "post", where a wrong type is an error.
    EXPECT_TRUE(call(*second, "nearest", {core::Variant::From<int>(4)}).Value().IsEmpty());
}

// A request's severity from its enumeration, integers and doubles, refused
// outside Info to Error; its duration takes a float only.
TEST(WidgetReflection, AToastRequestsSeverityStaysWithinTheFourItHas)
{
    RttiRegisterValue_ToastRequest();
    core::TypeInfo const& type = core::TypeOf<ToastRequest>();
    // The setters are called directly on a request and not through the helpers for nodes, because
    // a ToastRequest is a plain value and no Node.
    core::PropertyInfo const* const severity = WidgetReflectionProperty(type, "severity");
    core::PropertyInfo const* const duration = WidgetReflectionProperty(type, "duration");
    ASSERT_NE(severity, nullptr);
    ASSERT_NE(duration, nullptr);
    core::Status const ok = core::detail::ToStatus(core::ErrorCode::Ok);
    core::Status const refused = core::detail::ToStatus(core::ErrorCode::InvalidArgument);
    struct Case
    {
        char const* name;
        core::Variant value;
        core::Status status;
        // What the request holds afterwards. Every refused row states Info, the default, since a
        // refused write must leave the field untouched.
        ToastSeverity after;
    };
    // Integers are cut to their low 8 bits before the range check: 259 is 256 + 3 and becomes 3,
    // Error, while 260 leaves 4 and is refused. Doubles lose their fraction first, so 2.9 is 2,
    // Warning. NaN and 1e300 have no integer value and must be caught before any conversion, which
    // C++ leaves undefined for them.
    Case const cases[] = {
        {"the enumeration", core::Variant::From(ToastSeverity::Success), ok, ToastSeverity::Success},
        {"an integer", core::Variant::From<i64>(2), ok, ToastSeverity::Warning},
        {"a double, truncated", core::Variant::From<f64>(2.9), ok, ToastSeverity::Warning},
        {"low 8 bits", core::Variant::From<i64>(259), ok, ToastSeverity::Error},
        {"past Error", core::Variant::From<i64>(4), refused, ToastSeverity::Info},
        {"past Error after its low 8 bits", core::Variant::From<i64>(260), refused, ToastSeverity::Info},
        {"a double past Error", core::Variant::From<f64>(260.0), refused, ToastSeverity::Info},
        {"NaN", core::Variant::From<f64>(std::numeric_limits<f64>::quiet_NaN()), refused, ToastSeverity::Info},
        {"beyond 64 bits", core::Variant::From<f64>(1e300), refused, ToastSeverity::Info},
        {"negative", core::Variant::From<i64>(-1), refused, ToastSeverity::Info},
        {"a string", core::Variant::From(core::String(u8"Error")), refused, ToastSeverity::Info},
    };
    for (Case const& c : cases)
    {
        // A new request for each row, as the outcome of an earlier accepted row would otherwise be
        // taken for the value a refused row left behind.
        ToastRequest request;
        EXPECT_EQ(severity->set(core::Instance(&request, &type), c.value), c.status) << c.name;
        EXPECT_EQ(request.Severity, c.after) << c.name;
    }
    ToastRequest request;
    // An f64 is refused although 2.0 would fit a float exactly, so the type alone decides. The
    // duration keeps its default of -1.
    EXPECT_EQ(duration->set(core::Instance(&request, &type), core::Variant::From<f64>(2.0)), refused);
    EXPECT_EQ(request.Duration, -1.0f);
    EXPECT_EQ(duration->set(core::Instance(&request, &type), core::Variant::From(2.0f)), ok);
    EXPECT_EQ(request.Duration, 2.0f);
}

// The window's record: role, title (accessible name and style name), flags,
// opening in place or modal, closing and its cast.
TEST(WidgetReflection, TheWindowRecordOpensClosesAndNamesItself)
{
    RegisterGuiElements();
    core::TypeInfo const& type = Window::StaticType();
    EXPECT_EQ(type.base, &UIWidget::StaticType());
    EXPECT_EQ(WidgetReflectionAttributes(type.attributes, type.attributeCount), "accessRole=window");
    ASSERT_NE(type.creator, nullptr);
    EXPECT_EQ(ElementTypes::Find(u8"Window"), &type);
    // Like a row of the big table, but without the read-only flag, because no property of the
    // window is expected to have it.
    struct Row
    {
        char const* name;
        core::TypeInfo const* type;
        char const* attributes;
    };
    Row const properties[] = {{"title", &core::TypeOf<core::String>(), "access=name css=title"},
                              {"closable", &core::TypeOf<bool>(), "css=closable"},
                              {"resizable", &core::TypeOf<bool>(), "css=resizable"}};
    // The lists below are local arrays indexed by the record's counts, so a wrong count has to end
    // the test first.
    ASSERT_EQ(type.propertyCount, std::size(properties));
    for (u32 i = 0; i < type.propertyCount; ++i)
    {
        EXPECT_STREQ(type.properties[i].name, properties[i].name);
        EXPECT_EQ(type.properties[i].type, properties[i].type);
        EXPECT_EQ(WidgetReflectionAttributes(type.properties[i].attributes, type.properties[i].attributeCount),
                  properties[i].attributes);
    }
    char const* const methods[] = {"open", "openModal", "close", "isOpen", "of"};
    ASSERT_EQ(type.methodCount, std::size(methods));
    for (u32 i = 0; i < type.methodCount; ++i)
    {
        EXPECT_STREQ(type.methods[i].name, methods[i]);
        // Tied to the order of the names above: index 4 is "of", the only static one. Adding a
        // method before it means changing this number and the index 3 in the check that follows.
        EXPECT_EQ(type.methods[i].isStatic, i == 4) << methods[i];
    }
    EXPECT_TRUE(type.methods[3].isConst);

    // Folds three outcomes into text. A refused call gives "refused", a method without a result
    // gives "" and a bool gives "true" or "false", so a call that did nothing cannot be mistaken
    // for one that was never made.
    auto call = [](Node& node, char const* name)
    {
        core::Result<core::Variant, core::ErrorCode> result =
            WidgetReflectionMethod(node.GetType(), name)->invoke(core::Instance(&node, &node.GetType()), {});
        return result.HasValue() ? WidgetReflectionShown(result.Value()) : std::string("refused");
    };
    auto window = core::MakeRef<Window>(core::DefaultAllocator());
    core::Status const ok = core::detail::ToStatus(core::ErrorCode::Ok);
    // Both an owned string and a view are written, since the title has to take either, and each is
    // read back before the next write covers it.
    EXPECT_EQ(WidgetReflectionSet(*window, "title", core::Variant::From(core::String(u8"Owned"))), ok);
    EXPECT_EQ(WidgetReflectionShown(WidgetReflectionGet(*window, "title")), "Owned");
    EXPECT_EQ(WidgetReflectionSet(*window, "title", core::Variant::From(core::StringView(u8"Settings"))), ok);
    EXPECT_EQ(WidgetReflectionShown(WidgetReflectionGet(*window, "title")), "Settings");
    EXPECT_EQ(WidgetReflectionSet(*window, "closable", core::Variant::From(false)), ok);
    // Looks at the close button itself, because the getter alone would not show that the flag
    // changes what the window displays.
    EXPECT_FALSE(window->GetCloseButton()->IsDisplayed());
    // No parent: neither way of opening has a place to open in.
    EXPECT_EQ(call(*window, "open"), "false");
    EXPECT_EQ(call(*window, "openModal"), "false");
    EXPECT_EQ(call(*window, "isOpen"), "false");
    // From here on the window gets a root and a context, so the same "open" call that just
    // answered false can succeed.
    auto gui = core::MakeRef<GUIContext>(core::DefaultAllocator());
    auto root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), gui);
    root->SetSize({600.0f, 400.0f});
    root->AddChild(window.Get());
    EXPECT_EQ(call(*window, "open"), "true");
    EXPECT_EQ(call(*window, "isOpen"), "true");
    // Closing returns nothing, hence the empty text. Whether it worked is told by the "isOpen"
    // call after it.
    EXPECT_EQ(call(*window, "close"), "");
    EXPECT_EQ(call(*window, "isOpen"), "false");
}

// The message box's record: role dialog, its read-only result and "show".
TEST(WidgetReflection, TheMessageBoxRecordShowsAndReadsItsResult)
{
    RegisterGuiElements();
    core::TypeInfo const& type = MessageBox::StaticType();
    EXPECT_EQ(type.base, &Window::StaticType());
    EXPECT_EQ(WidgetReflectionAttributes(type.attributes, type.attributeCount), "accessRole=dialog");
    ASSERT_NE(type.creator, nullptr);
    EXPECT_EQ(ElementTypes::Find(u8"MessageBox"), &type);
    // One own property only. The window's "title" and flags are inherited and therefore not
    // counted here.
    ASSERT_EQ(type.propertyCount, 1u);
    EXPECT_STREQ(type.properties[0].name, "result");
    EXPECT_EQ(type.properties[0].type, &core::TypeOf<core::String>());
    EXPECT_EQ(type.properties[0].flags, core::PropertyFlags::ReadOnly);
    ASSERT_EQ(type.methodCount, 2u);
    // The list holds no "open" or "close" either: those belong to the window's record, and a
    // search that stays within one record will not find them on a message box.
    EXPECT_STREQ(type.methods[0].name, "show");
    EXPECT_STREQ(type.methods[1].name, "of");
    EXPECT_TRUE(type.methods[1].isStatic);
    // Inherited from the window's record.
    EXPECT_NE(WidgetReflectionProperty(type, "title"), nullptr);

    auto box = core::MakeRef<MessageBox>(core::DefaultAllocator());
    // Gives the box its title, text and buttons before it is first shown. Showing it without a
    // parent below must not lose them.
    box->Configure(u8"Quit", u8"Quit the game?", MessageBox::Buttons::YesNo);
    // Uses the record directly instead of looking it up from the node, and tells a refused call
    // from one that ran and answered false.
    auto show = [&]
    {
        core::Result<core::Variant, core::ErrorCode> result =
            WidgetReflectionMethod(type, "show")->invoke(core::Instance(box.Get(), &type), {});
        return result.HasValue() ? WidgetReflectionShown(result.Value()) : std::string("refused");
    };
    // Without a parent the call runs but cannot show the box, so it answers false and is not
    // refused.
    EXPECT_EQ(show(), "false");
    EXPECT_EQ(WidgetReflectionSet(*box, "result", core::Variant::From(core::String(u8"yes"))),
              core::detail::ToStatus(core::ErrorCode::NotSupported));
    // The result is empty until the box has been answered, and the write that was just turned down
    // must not have changed that.
    EXPECT_EQ(WidgetReflectionShown(WidgetReflectionGet(*box, "result")), "");
    auto gui = core::MakeRef<GUIContext>(core::DefaultAllocator());
    auto root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), gui);
    root->SetSize({600.0f, 400.0f});
    root->AddChild(box.Get());
    EXPECT_EQ(show(), "true");
    EXPECT_TRUE(box->IsOpen());
    // Showing a box that is already open counts as success, so callers need not ask first.
    EXPECT_EQ(show(), "true");
    // Answers the box from code. The text given here is what the read-only property then reports,
    // which is the only way in this test for it to get a value.
    box->Finish(u8"yes");
    EXPECT_EQ(WidgetReflectionShown(WidgetReflectionGet(*box, "result")), "yes");
}

// The menu and combo box records: roles, properties in order, methods, and
// what their thunks make of the values given.
TEST(WidgetReflection, MenuAndComboBoxRecordsAndTheirEdges)
{
    RegisterGuiElements();
    // A flattened form of the widget table: the whole property list and the method list are one
    // string each. Property types, flags and ids are not stated here, nor whether a method is
    // static.
    struct Record
    {
        core::TypeInfo const* type;
        char const* base;
        char const* attributes;
        // Each entry is the name followed by its attributes in square brackets, which stay there
        // even when empty, so a property without attributes would read "name[]".
        char const* properties;
        char const* methods;
    };
    // MenuSeparator has neither properties nor methods of its own, not even a cast, so "of" cannot
    // be looked up on it. The other four each end their list with "of".
    Record const records[] = {
        {&MenuSeparator::StaticType(), "MenuRow", "accessRole=separator", "", ""},
        {&MenuItem::StaticType(), "MenuRow", "accessRole=menuitem accessActivate=true",
         "text[access=name translatable=true] checkable[css=checkable] checked[css=checked]", "of"},
        {&Menu::StaticType(), "UIWidget", "accessRole=menu", "", "close openAt openBelow isOpen of"},
        {&MenuBar::StaticType(), "UIWidget", "accessRole=menubar",
         "barHeight[css=bar-height] itemPadding[css=item-padding]", "of"},
        {&ComboBox::StaticType(), "UIWidget", "accessRole=combobox accessActivate=true",
         "items[css=items] selected[css=selected twoWay=true] placeholder[css=placeholder translatable=true]", "of"},
    };
    for (Record const& record : records)
    {
        core::TypeInfo const& type = *record.type;
        SCOPED_TRACE(type.name);
        EXPECT_STREQ(type.base->name, record.base);
        EXPECT_EQ(WidgetReflectionAttributes(type.attributes, type.attributeCount), record.attributes);
        // The type's name doubles as its tag. The cast only reinterprets the characters as UTF-8,
        // which is valid for these plain ASCII names.
        EXPECT_EQ(ElementTypes::Find(core::StringView(reinterpret_cast<char8_t const*>(type.name))), &type);
        std::string properties;
        for (u32 i = 0; i < type.propertyCount; ++i)
            properties += (properties.empty() ? "" : " ") + std::string(type.properties[i].name) + "[" +
                          WidgetReflectionAttributes(type.properties[i].attributes, type.properties[i].attributeCount) +
                          "]";
        EXPECT_EQ(properties, record.properties);
        std::string methods;
        for (u32 i = 0; i < type.methodCount; ++i)
            methods += (methods.empty() ? "" : " ") + std::string(type.methods[i].name);
        EXPECT_EQ(methods, record.methods);
    }
    // MenuRow is the base of two of the records above but has no tag, so markup cannot create one.
    EXPECT_EQ(ElementTypes::Find(u8"MenuRow"), nullptr);
    // The parameter is typed as Node and the result as bool, which matters below, where a call
    // with something else than a node still gets an answer.
    core::MethodInfo const* const openBelow = WidgetReflectionMethod(Menu::StaticType(), "openBelow");
    ASSERT_EQ(openBelow->paramCount, 1u);
    EXPECT_EQ(openBelow->params[0].type(), &Node::StaticType());
    EXPECT_EQ(openBelow->returnType(), &core::TypeOf<bool>());

    core::Status const ok = core::detail::ToStatus(core::ErrorCode::Ok);
    auto item = core::MakeRef<MenuItem>(core::DefaultAllocator());
    // A doubled ampersand stands for one literal ampersand, so "Save &&Quit" reads back as "Save
    // &Quit". Code that writes back what it has read would therefore not write the same text
    // again.
    EXPECT_EQ(WidgetReflectionSet(*item, "text", core::Variant::From(core::String(u8"Save &&Quit"))), ok);
    EXPECT_EQ(WidgetReflectionShown(WidgetReflectionGet(*item, "text")), "Save &Quit");
    auto bar = core::MakeRef<MenuBar>(core::DefaultAllocator());
    // Heights below 1 are raised to 1, while the padding only has a lower bound of 0, so -3
    // becomes 0. In both cases the write itself is reported as a success.
    EXPECT_EQ(WidgetReflectionSet(*bar, "barHeight", core::Variant::From(0.5f)), ok);
    EXPECT_EQ(WidgetReflectionShown(WidgetReflectionGet(*bar, "barHeight")), "1");
    EXPECT_EQ(WidgetReflectionSet(*bar, "itemPadding", core::Variant::From(-3.0f)), ok);
    EXPECT_EQ(WidgetReflectionShown(WidgetReflectionGet(*bar, "itemPadding")), "0");
    auto combo = core::MakeRef<ComboBox>(core::DefaultAllocator());
    // The bar character separates the entries, so this makes three, with the indices 0 to 2. They
    // have to be there before one can be selected.
    EXPECT_EQ(WidgetReflectionSet(*combo, "items", core::Variant::From(core::String(u8"Low|Medium|High"))), ok);
    EXPECT_EQ(WidgetReflectionSet(*combo, "selected", core::Variant::From<int>(1)), ok);
    // Accepted without an error but without effect, which the next line shows by still reading 1.
    // The status cannot be used to find out whether an index was valid.
    EXPECT_EQ(WidgetReflectionSet(*combo, "selected", core::Variant::From<int>(-2)), ok);
    EXPECT_EQ(WidgetReflectionShown(WidgetReflectionGet(*combo, "selected")), "1");

    // Has no parent and no context, so none of the opening calls below can succeed. They can only
    // be told apart as refused or answered with false.
    auto menu = core::MakeRef<Menu>(core::DefaultAllocator());
    auto call = [&](char const* name, std::vector<core::Variant> args)
    {
        core::Result<core::Variant, core::ErrorCode> result = WidgetReflectionMethod(Menu::StaticType(), name)->invoke(
            core::Instance(menu.Get(), &Menu::StaticType()), core::Span<core::Variant>(args.data(), args.size()));
        return result.HasValue() ? WidgetReflectionShown(result.Value()) : std::string("refused");
    };
    // An argument that is no node is passed on as no anchor and answered with false, whereas a
    // wrong number of arguments is refused before the menu is asked.
    EXPECT_EQ(call("openBelow", {core::Variant::From<int>(3)}), "false");
    EXPECT_EQ(call("openBelow", {}), "refused");
    EXPECT_EQ(call("openBelow", {core::Variant::From<int>(3), core::Variant::From<int>(3)}), "refused");
    // Coordinates have to be floats. Two ints are refused, while two floats get through to the
    // menu, which has nowhere to open and says false.
    EXPECT_EQ(call("openAt", {core::Variant::From<int>(3), core::Variant::From<int>(4)}), "refused");
    EXPECT_EQ(call("openAt", {core::Variant::From(3.0f), core::Variant::From(4.0f)}), "false");
    EXPECT_EQ(call("isOpen", {}), "false");
    EXPECT_EQ(call("close", {}), "");
}

// The toast request's value record and the severity enumeration as tabled.
TEST(WidgetReflection, TheToastRequestAndSeverityRecords)
{
    RttiRegisterValue_ToastRequest();
    core::TypeInfo const& request = core::TypeOf<ToastRequest>();
    EXPECT_STREQ(request.name, "ToastRequest");
    EXPECT_STREQ(request.typeNamespace, "rtti::gui");
    // Marks any field that carries attributes. The expected text has no such mark, so this checks
    // that the fields of the request have neither style nor access names.
    std::string fields;
    for (u32 i = 0; i < request.propertyCount; ++i)
        fields += (fields.empty() ? "" : " ") + std::string(request.properties[i].name) +
                  (request.properties[i].attributeCount == 0 ? "" : "[attributes]");
    EXPECT_EQ(fields, "title message rich bare announcement severity duration key classes");
    // The indices follow from the order checked just before: "severity" is the sixth name and
    // "duration" the seventh.
    EXPECT_EQ(request.properties[5].type, &core::TypeOf<ToastSeverity>());
    EXPECT_EQ(request.properties[6].type, &core::TypeOf<f32>());
    ASSERT_EQ(request.methodCount, 1u);
    EXPECT_STREQ(request.methods[0].name, "addAction");
    EXPECT_EQ(request.methods[0].paramCount, 3u);
    EXPECT_EQ(request.constructorCount, 1u);
    // The defaults are what a caller gets when it fills in only a title. The duration of -1 is
    // outside any real length of time.
    ToastRequest defaults;
    EXPECT_EQ(defaults.Severity, ToastSeverity::Info);
    EXPECT_EQ(defaults.Duration, -1.0f);
    EXPECT_FALSE(defaults.Rich);
    EXPECT_FALSE(defaults.Bare);
    // Listing names with their numbers fixes both. The values run from 0 to 3 without a gap, which
    // is the range the severity setter accepts.
    core::TypeInfo const& severity = core::TypeOf<ToastSeverity>();
    std::string values;
    for (u32 i = 0; i < severity.enumValueCount; ++i)
        values += (values.empty() ? "" : " ") + std::string(severity.enumValues[i].name) + "=" +
                  std::to_string(severity.enumValues[i].value);
    EXPECT_EQ(values, "Info=0 Success=1 Warning=2 Error=3");
}

// A toast card is a bare record: no creator, attributes or members, and no tag.
TEST(WidgetReflection, TheToastCardIsABareRecord)
{
    RegisterGuiElements();
    core::TypeInfo const& card = ToastCard::StaticType();
    EXPECT_STREQ(card.name, "ToastCard");
    EXPECT_EQ(card.id, core::ComputeTypeId("rtti::gui", "ToastCard"));
    EXPECT_EQ(card.base, &UIWidget::StaticType());
    // Here the creator pointer itself has to be null, a stricter demand than in the tables, which
    // also accept a creator without a function.
    EXPECT_EQ(card.creator, nullptr);
    EXPECT_EQ(card.attributeCount, 0u);
    EXPECT_EQ(card.propertyCount, 0u);
    EXPECT_EQ(card.methodCount, 0u);
    // Without a tag the card cannot be written in markup, in line with there being no creator to
    // make one.
    EXPECT_EQ(ElementTypes::Find(u8"ToastCard"), nullptr);
}

// The tab widgets' records, what their thunks do at the edges, and the roles
// and actions the access tree reports for tabs, menus and combo boxes.
TEST(WidgetReflection, TabRecordsTheirEdgesAndRoles)
{
    RegisterGuiElements();
    // Adds one flag to the flattened form used for the menus, because here widgets that can be
    // made from markup and inner parts stand in the same table.
    struct Record
    {
        core::TypeInfo const* type;
        char const* base;
        char const* attributes;
        // Covers two facts that must agree: the record has a working creator, and the type's name
        // is registered as a tag. A part such as TabStrip has neither.
        bool element;
        char const* properties;
        char const* methods;
    };
    // Shared by the rows of TabBar and TabView, whose six properties must stay the same in name,
    // order and style name. A property added to one of them has to be added to the other.
    char const* const barProperties =
        "selected[css=selected twoWay=true] closeDisplay[css=close-display] listDisplay[css=list-display] "
        "closeAll[css=close-all] reorderable[css=reorderable] group[css=group]";
    Record const records[] = {
        {&TabCloseButton::StaticType(), "ButtonBase", "", false, "", ""},
        {&TabListButton::StaticType(), "ButtonBase", "", false, "", ""},
        {&TabCloseAllButton::StaticType(), "ButtonBase", "", false, "", ""},
        {&TabStrip::StaticType(), "Panel", "accessRole=tablist", false, "", ""},
        {&Tab::StaticType(), "ButtonBase", "accessRole=tab", true, "closable[css=closable]", "of[static]"},
        {&TabBar::StaticType(), "UIWidget", "", true, barProperties,
         "tabCount[const] removeTab moveTab of[static]"},
        {&TabPage::StaticType(), "Panel", "accessRole=tabpanel", true,
         "title[access=name css=title] icon[css=icon] closable[css=closable] tabClass[css=tab-class]", "of[static]"},
        {&TabPageHost::StaticType(), "Panel", "", false, "", ""},
        {&TabView::StaticType(), "UIWidget", "", true, barProperties, "pageCount[const] removePage of[static]"},
    };
    for (Record const& record : records)
    {
        core::TypeInfo const& type = *record.type;
        SCOPED_TRACE(type.name);
        EXPECT_STREQ(type.typeNamespace, "rtti::gui");
        EXPECT_STREQ(type.base->name, record.base);
        EXPECT_EQ(WidgetReflectionAttributes(type.attributes, type.attributeCount), record.attributes);
        EXPECT_EQ(type.creator != nullptr && type.creator->create != nullptr, record.element);
        // For inner parts the lookup must find nothing, so the expected address is null. That
        // catches a part that was registered as a tag by mistake.
        EXPECT_EQ(ElementTypes::Find(core::StringView(reinterpret_cast<char8_t const*>(type.name))),
                  record.element ? &type : nullptr);
        std::string properties;
        for (u32 i = 0; i < type.propertyCount; ++i)
            properties += (properties.empty() ? "" : " ") + std::string(type.properties[i].name) + "[" +
                          WidgetReflectionAttributes(type.properties[i].attributes, type.properties[i].attributeCount) +
                          "]";
        EXPECT_EQ(properties, record.properties);
        std::string methods;
        for (u32 i = 0; i < type.methodCount; ++i)
            methods += (methods.empty() ? "" : " ") + std::string(type.methods[i].name) +
                       (type.methods[i].isStatic ? "[static]" : "") + (type.methods[i].isConst ? "[const]" : "");
        EXPECT_EQ(methods, record.methods);
    }

    core::Status const ok = core::detail::ToStatus(core::ErrorCode::Ok);
    core::Status const invalid = core::detail::ToStatus(core::ErrorCode::InvalidArgument);
    // A bar on its own, outside any tab view. It starts with two tabs, so 0 and 1 are the valid
    // indices for the table below.
    auto bar = core::MakeRef<TabBar>(core::DefaultAllocator());
    for (char8_t const* text : {u8"a", u8"b"})
        bar->AddTab(text);
    // Needs no node, as all rows work on the same bar, and each row starts from what the one
    // before it left.
    struct Edge
    {
        char const* property;
        core::Variant value;
        core::Status status;
        char const* readBack;
    };
    // "Hover" differs in case and falls back to "never", while " hover " is trimmed and taken. An
    // empty text sets "listDisplay" back to "overflow" although "always" was set before. Index 5
    // is accepted with only two tabs, but 1 stays selected; it is remembered, as the lines after
    // the table show. The wrong types are refused and change nothing.
    Edge const edges[] = {
        {"closeDisplay", core::Variant::From(core::String(u8"Hover")), ok, "never"},
        {"closeDisplay", core::Variant::From(core::String(u8" hover ")), ok, "hover"},
        {"closeDisplay", core::Variant::From<int>(2), invalid, "hover"},
        {"listDisplay", core::Variant::From(core::String(u8"always")), ok, "always"},
        {"listDisplay", core::Variant::From(core::String(u8"")), ok, "overflow"},
        {"selected", core::Variant::From<int>(1), ok, "1"},
        {"selected", core::Variant::From<int>(5), ok, "1"},
        {"selected", core::Variant::From(1.0), invalid, "1"},
        {"closeAll", core::Variant::From<int>(1), invalid, "false"},
    };
    for (Edge const& edge : edges)
    {
        EXPECT_EQ(WidgetReflectionSet(*bar, edge.property, edge.value), edge.status) << edge.property;
        EXPECT_EQ(WidgetReflectionShown(WidgetReflectionGet(*bar, edge.property)), edge.readBack) << edge.property;
    }
    // Brings the bar to five tabs, indices 0 to 4, so the index 5 asked for earlier still does not
    // exist.
    for (char8_t const* text : {u8"c", u8"d", u8"e"})
        bar->AddTab(text);
    EXPECT_EQ(WidgetReflectionShown(WidgetReflectionGet(*bar, "selected")), "1") << "five tabs: still waiting";
    // The sixth tab gets index 5, and the selection moves there without a new write. A selection
    // may thus be set before its tab exists.
    bar->AddTab(u8"f");
    EXPECT_EQ(WidgetReflectionShown(WidgetReflectionGet(*bar, "selected")), "5") << "the sixth tab takes it";

    int moves = 0;
    // The callback is the only witness for a real move, because "moveTab" returns nothing whether
    // it moved a tab or not.
    bar->SetOnTabMoved([&](int, int) { ++moves; });
    // Takes the record as an argument, so the same helper serves the bar and the view. The method
    // must be declared in exactly that record.
    auto call = [](Node& node, core::TypeInfo const& type, char const* name, std::vector<core::Variant> args)
    {
        core::Result<core::Variant, core::ErrorCode> result = WidgetReflectionMethod(type, name)->invoke(
            core::Instance(&node, &type), core::Span<core::Variant>(args.data(), args.size()));
        return result.HasValue() ? WidgetReflectionShown(result.Value()) : std::string("refused");
    };
    core::TypeInfo const& barType = TabBar::StaticType();
    // Moving a tab onto itself and moving it to index 9 of six tabs are both accepted calls that
    // do nothing. Only the call with a missing argument is refused, and none of the three reaches
    // the callback.
    EXPECT_EQ(call(*bar, barType, "moveTab", {core::Variant::From<int>(0), core::Variant::From<int>(0)}), "");
    EXPECT_EQ(call(*bar, barType, "moveTab", {core::Variant::From<int>(0), core::Variant::From<int>(9)}), "");
    EXPECT_EQ(call(*bar, barType, "moveTab", {core::Variant::From<int>(0)}), "refused");
    EXPECT_EQ(moves, 0);
    EXPECT_EQ(call(*bar, barType, "moveTab", {core::Variant::From<int>(0), core::Variant::From<int>(2)}), "");
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(call(*bar, barType, "tabCount", {}), "6");
    EXPECT_EQ(call(*bar, barType, "tabCount", {core::Variant::From<int>(1)}), "refused");
    // An index past the end is ignored, so of the two removals only the second counts and six tabs
    // become five.
    EXPECT_EQ(call(*bar, barType, "removeTab", {core::Variant::From<int>(9)}), "");
    EXPECT_EQ(call(*bar, barType, "removeTab", {core::Variant::From<int>(0)}), "");
    EXPECT_EQ(bar->GetTabCount(), 5);

    auto view = core::MakeRef<TabView>(core::DefaultAllocator());
    view->AddPage(u8"A");
    view->AddPage(u8"B");
    // Written on the view and read from its bar, which shows that the view passes the property on
    // instead of keeping a copy that the bar never sees.
    EXPECT_EQ(WidgetReflectionSet(*view, "group", core::Variant::From(core::String(u8"docs"))), ok);
    EXPECT_EQ(WidgetReflectionShown(WidgetReflectionGet(*view->GetBar(), "group")), "docs");
    // Page 7 does not exist and is ignored. Removing page 0 takes "A" away, so one page is left
    // and "B" moves down to index 0.
    EXPECT_EQ(call(*view, TabView::StaticType(), "removePage", {core::Variant::From<int>(7)}), "");
    EXPECT_EQ(call(*view, TabView::StaticType(), "removePage", {core::Variant::From<int>(0)}), "");
    EXPECT_EQ(call(*view, TabView::StaticType(), "pageCount", {}), "1");
    // Fetched only after the removal, since an earlier pointer to page 0 would have meant the page
    // that is gone.
    TabPage* const page = static_cast<TabPage*>(view->GetPage(0));
    EXPECT_EQ(WidgetReflectionSet(*page, "title", core::Variant::From(core::String(u8"Bee"))), ok);
    // The page's title is shown by its tab, so the write has to travel from the page to the bar.
    // The page left over is matched by tab 0, which also shows that the removal took the right tab
    // along.
    EXPECT_EQ(Text(view->GetBar()->GetTab(0)->GetText()), "Bee");
    EXPECT_EQ(WidgetReflectionSet(*page, "tabClass", core::Variant::From(core::String(u8"x y"))), ok);
    // The text holds two class names separated by a blank. The second is the one checked, because
    // a text taken as a single name "x y" would fail this.
    EXPECT_TRUE(view->GetBar()->GetTab(0)->HasClass(u8"y"));

    // Roles and actions in the access tree.
    auto context = core::MakeRef<GUIContext>(core::DefaultAllocator());
    auto root = core::MakeRef<SceneRoot>(core::DefaultAllocator(), context);
    // A second view, placed in a tree with a context, as descriptions are asked of the context.
    // The view used above never had one.
    auto shown = core::MakeRef<TabView>(core::DefaultAllocator());
    shown->AddPage(u8"P");
    auto item = core::MakeRef<MenuItem>(core::DefaultAllocator());
    auto separator = core::MakeRef<MenuSeparator>(core::DefaultAllocator());
    auto combo = core::MakeRef<ComboBox>(core::DefaultAllocator());
    item->SetText(u8"Open");
    // The bar, strip, tab and page in the table below come in with the view and need no adding of
    // their own.
    for (Node* node : std::initializer_list<Node*>{shown.Get(), item.Get(), separator.Get(), combo.Get()})
        root->AddChild(node);
    struct Access
    {
        char const* name;
        Node* node;
        AccessRole role;
        // Whether the description offers the Activate action. It is compared only for elements
        // that are described at all.
        bool activates;
    };
    // The tab names no activation in its own record and gets it from ButtonBase, while MenuItem
    // and ComboBox state it themselves. The view and its bar are mere containers and have no role.
    Access const access[] = {
        {"view", shown.Get(), AccessRole::None, false},
        {"bar", shown->GetBar(), AccessRole::None, false},
        {"strip", shown->GetBar()->GetStrip(), AccessRole::TabList, false},
        {"tab", shown->GetBar()->GetTab(0), AccessRole::Tab, true},
        {"page", shown->GetPage(0), AccessRole::TabPanel, false},
        {"menu item", item.Get(), AccessRole::MenuItem, true},
        {"separator", separator.Get(), AccessRole::Separator, false},
        {"combo box", combo.Get(), AccessRole::ComboBox, true},
    };
    for (Access const& a : access)
    {
        // Checked for every row before the description is asked for, so a wrong role is reported
        // even for an element that the access tree leaves out.
        EXPECT_EQ(detail::AccessRoleOf(*a.node), a.role) << a.name;
        AccessNode record;
        // An element may be left out of the access tree, and the call then returns false and the
        // record is not looked at.
        if (context->DescribeAccess(*a.node, record))
        {
            EXPECT_EQ(record.role, a.role) << a.name;
            EXPECT_EQ(record.Takes(AccessAction::Activate), a.activates) << a.name;
        }
        else
        {
            // Only elements without a role may be left out. A tab or menu item that could not be
            // described fails here instead of passing unnoticed.
            EXPECT_EQ(a.role, AccessRole::None) << a.name << " is described";
        }
    }
}

} // namespace
} // namespace foundation::gui::testing
