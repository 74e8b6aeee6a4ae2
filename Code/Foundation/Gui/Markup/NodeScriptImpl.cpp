// What scripts do with nodes: element handles, adding, finding and walking
// elements, bindings to script callables, scene data and translations,
// popups and focus, and the base tooltip, drag preview and drop hint.
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Gui/Input/DragPreview.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Input/Navigation.h"
#include "Foundation/Gui/Input/Popup.h"
#include "Foundation/Gui/Input/Tooltip.h"
#include "Foundation/Gui/Markup/ElementTypes.h"
#include "Foundation/Gui/Nodes/Commands.h"
#include "Foundation/Gui/Nodes/DataModel.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/I18n/Localization.h"
#include "Foundation/Script/ScriptDelegate.h"
#include "Foundation/Script/ScriptNumbers.h"

#include <cmath>
#include <cstring>

namespace foundation::gui
{

namespace
{

// Identifies an element by table, slot and generation instead of by node pointer, so the element
// is looked up again each time a handle resolves. HandleAs stores these as raw bytes, so the
// struct must stay trivially copyable.
struct HandleContext
{
    ElementTable* table = nullptr;
    u32 slot = 0;
    u32 generation = 0;
};

// Callback that HandleAs installs in every element handle. The result leaves as an untyped pointer
// to Node, and FromHandle relies on that when it casts back to Node rather than to a derived type.
void const* ResolveElement(core::Variant const& handle)
{
    HandleContext context;
    // Copies the bytes out instead of casting the pointer, so nothing depends on how the handle
    // aligns its context storage.
    std::memcpy(&context, handle.ResolveContext().Data(), sizeof(context));
    if (context.table == nullptr)
        return nullptr;
    return static_cast<Node const*>(context.table->Resolve(context.slot, context.generation));
}

core::IAllocator& AllocatorOf(Node const& node)
{
    return node.IsCounted() ? node.MemoryAllocator() : core::DefaultAllocator();
}

core::Variant NodeHandleOf(Node* node)
{
    return node != nullptr ? node->HandleAs(Node::StaticType()) : core::Variant();
}

// A count from outside: NaN and infinities give 0, finite values beyond
// the range saturate.
i64 TranslationCount(core::Variant const& value)
{
    // Everything goes through f64, so whole numbers beyond 2^53 may lose their low digits. A value
    // that cannot be converted comes back empty and counts as 0.
    core::Variant const number = ConvertVariant(value, core::TypeOf<f64>());
    if (number.IsEmpty())
        return 0;
    f64 const count = *static_cast<f64 const*>(number.Data());
    // Infinities have to be caught before the truncation, which would otherwise treat them as out
    // of range and saturate. NaN passes this test and is left to the truncation.
    if (std::isinf(count))
        return 0;
    return script::ScriptNumbers::TruncateToInt64(count);
}

// An entry argument is read from the model on each call. Without a model the entry's name itself
// is used as literal text.
core::Variant ArgumentValue(Node::TranslationArgument const& argument, DataModel* model)
{
    if (argument.entry && model != nullptr)
        return model->Get(argument.text);
    return core::Variant::From(argument.text);
}

} // namespace

// Gives an empty variant when the node has no element table. The type passed in becomes the
// handle's declared type, which FromHandle checks before it resolves anything.
core::Variant Node::HandleAs(core::TypeInfo const& type)
{
    ElementRef const ref = TakeElementRef();
    if (ref.table == nullptr)
        return {};
    HandleContext const context{ref.table, ref.slot, ref.generation};
    core::Variant handle = core::Variant::Resolving(&type, &ResolveElement, &context, sizeof(context));
    // The context holds only a raw table pointer, so the table is anchored separately for as long
    // as the handle may resolve through it.
    handle.RetainAnchor(ref.table);
    return handle;
}

// Returns null for anything that is not a resolving handle of Node or a derived type, and also
// when the lookup finds no element. Callers must test the result.
Node* Node::FromHandle(core::Variant const& value)
{
    if (!value.IsResolving() || !core::IsSameOrDerivedFrom(value.Type(), Node::StaticType()))
        return nullptr;
    return static_cast<Node*>(value.Resolve());
}

core::Variant Node::AddElement(core::StringView tag)
{
    ElementSet const* set = GetElementSet();
    if (set == nullptr)
        return {};
    core::RefPtr<Node> made = set->Create(tag, AllocatorOf(*this));
    if (!made)
        return {};
    // The child goes under the child host, which can be a different node from this one, so
    // ParentElement on the new element need not lead back here.
    GetChildHost()->AddChild(made.Get());
    return made->HandleAs(Node::StaticType());
}

core::Variant Node::FindElement(core::StringView id)
{
    return NodeHandleOf(FindWidgetById(*this, id));
}

core::Variant Node::ParentElement()
{
    return NodeHandleOf(m_parent);
}

core::Variant Node::ChildElement(int index)
{
    // Negatives are rejected before the cast, because -1 as u64 would become 18446744073709551615.
    return index < 0 ? core::Variant() : NodeHandleOf(GetChildAt(static_cast<u64>(index)));
}

bool Node::BindScript(core::StringView property, core::RefPtr<script::IScriptDelegate> handler)
{
    if (!handler)
        return false;
    // The closure takes over the handler reference, so the script callable lives as long as the
    // binding's getter. A failed call supplies an empty variant, not the previous value.
    return BindProperty(property,
                        [handler = std::move(handler)]() -> core::Variant
                        {
                            core::Result<core::Variant, core::ErrorCode> result =
                                handler->Invoke(core::Span<core::Variant>());
                            return result.HasValue() ? core::Variant(result.Value()) : core::Variant();
                        });
}

// Needs a scene root whose context already has data, otherwise nothing is bound. The model is
// picked here, at bind time, and handed on to BindData.
bool Node::BindSceneData(core::StringView property, core::StringView entry)
{
    SceneRoot* root = GetSceneRoot();
    GUIContext* context = root != nullptr ? root->GetGUIContext() : nullptr;
    if (context == nullptr || context->GetData() == nullptr)
        return false;
    return BindData(property, core::RefPtr<DataModel>(context->GetData()), entry);
}

// Binds a property to a getter that builds the translated text on every evaluation. It fails
// unless the property is reflected and carries the translatable attribute.
bool Node::BindTranslation(core::StringView property, core::StringView key, core::RefPtr<DataModel> model,
                           core::Optional<TranslationArgument> count, core::Array<TranslationArgument> arguments,
                           core::StringView fallback)
{
    core::PropertyInfo const* info = FindReflectedProperty(GetType(), property);
    if (info == nullptr)
        return false;
    bool translatable = false;
    for (u32 a = 0; a < info->attributeCount; ++a)
        translatable = translatable || (info->attributes[a].name != nullptr &&
                                        core::StringView(reinterpret_cast<char8_t const*>(info->attributes[a].name)) ==
                                            core::StringView(u8"translatable"));
    if (!translatable)
        return false;
    // The getter runs after this call has returned, when the views may no longer be valid, so it
    // captures owned copies. It captures this without a reference and so must not outlive the
    // node.
    core::String keyText(key);
    core::String fallbackText(fallback);
    auto getter = [this, keyText, fallbackText, model, count = std::move(count),
                   arguments = std::move(arguments)]() -> core::Variant
    {
        SceneRoot* root = ObserveSceneRoot();
        GUIContext* context = root != nullptr ? root->GetGUIContext() : nullptr;
        i18n::Localization* localization = nullptr;
        if (context != nullptr)
        {
            localization = context->GetLocalization();
            // Tracked before the localization is tested, so the language is registered even when
            // the getter ends up returning the fallback or the key.
            context->TrackLanguage();
        }
        // With a fallback, a missing key skips translation and shows the fallback. Without one,
        // the localization is asked even for a missing key. With auto-translation off, the result
        // is the fallback, or the key if there is none.
        if (localization != nullptr && IsAutoTranslating() && (fallbackText.IsEmpty() || localization->Has(keyText)))
        {
            core::Array<core::Variant> values;
            i64 number = 0;
            if (count)
            {
                number = TranslationCount(ArgumentValue(*count, model.Get()));
                // The count takes the first place and shifts the other arguments by one: count 3
                // with argument "Ann" gives {3, "Ann"}. It stays an integer, while the others are
                // formatted to text.
                values.PushBack(core::Variant::From<i64>(number));
            }
            for (TranslationArgument const& argument : arguments)
                values.PushBack(core::Variant::From(FormatVariant(ArgumentValue(argument, model.Get()))));
            core::Span<core::Variant const> const span(values.Data(), values.Size());
            if (count)
                return core::Variant::From(localization->FormatPlural(keyText, number, span));
            if (!arguments.IsEmpty())
                return core::Variant::From(localization->Format(keyText, span));
            return core::Variant::From(core::String(localization->Text(keyText)));
        }
        if (localization != nullptr && !fallbackText.IsEmpty())
            return core::Variant::From(fallbackText);
        return core::Variant::From(fallbackText.IsEmpty() ? keyText : fallbackText);
    };
    if (!BindProperty(property, std::move(getter)))
        return false;
    // Recorded only once the binding has succeeded, under the reflected name.
    WriteRare().translatedProperties.PushBack({core::String(reinterpret_cast<char8_t const*>(info->name)), core::String(key)});
    return true;
}

void Node::SetAutoTranslate(AutoTranslate mode)
{
    if (m_autoTranslate == mode)
        return;
    m_autoTranslate = mode;
    // IsAutoTranslating tracks this on every node it passes, so descendants that inherit the mode
    // are notified too.
    if (m_observed != nullptr)
        m_observed->autoTranslate.Notify();
}

// The nearest node with an explicit mode decides: Inherit here, Never on the parent and Always on
// the grandparent gives false.
bool Node::IsAutoTranslating() const
{
    for (Node const* node = this; node != nullptr; node = node->m_parent)
    {
        // Tracking comes before the return and covers inheriting nodes as well, since a later
        // change on any of them can alter the answer.
        if (Observed const* const observed = node->TrackedObserved())
            observed->autoTranslate.Track();
        if (node->m_autoTranslate != AutoTranslate::Inherit)
            return node->m_autoTranslate == AutoTranslate::Always;
    }
    return true;
}

// True means focus was set now. False means either that there is no dispatcher or that the request
// was put off until after styling.
bool Node::FocusElement()
{
    EventDispatcher* dispatcher = GetEventDispatcher();
    if (dispatcher == nullptr)
        return false;
    if (Node* target = FocusTargetOf(*this))
    {
        dispatcher->SetFocusNode(target);
        return true;
    }
    dispatcher->RequestFocusAfterStyle(this);
    return false;
}

core::Variant Node::OpenPopupScript(core::Variant const& popup)
{
    Node* node = FromHandle(popup);
    EventDispatcher* dispatcher = GetEventDispatcher();
    // This node is the anchor, so a popup that is the node itself or contains it is refused. The
    // checks come before SetDisplayed, so a refused popup is left untouched.
    if (node == nullptr || dispatcher == nullptr || node->IsAncestorOrSelf(*this))
        return core::Variant::From(false);
    node->SetDisplayed(true);
    PopupOptions options;
    options.kind = PopupKind::Auto;
    options.takeFocus = true;
    options.anchor = this;
    options.sizeToContent = true;
    options.returnHome = true;
    dispatcher->OpenPopup(*this, *node, std::move(options));
    // Reports the dispatcher's state after the attempt instead of assuming that the popup opened.
    return core::Variant::From(dispatcher->IsPopupOpen(*node));
}

// Called on the popup itself, whereas OpenPopupScript is called on its anchor.
bool Node::ClosePopupScript()
{
    EventDispatcher* dispatcher = GetEventDispatcher();
    if (dispatcher == nullptr || !dispatcher->IsPopupOpen(*this))
        return false;
    return dispatcher->ClosePopup(*this, PopupCloseReason::Explicit);
}

// Returns 0 when there is no handler, otherwise the id from OnCommand.
i32 Node::OnCommandScript(core::StringView command, core::RefPtr<script::IScriptDelegate> handler)
{
    if (!handler)
        return 0;
    u32 const id = OnCommand(
        command,
        [handler = std::move(handler)](CommandEvent& event)
        {
            core::Result<core::Variant, core::ErrorCode> const result = handler->Invoke(core::Span<core::Variant>());
            // The command passes on only if the script returns a bool that is true. A failed call,
            // no result or a number such as 1 stops it here. The type test must precede the cast.
            event.passOn = result.HasValue() && result.Value().Is<bool>() &&
                           *static_cast<bool const*>(result.Value().Data());
        },
        CommandPhase::Bubble);
    return static_cast<i32>(id);
}

core::RefPtr<Node> Node::CreateTooltipContent(core::StringView text)
{
    core::RefPtr<Tooltip> tooltip = core::MakeRef<Tooltip>(AllocatorOf(*this));
    tooltip->SetText(text);
    return core::RefPtr<Node>(tooltip.Get());
}

core::RefPtr<Node> Node::CreateDragPreview(DragPayload const& payload)
{
    core::RefPtr<DragPreview> preview = core::MakeRef<DragPreview>(AllocatorOf(*this));
    preview->SetText(payload.label);
    // ShareTextStyle belongs to UINode, so the reflected type is checked before the static cast.
    // For other nodes the preview keeps its own text style.
    if (core::IsSameOrDerivedFrom(&GetType(), UINode::StaticType()))
        static_cast<UINode const*>(this)->ShareTextStyle(*preview, false);
    return core::RefPtr<Node>(preview.Get());
}

core::RefPtr<Node> Node::CreateDropHint(core::StringView text, bool refused)
{
    core::RefPtr<Tooltip> hint = core::MakeRef<Tooltip>(AllocatorOf(*this));
    hint->SetText(text);
    hint->AddClass(u8"drophint");
    // Added on top of the first class, so styles for drop hints in general still apply to refused
    // ones.
    if (refused)
        hint->AddClass(u8"refused");
    if (core::IsSameOrDerivedFrom(&GetType(), UINode::StaticType()))
        static_cast<UINode const*>(this)->ShareTextStyle(*hint, false);
    return core::RefPtr<Node>(hint.Get());
}

} // namespace foundation::gui
