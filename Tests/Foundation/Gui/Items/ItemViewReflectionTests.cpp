// The reflected records of the item view, the list view and the list box:
// bases, roles, creators and tags, the "items" property on both kinds, the
// item view's properties and script methods with the values they refuse.
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Gui/DispatcherTestSupport.h"
#include "Foundation/Gui/Items/ListView.h"
#include "Foundation/Gui/Items/TreeModel.h"
#include "Foundation/Gui/Items/TreeView.h"
#include "Foundation/Gui/Markup/ElementTypes.h"
#include "Foundation/Gui/Markup/Markup.h"
#include "Foundation/Gui/Widgets/Button.h"
#include "Foundation/Gui/Widgets/ListBox.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::gui
{
namespace
{

// Setters report a status and not a bool, so the tests can tell a refused value (InvalidArgument)
// from a property that was not found.
core::Status const kItemReflectionOk = core::detail::ToStatus(core::ErrorCode::Ok);
core::Status const kItemReflectionRefused = core::detail::ToStatus(core::ErrorCode::InvalidArgument);

// Flattens an attribute to text so that one comparison serves all kinds: strings as they are,
// flags as "true" or "false", other types as "?". A missing attribute gives an empty string, which
// is how the tests check for absence.
std::string ItemReflectionAttribute(core::Attribute const* attributes, u32 count, char const* name)
{
    for (u32 i = 0; i < count; ++i)
        if (std::string(attributes[i].name) == name)
        {
            core::Variant const& value = attributes[i].value;
            if (value.Is<core::String>())
            {
                core::String const& text = *static_cast<core::String const*>(value.Data());
                return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
            }
            if (value.Is<bool>())
                return *static_cast<bool const*>(value.Data()) ? "true" : "false";
            return "?";
        }
    return "";
}

// Goes through Node's own lookup, which also finds inherited properties: "rowHeight" is found for
// a ListView, whose own record lists none.
core::PropertyInfo const* ItemReflectionProperty(core::TypeInfo const& type, char const* name)
{
    return Node::FindReflectedProperty(type, core::StringView(reinterpret_cast<char8_t const*>(name)));
}

// Searches only the methods the given type declares and does not go on to its base, so callers
// must pass the type whose record holds the method.
core::MethodInfo const* ItemReflectionMethod(core::TypeInfo const& type, char const* name)
{
    for (u32 i = 0; i < type.methodCount; ++i)
        if (std::string(type.methods[i].name) == name)
            return &type.methods[i];
    return nullptr;
}

core::Status ItemReflectionSet(Node& node, char const* name, core::Variant const& value)
{
    core::PropertyInfo const* const property = ItemReflectionProperty(node.GetType(), name);
    // EXPECT records the failure without leaving the function, hence the null check on the next
    // line: a misspelled name fails the test and does not crash it.
    EXPECT_NE(property, nullptr) << name;
    return property != nullptr ? property->set(core::Instance(&node, &node.GetType()), value)
                               : core::detail::ToStatus(core::ErrorCode::NotFound);
}

// Takes the arguments by value, because invoke wants a span it may write to. The method is looked
// up in ItemView's record, so this serves only methods declared there, whatever the node's own
// type is.
core::Result<core::Variant, core::ErrorCode> ItemReflectionCall(Node& node, char const* name,
                                                                std::vector<core::Variant> args)
{
    core::MethodInfo const* const method = ItemReflectionMethod(ItemView::StaticType(), name);
    EXPECT_NE(method, nullptr) << name;
    if (method == nullptr)
        return core::ErrorCode::NotFound;
    // The instance pairs the address with the node's actual type, here ListView, while the method
    // comes from its base's record. The invocation has to accept a derived instance.
    return method->invoke(core::Instance(&node, &node.GetType()), core::Span<core::Variant>(args.data(), args.size()));
}

TEST(ItemViewReflection, RecordsBasesRolesAndTags)
{
    EXPECT_EQ(ItemView::StaticType().base, &UIWidget::StaticType());
    EXPECT_EQ(ListView::StaticType().base, &ItemView::StaticType());
    EXPECT_EQ(ListBox::StaticType().base, &UIWidget::StaticType());
    // Without a creator the item view can serve only as a base; the element set's refusal to
    // create an "ItemView" at the end of this test follows the same rule.
    EXPECT_EQ(ItemView::StaticType().creator, nullptr);
    EXPECT_NE(ListView::StaticType().creator, nullptr);
    EXPECT_NE(ListBox::StaticType().creator, nullptr);
    // The base has no role of its own. Each concrete view declares one, so a new kind of item view
    // has to bring its role with it.
    EXPECT_EQ(
        ItemReflectionAttribute(ItemView::StaticType().attributes, ItemView::StaticType().attributeCount, "accessRole"),
        "");
    EXPECT_EQ(
        ItemReflectionAttribute(ListView::StaticType().attributes, ListView::StaticType().attributeCount, "accessRole"),
        "list");
    EXPECT_EQ(
        ItemReflectionAttribute(ListBox::StaticType().attributes, ListBox::StaticType().attributeCount, "accessRole"),
        "list");
    // The list view adds no properties and inherits them all. The list box does not derive from
    // ItemView, so it has to declare its "items" itself.
    EXPECT_EQ(ListView::StaticType().propertyCount, 0u);
    EXPECT_EQ(ListBox::StaticType().propertyCount, 1u);

    // The item view's nine properties in order, each with its style name.
    char const* const names[] = {"items",         "rowHeight", "estimatedRowHeight", "selected",  "selectionMode",
                                 "rowTypeColumn", "layout",    "cellWidth",          "cellHeight"};
    char const* const styles[] = {"items",    "row-height",     "estimated-row-height",
                                  "selected", "selection-mode", "row-type-column",
                                  "layout",   "cell-width",     "cell-height"};
    core::TypeInfo const& view = ItemView::StaticType();
    // ASSERT and not EXPECT, because the loop below indexes nine records and would read past a
    // shorter array.
    ASSERT_EQ(view.propertyCount, 9u);
    for (u32 i = 0; i < 9; ++i)
    {
        EXPECT_EQ(std::string(view.properties[i].name), names[i]);
        EXPECT_EQ(ItemReflectionAttribute(view.properties[i].attributes, view.properties[i].attributeCount, "css"),
                  styles[i]);
        // Index 3 is "selected", the one property a user changes by working with the view, so it
        // alone is marked for writing back to its source.
        EXPECT_EQ(ItemReflectionAttribute(view.properties[i].attributes, view.properties[i].attributeCount, "twoWay"),
                  i == 3 ? "true" : "");
    }
    std::vector<std::string> methods;
    for (u32 i = 0; i < view.methodCount; ++i)
        methods.emplace_back(view.methods[i].name);
    // Compares the whole list in order, so adding, renaming or reordering a script method fails
    // here until the expectation is updated.
    EXPECT_EQ(methods, (std::vector<std::string>{"of", "setModel", "beginEdit", "selectAll", "clearSelection"}));

    RegisterGuiElements();
    ElementSet const elements = ElementSet::All();
    core::RefPtr<Node> list = elements.Create(u8"ListView", core::DefaultAllocator());
    core::RefPtr<Node> box = elements.Create(u8"ListBox", core::DefaultAllocator());
    ASSERT_TRUE(list);
    ASSERT_TRUE(box);
    // Compares the exact types first: the static casts below are valid only if each tag made the
    // class it names.
    EXPECT_EQ(&list->GetType(), &ListView::StaticType());
    EXPECT_EQ(&box->GetType(), &ListBox::StaticType());
    EXPECT_EQ(static_cast<ListView&>(*list).GetTag(), core::StringView(u8"listview"));
    EXPECT_EQ(static_cast<ListBox&>(*box).GetTag(), core::StringView(u8"listbox"));
    EXPECT_FALSE(elements.Create(u8"ItemView", core::DefaultAllocator()));
}

TEST(ItemViewReflection, ItemsOnBothKindsAndMarkupAttributes)
{
    auto list = core::MakeRef<ListView>(core::DefaultAllocator());
    auto box = core::MakeRef<ListBox>(core::DefaultAllocator());
    EXPECT_EQ(ItemReflectionSet(*box, "items", core::Variant::From(core::String(u8"a|b"))), kItemReflectionOk);
    EXPECT_EQ(box->ItemCount(), 2u);
    EXPECT_EQ(ItemReflectionSet(*list, "items", core::Variant::From(core::String(u8"a|b"))), kItemReflectionOk);
    // Nobody has set a model, so the view must have made one of its own to hold the two texts.
    ASSERT_NE(list->GetModel(), nullptr);
    EXPECT_EQ(list->GetItemCount(), 2);
    // An integer is not turned into text, and the refusal comes back as a status.
    EXPECT_EQ(ItemReflectionSet(*list, "items", core::Variant::From(3)), kItemReflectionRefused);
    // The same number is refused as an int and accepted as a float on the next line. Setters want
    // the exact type and convert nothing, so scripts and bindings have to pass 30.0f.
    EXPECT_EQ(ItemReflectionSet(*list, "rowHeight", core::Variant::From(30)), kItemReflectionRefused);
    EXPECT_EQ(ItemReflectionSet(*list, "rowHeight", core::Variant::From(30.0f)), kItemReflectionOk);
    EXPECT_EQ(list->GetRowHeight(), 30.0f);
    EXPECT_EQ(ItemReflectionSet(*list, "selected", core::Variant::From(1)), kItemReflectionOk);
    EXPECT_EQ(list->GetSelectedItem(), 1);
    EXPECT_EQ(ItemReflectionSet(*list, "selectionMode", core::Variant::From(core::String(u8"multi"))),
              kItemReflectionOk);
    EXPECT_EQ(list->GetSelectionModeName(), core::String(u8"multi"));
    // A two-way binding needs "twoWay": "selected" has it, "rowHeight" not.
    EXPECT_TRUE(list->BindPropertyBack(u8"selected", [](core::Variant const&) {}));
    // The refusal comes at the time of binding, so a caller learns at once that changes of
    // "rowHeight" would not be reported back.
    EXPECT_FALSE(list->BindPropertyBack(u8"rowHeight", [](core::Variant const&) {}));

    RegisterGuiElements();
    ElementSet const elements = ElementSet::All();
    MarkupLoader loader(elements, core::DefaultAllocator(), nullptr, nullptr, LengthContext{16.0f, 16.0f, 0.0f, 0.0f});
    core::RefPtr<Node> made = loader.LoadFromString(u8"<ListBox items=\"one|two|three\"/>");
    ASSERT_TRUE(made);
    EXPECT_EQ(static_cast<ListBox&>(*made).ItemCount(), 3u);
    // Markup uses the style names, "row-height", where reflection uses "rowHeight". The value is
    // text here, so the loader has to make a float of "20" before the strict setter sees it.
    made = loader.LoadFromString(u8"<ListView items=\"x|y\" row-height=\"20\" layout=\"grid\"/>");
    ASSERT_TRUE(made);
    auto& view = static_cast<ListView&>(*made);
    EXPECT_EQ(view.GetItemCount(), 2);
    EXPECT_EQ(view.GetRowHeight(), 20.0f);
    EXPECT_EQ(view.GetLayoutModeName(), core::String(u8"grid"));
}

TEST(ItemViewReflection, ScriptMethodsCheckTheirArguments)
{
    testing::DispatcherRig rig;
    auto list = core::MakeRef<ListView>(core::DefaultAllocator());
    auto button = core::MakeRef<Button>(core::DefaultAllocator());
    // Handles name nodes in a tree.
    rig.root->AddChild(list.Get());
    rig.root->AddChild(button.Get());
    // A script's list model is an object that wraps the model the view works with, so the checks
    // below compare the view's model with model->Model() and not with this object.
    auto model = core::MakeRef<ListModel>(core::DefaultAllocator());
    model->Add(u8"first");
    model->Add(u8"second");
    model->Add(u8"third");

    // "of": the view itself for a list view, nothing for a button.
    core::MethodInfo const* of = ItemReflectionMethod(ItemView::StaticType(), "of");
    ASSERT_NE(of, nullptr);
    std::vector<core::Variant> args{list->HandleAs(Node::StaticType())};
    // "of" belongs to no particular view, so it is invoked with an empty instance and gets the
    // node as its argument.
    auto cast = of->invoke(core::Instance(), core::Span<core::Variant>(args.data(), args.size()));
    ASSERT_TRUE(cast.HasValue());
    EXPECT_EQ(Node::FromHandle(cast.Value()), list.Get());
    args = {button->HandleAs(Node::StaticType())};
    cast = of->invoke(core::Instance(), core::Span<core::Variant>(args.data(), args.size()));
    // A node of another kind is an answer and not an error: the call succeeds and its handle names
    // no node. A script can use "of" to test what a node is.
    ASSERT_TRUE(cast.HasValue());
    EXPECT_EQ(Node::FromHandle(cast.Value()), nullptr);

    // "setModel": a list model binds, a string or a button is refused, an
    // empty object unbinds.
    auto bound = ItemReflectionCall(*list, "setModel", {core::Variant::FromObject(model)});
    ASSERT_TRUE(bound.HasValue());
    // The call returns nothing, so success shows as a result that has a value, and that value is
    // empty.
    EXPECT_TRUE(bound.Value().IsEmpty());
    EXPECT_EQ(list->GetModel(), model->Model());
    EXPECT_EQ(list->GetItemCount(), 3);
    EXPECT_FALSE(ItemReflectionCall(*list, "setModel", {core::Variant::From(core::String(u8"a|b"))}).HasValue());
    EXPECT_FALSE(ItemReflectionCall(*list, "setModel", {core::Variant::FromObject(button)}).HasValue());
    EXPECT_FALSE(ItemReflectionCall(*list, "setModel", {}).HasValue());
    // The string, the button and the missing argument were all refused before the old model was
    // let go, so the view still shows its three items.
    EXPECT_EQ(list->GetModel(), model->Model());
    // A null object is an argument with a meaning, "no model", unlike the call without arguments
    // above, which is refused.
    EXPECT_TRUE(
        ItemReflectionCall(*list, "setModel", {core::Variant::FromObject(core::RefPtr<core::Object>())}).HasValue());
    EXPECT_EQ(list->GetModel(), nullptr);

    // "selectAll" and "clearSelection" take nothing.
    EXPECT_TRUE(ItemReflectionCall(*list, "setModel", {core::Variant::FromObject(model)}).HasValue());
    // Selecting all needs a mode that allows more than one selected item, so the mode is set
    // before the method is tried.
    ASSERT_EQ(ItemReflectionSet(*list, "selectionMode", core::Variant::From(core::String(u8"multi"))),
              kItemReflectionOk);
    EXPECT_FALSE(ItemReflectionCall(*list, "selectAll", {core::Variant::From(1)}).HasValue());
    // The argument count is checked before the method runs, so a refused call leaves the selection
    // as it was.
    EXPECT_FALSE(list->IsItemSelected(2));
    EXPECT_TRUE(ItemReflectionCall(*list, "selectAll", {}).HasValue());
    EXPECT_TRUE(list->IsItemSelected(0));
    EXPECT_TRUE(list->IsItemSelected(2));
    EXPECT_FALSE(ItemReflectionCall(*list, "clearSelection", {core::Variant::From(1)}).HasValue());
    // The same for clearing: item 2 stays selected until the call is made without arguments.
    EXPECT_TRUE(list->IsItemSelected(2));
    EXPECT_TRUE(ItemReflectionCall(*list, "clearSelection", {}).HasValue());
    EXPECT_FALSE(list->IsItemSelected(0));
    EXPECT_FALSE(list->IsItemSelected(2));

    // "beginEdit" takes an item and a column; a script list does not edit.
    EXPECT_FALSE(ItemReflectionCall(*list, "beginEdit", {core::Variant::From(0)}).HasValue());
    // The call is well formed, so it has a value, and that value is false because the list does
    // not edit. The line above lacks a column and has no value at all; a script can tell the two
    // apart.
    auto began = ItemReflectionCall(*list, "beginEdit", {core::Variant::From(0), core::Variant::From(0)});
    ASSERT_TRUE(began.HasValue());
    // The type is asserted first, because the next line reads the stored value through an untyped
    // pointer.
    ASSERT_TRUE(began.Value().Is<bool>());
    EXPECT_FALSE(*static_cast<bool const*>(began.Value().ValuePointer()));
    EXPECT_FALSE(list->IsEditing());
    // The local model reference is released before the list and the rig, so the view lets go of
    // the model first.
    list->SetModel(nullptr);
}

TEST(ItemViewReflection, TheTreeViewRecordExpandsAndCollapsesByRow)
{
    core::TypeInfo const& type = TreeView::StaticType();
    EXPECT_EQ(type.base, &ItemView::StaticType());
    EXPECT_NE(type.creator, nullptr);
    EXPECT_EQ(ItemReflectionAttribute(type.attributes, type.attributeCount, "accessRole"), "tree");
    ASSERT_EQ(type.propertyCount, 3u);
    char const* const names[] = {"indentWidth", "arrowSize", "iconSize"};
    char const* const styles[] = {"indent-width", "arrow-size", "icon-size"};
    for (u32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ(std::string(type.properties[i].name), names[i]);
        EXPECT_EQ(ItemReflectionAttribute(type.properties[i].attributes, type.properties[i].attributeCount, "css"),
                  styles[i]);
    }
    std::vector<std::string> methods;
    for (u32 i = 0; i < type.methodCount; ++i)
        methods.emplace_back(type.methods[i].name);
    // The tree view declares its own "of" beside the one in ItemView's record, so a lookup in this
    // record finds the tree's.
    EXPECT_EQ(methods, (std::vector<std::string>{"expandItem", "collapseItem", "of"}));

    RegisterGuiElements();
    core::RefPtr<Node> made = ElementSet::All().Create(u8"TreeView", core::DefaultAllocator());
    ASSERT_TRUE(made);
    auto& view = static_cast<TreeView&>(*made);
    TreeModel model;
    // A parent of -1 makes a top-level node. The returned number is then used as the child's
    // parent, so the nodes must be added from the top down.
    int const top = model.AddNode(-1, u8"top");
    model.AddNode(top, u8"child");
    view.SetModel(&model);
    EXPECT_EQ(ItemReflectionSet(view, "indentWidth", core::Variant::From(20.0f)), kItemReflectionOk);
    EXPECT_EQ(view.GetIndentWidth(), 20.0f);
    // Lengths are as strict here as in the item view: an int is refused, and the view keeps its
    // arrow size.
    EXPECT_EQ(ItemReflectionSet(view, "arrowSize", core::Variant::From(1)), kItemReflectionRefused);
    core::MethodInfo const* expand = ItemReflectionMethod(type, "expandItem");
    core::MethodInfo const* collapse = ItemReflectionMethod(type, "collapseItem");
    ASSERT_NE(expand, nullptr);
    ASSERT_NE(collapse, nullptr);
    // The one argument is the row as shown, not a node's id. Row 0 is "top" both before and after
    // expanding, so the same arguments serve for both calls.
    std::vector<core::Variant> args{core::Variant::From(0)};
    EXPECT_TRUE(
        expand->invoke(core::Instance(&view, &view.GetType()), core::Span<core::Variant>(args.data(), 1)).HasValue());
    // Counts visible rows: "top" and its child make 2 when expanded, and collapsing leaves 1,
    // although the model holds two nodes throughout.
    EXPECT_EQ(view.ItemCount(), 2);
    EXPECT_TRUE(
        collapse->invoke(core::Instance(&view, &view.GetType()), core::Span<core::Variant>(args.data(), 1)).HasValue());
    EXPECT_EQ(view.ItemCount(), 1);
    // Text is not read as a number, even when it looks like one. The count staying at 1 shows that
    // the refused call expanded nothing.
    args = {core::Variant::From(core::String(u8"0"))};
    EXPECT_FALSE(
        expand->invoke(core::Instance(&view, &view.GetType()), core::Span<core::Variant>(args.data(), 1)).HasValue());
    EXPECT_EQ(view.ItemCount(), 1);
    // The model is a local declared after the view's reference, so it is destroyed first;
    // unbinding keeps the view from pointing at it.
    view.SetModel(nullptr);
}

} // namespace
} // namespace foundation::gui
