#include "Foundation/Gui/Markup/Markup.h"

#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Gui/Markup/ElementTypes.h"
#include "Foundation/Gui/Nodes/DataModel.h"
#include "Foundation/Gui/Style/ResolvedStyle.h"
#include "Foundation/Gui/Style/StyleManager.h"
#include "Foundation/Gui/Widgets/UIWidget.h"
#include "Foundation/Xml/Document.h"
#include "Foundation/Xml/Writer.h"

#include <array>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace foundation::gui
{
namespace
{

using core::StringView;
using core::usize;

constexpr StringView kCountSuffix(u8"-count", 6);
constexpr StringView kArgsSuffix(u8"-args", 5);
constexpr StringView kOpenBraces(u8"{{", 2);
constexpr StringView kCloseBraces(u8"}}", 2);

bool EndsWith(StringView text, StringView suffix)
{
    return text.Size() >= suffix.Size() && text.SubStr(text.Size() - suffix.Size(), suffix.Size()) == suffix;
}

bool StartsWith(StringView text, StringView prefix)
{
    return text.Size() >= prefix.Size() && text.SubStr(0, prefix.Size()) == prefix;
}

// One at sign and at least one more character that is not an at sign.
bool IsTranslationValue(StringView value)
{
    return value.Size() >= 2 && value[0] == u8'@' && value[1] != u8'@';
}

bool Contains(StringView text, StringView needle)
{
    return MarkupLoader::FindFrom(text, needle, 0) < text.Size();
}

// "{{ name }}" with more than four characters: the trimmed inner text.
bool WrappedEntry(StringView trimmed, StringView& inner)
{
    if (trimmed.Size() <= 4 || !StartsWith(trimmed, kOpenBraces) || !EndsWith(trimmed, kCloseBraces))
        return false;
    inner = core::Trim(trimmed.SubStr(2, trimmed.Size() - 4));
    return true;
}

ResolvedStyle const& EmptyStyle()
{
    static ResolvedStyle const empty;
    return empty;
}

// What SplitTemplate accepts, with no parts made.
bool IsWellFormedTemplate(StringView text)
{
    usize position = 0;
    while (position < text.Size())
    {
        usize const open = MarkupLoader::FindFrom(text, kOpenBraces, position);
        if (open >= text.Size())
            return true;
        usize const close = MarkupLoader::FindFrom(text, kCloseBraces, open + 2);
        if (close >= text.Size() || core::Trim(text.SubStr(open + 2, close - open - 2)).IsEmpty())
            return false;
        position = close + 2;
    }
    return true;
}

// "{{ key }}" and nothing else: the key, as SplitTemplate would give it.
bool SingleEntry(StringView text, StringView& key)
{
    if (!StartsWith(text, kOpenBraces))
        return false;
    usize const close = MarkupLoader::FindFrom(text, kCloseBraces, 2);
    if (close + 2 != text.Size())
        return false;
    key = core::Trim(text.SubStr(2, close - 2));
    return !key.IsEmpty();
}

} // namespace

namespace detail
{
// A template that SplitTemplate accepts, split once into its literal runs and
// its entries' keys (ranges of the kept text) under the model it reads.
class MarkupTemplate final : public core::RefCounted
{
public:
    MarkupTemplate(core::RefPtr<DataModel> model, StringView text) : m_model(std::move(model)), m_text(text)
    {
        StringView const kept = m_text.View();
        usize position = 0;
        while (position < kept.Size())
        {
            usize const open = MarkupLoader::FindFrom(kept, kOpenBraces, position);
            if (open > position)
                AddChunk(position, open - position, false);
            if (open >= kept.Size())
                break;
            usize const close = MarkupLoader::FindFrom(kept, kCloseBraces, open + 2);
            StringView const key = core::Trim(kept.SubStr(open + 2, close - open - 2));
            AddChunk(static_cast<usize>(key.Data() - kept.Data()), key.Size(), true);
            position = close + 2;
        }
    }

    StringView Text() const { return m_text.View(); }
    DataModel const* Model() const { return m_model.Get(); }

    // The literal runs with each entry's value in its place, the entries
    // read in order.
    core::String Compose() const
    {
        StringView const kept = m_text.View();
        core::String composed;
        composed.Reserve(m_literalSize);
        for (Chunk const& chunk : m_chunks)
        {
            StringView const run = kept.SubStr(chunk.offset, chunk.size);
            if (chunk.entry)
            {
                core::Variant const value = m_model->Get(run);
                // FormatVariant's first rule, written in place: no text of its own.
                if (value.HasOpsOf<i32>())
                    core::AppendValue(composed, static_cast<i64>(value.InlineValue<i32>()));
                else
                    composed.Append(StringView(FormatVariant(value)));
            }
            // Nothing written yet: a short run is copied in a few moves.
            else if (composed.IsEmpty())
                composed.Assign(run);
            else
                composed.Append(run);
        }
        return composed;
    }

private:
    struct Chunk
    {
        usize offset = 0;
        usize size = 0;
        bool entry = false;
    };

    void AddChunk(usize offset, usize size, bool entry)
    {
        m_chunks.PushBack({offset, size, entry});
        if (!entry)
            m_literalSize += size;
    }

    core::RefPtr<DataModel> m_model;
    core::String m_text;
    core::Array<Chunk> m_chunks;
    usize m_literalSize = 0;
};
} // namespace detail

namespace
{
// Markup as documents are mostly written: elements with plain attributes,
// blanks between the tags and nothing else. It is read into views of the
// text, in one pass, and inflated from them; whatever else a document holds
// (a declaration, comments, text, references, bytes past ASCII, line ends
// with a carriage return, namespaces, row templates, a refused document)
// makes the scan give up, and the document is parsed as always. What the
// scan takes the parser takes as the same tree, with the same lines.
struct ScannedAttribute
{
    StringView name;
    StringView value;
    core::u32 line = 0;
};

struct ScannedElement
{
    static constexpr core::u32 kNone = ~core::u32(0);
    StringView tag;
    core::u32 line = 0;
    core::u32 firstAttribute = 0;
    core::u32 attributeCount = 0;
    core::u32 firstChild = kNone;
    core::u32 nextSibling = kNone;
    core::u32 childElements = 0;
};

class ScannedMarkup
{
public:
    bool Scan(StringView text);

    core::Array<ScannedElement> elements;
    core::Array<ScannedAttribute> attributes;

private:
    // Deeper documents, and tags of more attributes (each compared with those
    // before it), are the parser's.
    static constexpr core::u32 kMaxDepth = 256;
    static constexpr usize kMaxAttributes = 32;
};

// What the scan makes of a byte: a name begins with the ASCII letters and
// '_' and goes on with digits, '-' and '.' too; not with ':' nor the bytes
// past ASCII, which the parser reads as name bytes as well: a name holding
// one is left to it. Blanks are space, tab and line feed; a carriage return
// is the parser's, which counts its own line ends.
enum ScannedByte : core::u8
{
    kNameStart = 1,
    kNameByte = 2,
    kBlank = 4,
};

constexpr std::array<core::u8, 256> kScannedBytes = []
{
    std::array<core::u8, 256> table{};
    for (int c = 0; c < 256; ++c)
    {
        if (c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            table[c] = kNameStart | kNameByte;
        else if (c == '-' || c == '.' || (c >= '0' && c <= '9'))
            table[c] = kNameByte;
        else if (c == ' ' || c == '\t' || c == '\n')
            table[c] = kBlank;
    }
    return table;
}();

// The scan's place in the text. Its steps are inlined into the scan, so that
// the place and the line stay in registers.
struct ScanCursor
{
    char8_t const* p;
    char8_t const* end;
    core::u32 line = 1;

    [[gnu::always_inline]] bool SkipBlanks()
    {
        char8_t const* const from = p;
        while (p < end && (kScannedBytes[*p] & kBlank) != 0)
        {
            line += *p == u8'\n';
            ++p;
        }
        return p != from;
    }

    // No name begins with "xml" in any case: the parser judges those.
    [[gnu::always_inline]] bool ReadName(StringView& name)
    {
        char8_t const* const from = p;
        if (p == end || (kScannedBytes[*p] & kNameStart) == 0)
            return false;
        ++p;
        while (p < end && (kScannedBytes[*p] & kNameByte) != 0)
            ++p;
        name = StringView(from, usize(p - from));
        return !(name.Size() >= 3 && (from[0] | 0x20) == u8'x' && (from[1] | 0x20) == u8'm' &&
                 (from[2] | 0x20) == u8'l');
    }

    // Printable ASCII without a reference or a '<' up to the quote: the
    // parser keeps such a value's bytes as they are.
    [[gnu::always_inline]] bool ReadValue(char8_t quote, StringView& value)
    {
        char8_t const* const from = p;
#if defined(__SSE2__)
        __m128i const quotes = _mm_set1_epi8(char(quote));
        __m128i const references = _mm_set1_epi8('&');
        __m128i const tags = _mm_set1_epi8('<');
        __m128i const controls = _mm_set1_epi8(0x20);
        __m128i const deletes = _mm_set1_epi8(0x7F);
        while (end - p >= 16)
        {
            __m128i const bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
            // Signed, the bytes past ASCII are below a blank too.
            __m128i const odd = _mm_or_si128(_mm_cmplt_epi8(bytes, controls), _mm_cmpeq_epi8(bytes, deletes));
            __m128i const marks = _mm_or_si128(_mm_cmpeq_epi8(bytes, references), _mm_cmpeq_epi8(bytes, tags));
            __m128i const stops = _mm_or_si128(_mm_or_si128(odd, marks), _mm_cmpeq_epi8(bytes, quotes));
            if (int const mask = _mm_movemask_epi8(stops); mask != 0)
            {
                p += __builtin_ctz(unsigned(mask));
                return Closes(quote, from, value);
            }
            p += 16;
        }
#endif
        while (p < end && *p != quote && *p >= 0x20 && *p < 0x7F && *p != u8'&' && *p != u8'<')
            ++p;
        return Closes(quote, from, value);
    }

    // At the byte that stopped a value: only its quote ends it well.
    [[gnu::always_inline]] bool Closes(char8_t quote, char8_t const* from, StringView& value)
    {
        if (p == end || *p != quote)
            return false;
        value = StringView(from, usize(p - from));
        ++p;
        return true;
    }
};

bool ScannedMarkup::Scan(StringView text)
{
    if (text.Size() >= usize(ScannedElement::kNone))
        return false;
    ScanCursor at{text.Data(), text.Data() + text.Size()};
    // Room for the usual document, a tag of three attributes a line: no
    // copy on the way.
    elements.Reserve(text.Size() / 48 + 1);
    attributes.Reserve(text.Size() / 16 + 1);

    struct Open
    {
        core::u32 element;
        core::u32 lastChild;
    };
    Open open[kMaxDepth];
    core::u32 depth = 0;
    at.SkipBlanks();
    if (at.p == at.end || *at.p != u8'<')
        return false;
    for (;;)
    {
        // At a '<'.
        if (at.end - at.p < 2)
            return false;
        if (at.p[1] == u8'/')
        {
            if (depth == 0)
                return false;
            at.p += 2;
            StringView name;
            if (!at.ReadName(name) || !(name == elements[open[depth - 1].element].tag))
                return false;
            at.SkipBlanks();
            if (at.p == at.end || *at.p != u8'>')
                return false;
            ++at.p;
            if (--depth == 0)
                break;
        }
        else
        {
            core::u32 const tagLine = at.line;
            ++at.p;
            StringView tag;
            if (!at.ReadName(tag) || tag == StringView(u8"template"))
                return false;
            auto const index = static_cast<core::u32>(elements.Size());
            auto const firstAttribute = static_cast<core::u32>(attributes.Size());
            bool closed = false;
            for (;;)
            {
                bool const blank = at.SkipBlanks();
                if (at.p == at.end)
                    return false;
                if (*at.p == u8'>')
                {
                    ++at.p;
                    break;
                }
                if (*at.p == u8'/')
                {
                    if (at.end - at.p < 2 || at.p[1] != u8'>')
                        return false;
                    at.p += 2;
                    closed = true;
                    break;
                }
                // Attributes stand apart: one run into the last is the parser's to judge.
                core::u32 const attributeLine = at.line;
                StringView name;
                if (!blank || !at.ReadName(name))
                    return false;
                at.SkipBlanks();
                if (at.p == at.end || *at.p != u8'=')
                    return false;
                ++at.p;
                at.SkipBlanks();
                if (at.p == at.end || (*at.p != u8'"' && *at.p != u8'\''))
                    return false;
                char8_t const quote = *at.p++;
                StringView value;
                if (!at.ReadValue(quote, value) || attributes.Size() - firstAttribute >= kMaxAttributes)
                    return false;
                for (usize i = firstAttribute; i < attributes.Size(); ++i)
                {
                    StringView const before = attributes[i].name;
                    if (before.Size() == name.Size() && before[0] == name[0] && before == name)
                        return false;
                }
                attributes.PushBack({name, value, attributeLine});
            }
            ScannedElement& element = elements.EmplaceBack();
            element.tag = tag;
            element.line = tagLine;
            element.firstAttribute = firstAttribute;
            element.attributeCount = static_cast<core::u32>(attributes.Size()) - firstAttribute;
            if (depth > 0)
            {
                Open& parent = open[depth - 1];
                if (parent.lastChild == ScannedElement::kNone)
                    elements[parent.element].firstChild = index;
                else
                    elements[parent.lastChild].nextSibling = index;
                parent.lastChild = index;
                ++elements[parent.element].childElements;
            }
            if (!closed)
            {
                if (depth == kMaxDepth)
                    return false;
                open[depth++] = {index, ScannedElement::kNone};
            }
            else if (depth == 0)
            {
                break;
            }
        }
        // Between tags: blanks only, then the next tag.
        at.SkipBlanks();
        if (at.p == at.end || *at.p != u8'<')
            return false;
    }
    at.SkipBlanks();
    return at.p == at.end;
}

// One element of the scanned markup.
struct ScannedElementRef
{
    ScannedMarkup const* markup = nullptr;
    core::u32 index = 0;

    ScannedElement const& Get() const { return markup->elements[index]; }
};

// What Inflate reads of an element, in both forms.
StringView TagOf(xml::XmlElement const& element)
{
    return element.TagName();
}
StringView TagOf(ScannedElementRef const& element)
{
    return element.Get().tag;
}
core::u32 LineOf(xml::XmlElement const& element)
{
    return element.Line();
}
core::u32 LineOf(ScannedElementRef const& element)
{
    return element.Get().line;
}
core::Span<xml::XmlAttribute* const> AttributesOf(xml::XmlElement const& element)
{
    return element.Attributes();
}
core::Span<ScannedAttribute const> AttributesOf(ScannedElementRef const& element)
{
    ScannedElement const& scanned = element.Get();
    return core::Span<ScannedAttribute const>(element.markup->attributes.Data() + scanned.firstAttribute,
                                              scanned.attributeCount);
}
StringView NameOf(xml::XmlAttribute const* attribute)
{
    return attribute->Name();
}
StringView NameOf(ScannedAttribute const& attribute)
{
    return attribute.name;
}
StringView ValueOf(xml::XmlAttribute const* attribute)
{
    return attribute->Value();
}
StringView ValueOf(ScannedAttribute const& attribute)
{
    return attribute.value;
}
core::u32 LineOf(xml::XmlAttribute const* attribute)
{
    return attribute->Line();
}
core::u32 LineOf(ScannedAttribute const& attribute)
{
    return attribute.line;
}
StringView AttributeOf(xml::XmlElement const& element, StringView name)
{
    return element.GetAttribute(name);
}
StringView AttributeOf(ScannedElementRef const& element, StringView name)
{
    for (ScannedAttribute const& attribute : AttributesOf(element))
        if (attribute.name == name)
            return attribute.value;
    return StringView();
}
usize ChildElementsOf(xml::XmlElement const& element)
{
    return element.ChildElementCount();
}
usize ChildElementsOf(ScannedElementRef const& element)
{
    return element.Get().childElements;
}
xml::XmlElement* ElementFrom(xml::XmlNode* node)
{
    while (node != nullptr && node->NodeType() != xml::XmlNodeType::Element)
        node = node->NextSibling();
    return static_cast<xml::XmlElement*>(node);
}
xml::XmlElement* FirstChildElement(xml::XmlElement& element)
{
    return ElementFrom(element.FirstChild());
}
xml::XmlElement* NextChildElement(xml::XmlElement* element)
{
    return ElementFrom(element->NextSibling());
}
// A child of a scanned element, or the end of its children.
struct ScannedChild
{
    ScannedElementRef element;

    explicit operator bool() const { return element.index != ScannedElement::kNone; }
    ScannedElementRef& operator*() { return element; }
};
ScannedChild FirstChildElement(ScannedElementRef const& element)
{
    return {{element.markup, element.Get().firstChild}};
}
ScannedChild NextChildElement(ScannedChild const& child)
{
    return {{child.element.markup, child.element.Get().nextSibling}};
}
} // namespace

MarkupLoader::MarkupLoader(MarkupLoader const& other) = default;
MarkupLoader::MarkupLoader(MarkupLoader&& other) noexcept = default;
MarkupLoader::~MarkupLoader() = default;

MarkupLoader::MarkupLoader(ElementSet const& elements, core::IAllocator& allocator, IResourceProvider* resources,
                           fonts::IFontService* fonts, LengthContext const& lengths)
    : m_elements(elements), m_allocator(allocator), m_resources(resources), m_fonts(fonts), m_lengths(lengths)
{
}

void MarkupLoader::SetDataModel(core::RefPtr<DataModel> model)
{
    m_dataModel = std::move(model);
    m_templates.Clear();
    m_nextTemplate = 0;
}

core::RefPtr<Node> MarkupLoader::LoadFromString(StringView text)
{
    // The nodes made below keep their types alive until the load ends.
    struct LoadScope
    {
        MarkupLoader& loader;
        bool const outer;
        explicit LoadScope(MarkupLoader& l) : loader(l), outer(!l.m_loading) { loader.m_loading = true; }
        ~LoadScope()
        {
            if (!outer)
                return;
            loader.m_loading = false;
            loader.m_foundNames.Clear();
            loader.m_captureSource = nullptr;
            loader.m_lastType = nullptr;
        }
    };
    // Only with the default allocator, whose blocks nobody counts: another
    // sees the parsed document's blocks as before.
    if (&m_allocator == &core::DefaultAllocator())
    {
        ScannedMarkup scanned;
        if (scanned.Scan(text))
        {
            LoadScope const scope(*this);
            ScannedElementRef root{&scanned, 0};
            // The scan's nesting limit bounds the recursion below.
            return InflateFrom(root);
        }
    }
    xml::XmlDocument document(m_allocator);
    xml::XmlResult const result = document.Parse(text);
    if (result != xml::XmlResult::Ok)
    {
        Report(GuiDiagnostic::Severity::Error, document.ErrorLine(),
               core::Format(u8"the markup does not parse: {}", xml::Describe(result)));
        return {};
    }
    xml::XmlElement* const root = FirstElementChild(document);
    if (root == nullptr)
    {
        Report(GuiDiagnostic::Severity::Error, 0, core::String(u8"the markup has no element"));
        return {};
    }
    LoadScope const scope(*this);
    // The parser's nesting limit also bounds the recursion below.
    return Inflate(*root);
}

core::PropertyInfo const* MarkupLoader::FoundProperty(Node const& node, StringView name)
{
    core::PropertyWriteFunction unused = nullptr;
    return FoundProperty(node, name, unused);
}

core::PropertyInfo const* MarkupLoader::FoundProperty(Node const& node, StringView name,
                                                      core::PropertyWriteFunction& write)
{
    core::TypeInfo const& type = node.GetType();
    auto writeOf = [](core::PropertyInfo const* info) { return info != nullptr ? Node::TextWriteOf(*info) : nullptr; };
    if (!m_loading)
    {
        core::PropertyInfo const* const info = Node::FindReflectedProperty(type, name);
        write = writeOf(info);
        return info;
    }
    for (FoundName const& found : m_foundNames)
    {
        if (found.type == &type && StringView(found.name) == name)
        {
            write = found.write;
            return found.info;
        }
    }
    core::PropertyInfo const* const info = Node::FindReflectedProperty(type, name);
    write = writeOf(info);
    // A few names on a few types make a document; a long list would cost
    // more to search than the lookups it saves.
    constexpr usize kKeptNames = 16;
    if (m_foundNames.Size() < kKeptNames)
        m_foundNames.PushBack({&type, core::String(name), info, write});
    return info;
}

void MarkupLoader::ApplyAttribute(Node& node, StringView name, StringView value)
{
    if (!core::IsSameOrDerivedFrom(&node.GetType(), UINode::StaticType()))
        return;
    UINode& styled = static_cast<UINode&>(node);
    if (!styled.SetMarkupAttribute(name, value))
        styled.SetInlineStyle(name, value);
}

namespace
{
// "NaN", "inf" or "infinity" in any case, signed or not, bare or with a unit;
// not the words that merely begin so ("infinite").
bool IsNonFiniteNumber(StringView value)
{
    StringView text = core::Trim(value);
    if (!text.IsEmpty() && (text[0] == u8'+' || text[0] == u8'-'))
        text = text.SubStr(1, text.Size() - 1);
    auto lower = [](char8_t c) { return c >= u8'A' && c <= u8'Z' ? char8_t(c - u8'A' + u8'a') : c; };
    auto startsWith = [&](StringView word)
    {
        if (text.Size() < word.Size())
            return false;
        for (usize i = 0; i < word.Size(); ++i)
            if (lower(text[i]) != word[i])
                return false;
        return true;
    };
    usize length = 0;
    if (startsWith(u8"infinity"))
        length = 8;
    else if (startsWith(u8"inf"))
        length = 3;
    else if (startsWith(u8"nan"))
        length = 3;
    else
        return false;
    StringView unit = text.SubStr(length, text.Size() - length);
    for (StringView known : {StringView(u8""), StringView(u8"px"), StringView(u8"%"), StringView(u8"em"),
                             StringView(u8"rem"), StringView(u8"vw"), StringView(u8"vh"), StringView(u8"deg"),
                             StringView(u8"s"), StringView(u8"ms")})
        if (unit == known)
            return true;
    return false;
}
} // namespace

void MarkupLoader::Report(GuiDiagnostic::Severity severity, core::u32 line, core::String message)
{
    if (m_diagnostics != nullptr)
    {
        GuiDiagnostic diagnostic;
        diagnostic.severity = severity;
        diagnostic.line = line;
        diagnostic.message = std::move(message);
        m_diagnostics->PushBack(std::move(diagnostic));
        return;
    }
    core::Logf(core::LogLevel::Warning, u8"GUI", u8"markup: {}", StringView(message));
}

core::RefPtr<Node> MarkupLoader::Inflate(xml::XmlElement& element)
{
    return InflateFrom(element);
}

template <class Element>
core::RefPtr<Node> MarkupLoader::InflateFrom(Element& element)
{
    StringView const tag = TagOf(element);
    core::RefPtr<Node> node = m_elements.Create(tag, m_allocator);
    if (!node)
    {
        Report(GuiDiagnostic::Severity::Warning, LineOf(element),
               core::Format(u8"no element <{}>; it and what it holds are left out", tag));
        return {};
    }
    core::TypeInfo const* const type = &node->GetType();
    // Siblings are mostly of one type: its bases are looked at once for them.
    if (type != m_lastType || !m_loading)
    {
        m_lastType = m_loading ? type : nullptr;
        m_lastStyled = core::IsSameOrDerivedFrom(type, UINode::StaticType());
        m_lastWidget = core::IsSameOrDerivedFrom(type, UIWidget::StaticType());
    }
    UINode* const styled = m_lastStyled ? static_cast<UINode*>(node.Get()) : nullptr;
    UIWidget* const widget = m_lastWidget ? static_cast<UIWidget*>(node.Get()) : nullptr;
    // Made for the first inline declaration: most elements have none.
    core::Optional<ResolvedStyle> style;

    for (auto const& attribute : AttributesOf(element))
    {
        StringView const name = NameOf(attribute);
        StringView value = ValueOf(attribute);
        // Only a name ending in "-count" or "-args" can be a translation's extra.
        if (name.Size() > kArgsSuffix.Size() && (name[name.Size() - 1] == u8't' || name[name.Size() - 1] == u8's') &&
            IsTranslationExtraOf(element, name))
            continue;
        if (value.Size() >= 2 && value[0] == u8'@')
        {
            if (value[1] == u8'@')
                value = value.SubStr(1, value.Size() - 1);
            else if (BindTranslatedFrom(element, *node, name, value.SubStr(1, value.Size() - 1)))
                continue;
        }
        if (name == StringView(u8"id"))
        {
            if (widget != nullptr)
                widget->SetId(value);
            continue;
        }
        if (name == StringView(u8"class"))
        {
            if (widget != nullptr)
                widget->AddClasses(value);
            continue;
        }
        if (m_itemBindings != nullptr && IsItemTemplate(value))
        {
            ItemBinding binding;
            if (SplitTemplate(value, binding.parts))
            {
                binding.node = node;
                binding.attribute = core::String(name);
                m_itemBindings->PushBack(std::move(binding));
                continue;
            }
        }
        if (m_dataModel && Contains(value, kOpenBraces) && Bind(*node, name, value))
            continue;
        // The number readers turn these into nothing without a word, and a
        // damaged document would lose its sizes silently.
        if (detail::FindStyleProperty(name) != nullptr && IsNonFiniteNumber(value))
            Report(GuiDiagnostic::Severity::Warning, LineOf(attribute),
                   core::Format(u8"<{}>'s '{}' is \"{}\", not a finite number; a size or number was expected", tag,
                                name, value));
        if (styled != nullptr && styled->SetMarkupAttribute(name, value))
            continue;
        if (!IsStyleName(styled, name, value))
            Report(GuiDiagnostic::Severity::Warning, LineOf(attribute),
                   core::Format(u8"<{}> has no attribute or style property '{}'", tag, name));
        // Kept even when unknown: a later style pass or tool may still read it.
        if (!style.HasValue())
            style = core::Optional<ResolvedStyle>(ResolvedStyle());
        style->Set(name, value, false);
        if (styled != nullptr)
            styled->SetInlineStyle(name, value);
    }

    if (styled != nullptr)
    {
        // Siblings alike in all a capture takes share one block of it.
        bool const shared =
            m_loading && !style.HasValue() && m_captureSource && styled->ShareUnstyledCapture(*m_captureSource);
        if (!shared)
        {
            ApplyStyle(*styled, style.HasValue() ? *style : EmptyStyle(), m_resources, m_fonts, m_lengths);
            // Captured, so the call below only reads the block.
            if (m_loading && !style.HasValue() && styled->HasUnstyledValues() && styled->HasUnstyledText() &&
                styled->CaptureUnstyledValues().shareable)
                m_captureSource = core::RefPtr<UINode>(styled);
        }
    }

    bool reserved = false;
    // Element children before the one at hand: with the element's count of
    // them it tells how many are left without walking the siblings.
    usize elementsBefore = 0;
    for (auto child = FirstChildElement(element); child; child = NextChildElement(child))
    {
        ++elementsBefore;
        auto& childElement = *child;
        if (TagOf(childElement) == StringView(u8"template"))
        {
            // Only a parsed document holds one: the scan leaves such markup to the parser.
            if constexpr (std::is_same_v<Element, xml::XmlElement>)
                if (styled != nullptr)
                    ApplyTemplate(childElement, *styled);
            continue;
        }
        core::RefPtr<Node> childNode = InflateFrom(childElement);
        if (!childNode)
            continue;
        Node* const host = node->GetChildHost();
        if (!reserved)
        {
            // Room for this child and every element after it, once: the
            // list need not grow child by child.
            usize const total = ChildElementsOf(element);
            usize const elements = total >= elementsBefore ? total - elementsBefore + 1 : 1;
            host->ReserveChildren(host->ChildCount() + elements);
            reserved = true;
        }
        host->AddChild(childNode.Get());
    }
    return node;
}

void MarkupLoader::ApplyTemplate(xml::XmlElement& element, UINode& parent)
{
    xml::XmlElement* const first = FirstElementChild(element);
    if (first == nullptr)
        return;
    xml::XmlWriter writer;
    writer.WriteNode(*first);
    parent.SetMarkupTemplate(element.GetAttribute(StringView(u8"type")), writer.Output());
}

bool MarkupLoader::BindTranslated(xml::XmlElement& element, Node& node, StringView name, StringView key)
{
    return BindTranslatedFrom(element, node, name, key);
}

template <class Element>
bool MarkupLoader::BindTranslatedFrom(Element& element, Node& node, StringView name, StringView key)
{
    core::String countName(name);
    countName.Append(kCountSuffix);
    core::String argsName(name);
    argsName.Append(kArgsSuffix);

    core::Optional<Node::TranslationArgument> count;
    core::Array<Node::TranslationArgument> arguments;
    for (auto const& attribute : AttributesOf(element))
    {
        StringView const attributeName = NameOf(attribute);
        if (attributeName == StringView(countName))
        {
            count = TranslationArgumentOf(ValueOf(attribute));
        }
        else if (attributeName == StringView(argsName))
        {
            StringView const list = ValueOf(attribute);
            usize start = 0;
            for (;;)
            {
                usize const comma = FindFrom(list, StringView(u8",", 1), start);
                StringView const chunk = core::Trim(list.SubStr(start, comma - start));
                Node::TranslationArgument argument;
                StringView inner;
                if (WrappedEntry(chunk, inner))
                {
                    argument.text = core::String(inner);
                    argument.entry = true;
                }
                else
                {
                    argument.text = core::String(chunk);
                }
                arguments.PushBack(std::move(argument));
                if (comma >= list.Size())
                    break;
                start = comma + 1;
            }
        }
    }
    return node.BindTranslation(name, key, m_dataModel, std::move(count), std::move(arguments), StringView());
}

bool MarkupLoader::Bind(Node& node, StringView name, StringView value)
{
    if (!m_dataModel)
        return false;
    // A text kept here passed the tests below once: it is no single entry
    // and is a well-formed template, so they are not made again.
    core::RefPtr<detail::MarkupTemplate> compiled;
    for (core::RefPtr<detail::MarkupTemplate> const& known : m_templates)
    {
        if (known->Model() == m_dataModel.Get() && known->Text() == value)
        {
            compiled = known;
            break;
        }
    }
    if (!compiled)
    {
        StringView key;
        if (SingleEntry(value, key))
            return node.BindFoundData(FoundProperty(node, name), m_dataModel, key);
        if (value.IsEmpty() || !IsWellFormedTemplate(value))
            return false;
        // From the heap the binding's getter used to take its text from: the
        // loader's allocator sees the same blocks as before.
        compiled = core::MakeRef<detail::MarkupTemplate>(core::DefaultAllocator(), m_dataModel, value);
        if (!compiled)
            return false;
        // A few recent texts: a document binds a handful of templates over and over.
        constexpr usize kKeptTemplates = 8;
        if (m_templates.Size() < kKeptTemplates)
            m_templates.PushBack(compiled);
        else
            m_templates[m_nextTemplate++ % kKeptTemplates] = compiled;
    }
    // One reference: the getter fits its function's inline room.
    core::PropertyWriteFunction write = nullptr;
    core::PropertyInfo const* const info = FoundProperty(node, name, write);
    return node.BindFoundText(info, write, [compiled = std::move(compiled)]() { return compiled->Compose(); });
}

bool MarkupLoader::IsTranslationExtra(xml::XmlElement const& element, StringView name)
{
    return IsTranslationExtraOf(element, name);
}

template <class Element>
bool MarkupLoader::IsTranslationExtraOf(Element const& element, StringView name)
{
    for (StringView const suffix : {kCountSuffix, kArgsSuffix})
    {
        if (name.Size() > suffix.Size() && EndsWith(name, suffix) &&
            IsTranslationValue(AttributeOf(element, name.SubStr(0, name.Size() - suffix.Size()))))
            return true;
    }
    return false;
}

bool MarkupLoader::IsItemTemplate(StringView value)
{
    return Contains(value, StringView(u8"{{item")) || Contains(value, StringView(u8"{{index")) ||
           Contains(value, StringView(u8"{{ item")) || Contains(value, StringView(u8"{{ index"));
}

bool MarkupLoader::SplitTemplate(StringView text, core::Array<MarkupTemplatePart>& parts)
{
    usize position = 0;
    while (position < text.Size())
    {
        usize const open = FindFrom(text, kOpenBraces, position);
        if (open > position)
            parts.PushBack({core::String(text.SubStr(position, open - position)), false});
        if (open >= text.Size())
            return true;
        usize const close = FindFrom(text, kCloseBraces, open + 2);
        if (close >= text.Size())
            return false;
        StringView const expression = core::Trim(text.SubStr(open + 2, close - open - 2));
        if (expression.IsEmpty())
            return false;
        parts.PushBack({core::String(expression), true});
        position = close + 2;
    }
    return true;
}

bool MarkupLoader::IsStyleName(UINode const* node, StringView name, StringView value)
{
    if (detail::FindStyleProperty(name) != nullptr)
        return true;
    if (name.Size() > 2 && StartsWith(name, StringView(u8"--")))
        return true;
    core::Array<StyleLonghand> longhands;
    if (ExpandStyleShorthand(name, value, longhands) &&
        !(longhands.Size() == 1 && StringView(longhands[0].name) == name))
        return true;
    return node != nullptr && detail::FindCssProperty(*node, name) != nullptr;
}

Node::TranslationArgument MarkupLoader::TranslationArgumentOf(StringView text)
{
    StringView const trimmed = core::Trim(text);
    Node::TranslationArgument argument;
    StringView inner;
    if (WrappedEntry(trimmed, inner))
    {
        argument.text = core::String(inner);
        argument.entry = true;
    }
    else
    {
        argument.text = core::String(trimmed);
    }
    return argument;
}

xml::XmlElement* MarkupLoader::FirstElementChild(xml::XmlNode& node)
{
    for (xml::XmlNode* child = node.FirstChild(); child != nullptr; child = child->NextSibling())
    {
        if (child->NodeType() == xml::XmlNodeType::Element)
            return static_cast<xml::XmlElement*>(child);
    }
    return nullptr;
}

usize MarkupLoader::FindFrom(StringView text, StringView needle, usize start)
{
    if (needle.IsEmpty())
        return start;
    if (needle.Size() > text.Size())
        return text.Size();
    char8_t const* const data = text.Data();
    usize const last = text.Size() - needle.Size();
    // memchr finds the candidates: most values hold no brace at all.
    for (usize i = start; i <= last;)
    {
        void const* const hit = std::memchr(data + i, static_cast<int>(needle[0]), last - i + 1);
        if (hit == nullptr)
            break;
        i = static_cast<usize>(static_cast<char8_t const*>(hit) - data);
        if (std::memcmp(data + i, needle.Data(), needle.Size()) == 0)
            return i;
        ++i;
    }
    return text.Size();
}

} // namespace foundation::gui
