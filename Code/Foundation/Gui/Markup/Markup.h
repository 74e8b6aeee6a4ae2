#pragma once
// The GUI markup loader: builds a node tree from an XML document whose
// elements are element tags and whose attributes are widget attributes,
// inline styles, data bindings, translations and item bindings.
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Gui/Nodes/Node.h"

namespace foundation::fonts
{
class IFontService;
}

namespace foundation::xml
{
class XmlElement;
class XmlNode;
} // namespace foundation::xml

namespace foundation::gui
{

namespace detail
{
class MarkupTemplate;
}

class DataModel;
class ElementSet;
class IResourceProvider;
class UINode;

struct GuiDiagnostic
{
    enum class Severity : core::u8
    {
        // One piece was skipped or set aside; reading went on.
        Warning = 0,
        // Nothing could be built.
        Error = 1,
    };

    Severity severity = Severity::Warning;
    // 1-based; 0 when no line applies.
    core::u32 line = 0;
    core::String message;
};

struct MarkupTemplatePart
{
    core::String text;
    // The trimmed text between a pair of double braces.
    bool isExpression = false;
};

// An attribute an item view composes anew each time a row is bound. The node
// is held, not borrowed: a script may destroy a row's node through its
// handle while the view still keeps the binding.
struct ItemBinding
{
    core::RefPtr<Node> node;
    core::String attribute;
    core::Array<MarkupTemplatePart> parts;
};

class MarkupLoader
{
public:
    MarkupLoader(ElementSet const& elements, core::IAllocator& allocator, IResourceProvider* resources,
                 fonts::IFontService* fonts, LengthContext const& lengths);
    MarkupLoader(MarkupLoader const& other);
    MarkupLoader(MarkupLoader&& other) noexcept;
    ~MarkupLoader();

    void SetDataModel(core::RefPtr<DataModel> model);
    // Not owned; diagnostics go there instead of the log.
    void SetDiagnostics(core::Array<GuiDiagnostic>* diagnostics) { m_diagnostics = diagnostics; }
    // Not owned; attributes holding item expressions go there.
    void SetItemBindings(core::Array<ItemBinding>* bindings) { m_itemBindings = bindings; }

    // The root element's node; empty when nothing could be built.
    core::RefPtr<Node> LoadFromString(core::StringView text);

    // A styled node's own attribute, else its inline style; nothing on other nodes.
    static void ApplyAttribute(Node& node, core::StringView name, core::StringView value);

    void Report(GuiDiagnostic::Severity severity, core::u32 line, core::String message);
    core::RefPtr<Node> Inflate(xml::XmlElement& element);
    bool BindTranslated(xml::XmlElement& element, Node& node, core::StringView name, core::StringView key);
    bool Bind(Node& node, core::StringView name, core::StringView value);

    static bool IsTranslationExtra(xml::XmlElement const& element, core::StringView name);
    static bool IsItemTemplate(core::StringView value);
    // Parts appended before a failure stay in the list.
    static bool SplitTemplate(core::StringView text, core::Array<MarkupTemplatePart>& parts);
    static bool IsStyleName(UINode const* node, core::StringView name, core::StringView value);
    static Node::TranslationArgument TranslationArgumentOf(core::StringView text);
    static xml::XmlElement* FirstElementChild(xml::XmlNode& node);
    // The text's length when the needle is absent; the start for an empty needle.
    static core::usize FindFrom(core::StringView text, core::StringView needle, core::usize start);

private:
    // Inflate, BindTranslated and IsTranslationExtra over a parsed document's
    // element or over one of markup read straight from its text.
    template <class Element>
    core::RefPtr<Node> InflateFrom(Element& element);
    template <class Element>
    bool BindTranslatedFrom(Element& element, Node& node, core::StringView name, core::StringView key);
    template <class Element>
    static bool IsTranslationExtraOf(Element const& element, core::StringView name);
    void ApplyTemplate(xml::XmlElement& element, UINode& parent);
    // FindReflectedProperty for the node's type, kept while LoadFromString
    // runs: a document binds the same few names on many nodes of a type.
    core::PropertyInfo const* FoundProperty(Node const& node, core::StringView name);
    // FoundProperty with Node::TextWriteOf of what it found, kept alike.
    core::PropertyInfo const* FoundProperty(Node const& node, core::StringView name,
                                            core::PropertyWriteFunction& write);

    ElementSet const& m_elements;
    core::IAllocator& m_allocator;
    IResourceProvider* m_resources;
    fonts::IFontService* m_fonts;
    LengthContext m_lengths;
    core::RefPtr<DataModel> m_dataModel;
    core::Array<ItemBinding>* m_itemBindings = nullptr;
    core::Array<GuiDiagnostic>* m_diagnostics = nullptr;
    // The templates bound lately, split once and shared by every binding of
    // the same text under the same model: markup repeats them row by row.
    core::Array<core::RefPtr<detail::MarkupTemplate>> m_templates;
    core::usize m_nextTemplate = 0;
    struct FoundName
    {
        core::TypeInfo const* type = nullptr;
        core::String name;
        core::PropertyInfo const* info = nullptr;
        core::PropertyWriteFunction write = nullptr;
    };
    // Empty outside LoadFromString: a type may be gone before the next load.
    core::Array<FoundName> m_foundNames;
    // The last node of this load whose empty style only captured: a node
    // that would capture the same values holds its block.
    core::RefPtr<UINode> m_captureSource;
    // The type of the node made last in this load and what it derives from.
    core::TypeInfo const* m_lastType = nullptr;
    bool m_lastStyled = false;
    bool m_lastWidget = false;
    bool m_loading = false;
};

} // namespace foundation::gui
