#include "Foundation/Core/Debug.h"
#include "Foundation/Xml/Document.h"
#include "Foundation/Xml/Lexer.h"
#include "Foundation/Xml/Nodes.h"
#include "Foundation/Xml/Writer.h"

#include <cstdint>
#include <cstring>

namespace foundation::xml
{

// Every node kind takes a little more than 120 bytes, and the rest of its
// texts go inline. glibc keeps freed blocks of up to 120 bytes in caches per
// size that never merge and hands them out again last in, first out, so the
// nodes of a document parsed after another one land in a permutation of the
// old one's places; over repeated parses the permutations pile up and the
// nodes of a tree lie scattered (a parse-and-destroy loop of the benchmark
// document took 20 to 60 ms a round, varying with the heap's history).
// Larger blocks merge with their free neighbours, so a destroyed document
// leaves one free run and the next one is laid out in order as it is parsed
// (19 ms every round).
template <typename Node>
constexpr bool kMergesWhenFreed = sizeof(Node) > 120 && sizeof(Node) <= 136;
static_assert(kMergesWhenFreed<XmlElement> && kMergesWhenFreed<XmlAttribute> && kMergesWhenFreed<XmlText> &&
              kMergesWhenFreed<XmlCData> && kMergesWhenFreed<XmlComment> && kMergesWhenFreed<XmlDeclaration> &&
              kMergesWhenFreed<XmlProcessingInstruction>);

namespace
{

constexpr StringView kXmlNamespaceUri = StringView(u8"http://www.w3.org/XML/1998/namespace", 36);
constexpr StringView kXmlnsNamespaceUri = StringView(u8"http://www.w3.org/2000/xmlns/", 29);

bool IsBlankText(StringView text)
{
    for (char8_t byte : text)
        if (!XmlLexer::IsWhitespace(byte))
            return false;
    return true;
}

// Outer forms are the compact writer's output, so the two never drift apart.
XmlWriteSettings CompactSettings()
{
    XmlWriteSettings settings;
    settings.indent = false;
    settings.compact = true;
    return settings;
}

void WriteCompact(XmlNode const& node, String& out)
{
    XmlWriter writer(out, CompactSettings());
    writer.WriteNode(node);
}

// Pre-order walk below `root` without recursion, so deep trees built in
// code cannot exhaust the stack.
XmlNode* NextInDocumentOrder(XmlNode* node, XmlNode const* root)
{
    if (node->FirstChild())
        return node->FirstChild();
    while (node != root)
    {
        if (node->NextSibling())
            return node->NextSibling();
        node = node->Parent();
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- names

namespace
{

using detail::XmlNodeExtras;

constexpr u16 kLongSplit = 0xFFFF;

XmlNodeExtras* Extras(XmlNodeExtras*& extras)
{
    if (!extras)
        extras = core::DefaultAllocator().New<XmlNodeExtras>();
    FOUNDATION_ASSERT_MSG(extras != nullptr, "XML node extras allocation failed");
    return extras;
}

void FreeExtras(XmlNodeExtras*& extras)
{
    core::DefaultAllocator().Delete(extras);
    extras = nullptr;
}

// `split` is 0 for no prefix, else the colon's index plus one.
void StoreSplit(u16& field, XmlNodeExtras*& extras, usize split)
{
    if (split < kLongSplit)
    {
        field = u16(split);
        return;
    }
    if (XmlNodeExtras* made = Extras(extras))
    {
        made->nameSplit = split;
        field = kLongSplit;
        return;
    }
    field = 0;
}

usize LoadSplit(u16 field, XmlNodeExtras const* extras)
{
    return field != kLongSplit ? field : extras->nameSplit;
}

StringView PrefixOf(StringView name, usize split)
{
    return split != 0 ? StringView(name.Data(), split - 1) : StringView();
}

StringView LocalNameOf(StringView name, usize split)
{
    return split != 0 ? StringView(name.Data() + split, name.Size() - split) : name;
}

// Whether a word has a colon byte: the classic zero-byte test on the word
// with every byte xor-ed with ':'. Exact: a borrow only starts at a byte
// that is zero, so no byte is flagged without one below or at it.
template <typename Word>
inline bool WordHasColon(Word word)
{
    constexpr Word kOnes = Word(~Word(0)) / 0xFF;
    Word const x = word ^ Word(kOnes * Word(':'));
    return ((x - kOnes) & ~x & (kOnes << 7)) != 0;
}

// Whether any of the `size` bytes at `bytes` is a colon. Most names have
// none and are a few bytes: overlapping words that stay inside the name,
// not a loop to the end of it.
inline bool HasColon(char8_t const* bytes, usize size)
{
    if (size >= 8 && size <= 16)
    {
        core::u64 head, tail;
        std::memcpy(&head, bytes, 8);
        std::memcpy(&tail, bytes + size - 8, 8);
        return WordHasColon(head) || WordHasColon(tail);
    }
    if (size >= 4 && size < 8)
    {
        core::u32 head, tail;
        std::memcpy(&head, bytes, 4);
        std::memcpy(&tail, bytes + size - 4, 4);
        return WordHasColon(head) || WordHasColon(tail);
    }
    if (size < 4)
        return size != 0 && (bytes[0] == u8':' || bytes[size / 2] == u8':' || bytes[size - 1] == u8':');
    return std::memchr(bytes, ':', size) != nullptr;
}

// Split at the first colon; `name` may view `text`. Kept out of line: the
// node constructors that call it are inlined into the parser.
template <typename Text>
[[gnu::noinline]] void AssignName(Text& text, u16& field, XmlNodeExtras*& extras, StringView name)
{
    usize split = 0;
    if (HasColon(name.Data(), name.Size()))
    {
        for (usize i = 0; i < name.Size(); ++i)
        {
            if (name.Data()[i] == u8':')
            {
                split = i + 1;
                break;
            }
        }
    }
    if (name.Size() <= Text::kInlineCapacity && !text.OwnsBlock())
        text.AssignShortInline(name);
    else
        text.Assign(name);
    StoreSplit(field, extras, split);
}

// The prefix, a colon and the local name, or the local name alone, with the
// parts kept as given; they may view `text`, so the name is built aside.
template <typename Text>
void JoinName(Text& text, u16& field, XmlNodeExtras*& extras, StringView prefix, StringView localName)
{
    String joined;
    joined.Append(prefix);
    if (!prefix.IsEmpty())
        joined.PushBack(u8':');
    joined.Append(localName);
    text.Assign(joined);
    StoreSplit(field, extras, prefix.IsEmpty() ? 0 : prefix.Size() + 1);
}

void AssignNamespaceUri(XmlNodeExtras*& extras, StringView namespaceUri)
{
    if (namespaceUri.IsEmpty())
    {
        if (extras)
            extras->namespaceUri.Clear();
        return;
    }
    if (XmlNodeExtras* made = Extras(extras))
        made->namespaceUri.Assign(namespaceUri);
}

} // namespace

// ---------------------------------------------------------------- XmlNode

XmlNode::~XmlNode()
{
    ClearChildren();
}

void XmlNode::Destroy(XmlNode* node)
{
    if (node && node->IsCarved())
        node->m_blocks->Tighten(); // loose no more: gone
    DestroyHeld(node);
}

void XmlNode::DestroyHeld(XmlNode* node)
{
    if (!node)
        return;
    if (node->IsCarved())
    {
        detail::NodeBlocks* const blocks = node->m_blocks;
        node->~XmlNode();
        blocks->CountOut();
        return;
    }
    IAllocator* allocator = node->m_allocator;
    node->~XmlNode();
    allocator->Free(node);
}

void XmlNode::NoteHeld(XmlNode* node, detail::NodeBlocks* blocks)
{
    // A tree of carved nodes is dropped with its blocks only while it holds
    // nothing else and none of its nodes went into another tree.
    if (node->IsCarved())
    {
        node->m_blocks->Tighten();
        if (node->m_blocks != blocks)
        {
            node->m_blocks->Spoil();
            if (blocks)
                blocks->Spoil();
        }
    }
    else if (blocks)
    {
        blocks->Spoil();
    }
}

detail::NodeBlocks* XmlNode::TreeBlocks() const
{
    if (IsCarved())
        return m_blocks;
    if (m_type == XmlNodeType::Document)
        return static_cast<XmlDocument const*>(this)->m_nodeBlocks;
    return nullptr;
}

usize XmlNode::ChildCount() const
{
    usize count = 0;
    for (XmlNode* child = m_firstChild; child; child = child->m_nextSibling)
        ++count;
    return count;
}

XmlDocument* XmlNode::OwnerDocument() const
{
    for (XmlNode const* node = this; node; node = node->m_parent)
        if (node->m_type == XmlNodeType::Document)
            return static_cast<XmlDocument*>(const_cast<XmlNode*>(node));
    return nullptr;
}

void XmlNode::AppendChild(XmlNode* child)
{
    FOUNDATION_ASSERT_MSG(child->m_parent == nullptr, "Node already has a parent");
    if (child->m_parent == nullptr)
        LinkBetween(child, LastChild(), nullptr);
}

void XmlNode::PrependChild(XmlNode* child)
{
    FOUNDATION_ASSERT_MSG(child->m_parent == nullptr, "Node already has a parent");
    if (child->m_parent == nullptr)
        LinkBetween(child, nullptr, m_firstChild);
}

void XmlNode::InsertBefore(XmlNode* newChild, XmlNode* refChild)
{
    if (!refChild)
    {
        AppendChild(newChild);
        return;
    }
    FOUNDATION_ASSERT_MSG(refChild->m_parent == this, "Reference child is not a child of this node");
    FOUNDATION_ASSERT_MSG(newChild->m_parent == nullptr, "New node already has a parent");
    if (refChild->m_parent == this && newChild->m_parent == nullptr)
        LinkBetween(newChild, refChild->PrevSibling(), refChild);
}

void XmlNode::InsertAfter(XmlNode* newChild, XmlNode* refChild)
{
    if (!refChild)
    {
        PrependChild(newChild);
        return;
    }
    FOUNDATION_ASSERT_MSG(refChild->m_parent == this, "Reference child is not a child of this node");
    FOUNDATION_ASSERT_MSG(newChild->m_parent == nullptr, "New node already has a parent");
    if (refChild->m_parent == this && newChild->m_parent == nullptr)
        LinkBetween(newChild, refChild, refChild->m_nextSibling);
}

void XmlNode::LinkBetween(XmlNode* child, XmlNode* previous, XmlNode* next)
{
    NoteHeld(child, TreeBlocks());
    if (m_type == XmlNodeType::Element && child->m_type == XmlNodeType::Element)
        ++static_cast<XmlElement*>(this)->m_childElements;
    child->m_parent = this;
    child->m_nextSibling = next;
    if (previous)
    {
        child->m_prevSibling = previous;
        previous->m_nextSibling = child;
    }
    else
    {
        // The new first child takes over the link to the last one.
        child->m_prevSibling = m_firstChild ? m_firstChild->m_prevSibling : child;
        m_firstChild = child;
    }
    if (next)
        next->m_prevSibling = child;
    else
        m_firstChild->m_prevSibling = child;
}

void XmlNode::Unlink(XmlNode* child)
{
    if (m_type == XmlNodeType::Element && child->m_type == XmlNodeType::Element)
        --static_cast<XmlElement*>(this)->m_childElements;
    XmlNode* const next = child->m_nextSibling;
    if (child == m_firstChild)
    {
        m_firstChild = next;
        if (next)
            next->m_prevSibling = child->m_prevSibling; // the last child
    }
    else
    {
        XmlNode* const previous = child->m_prevSibling;
        previous->m_nextSibling = next;
        if (next)
            next->m_prevSibling = previous;
        else
            m_firstChild->m_prevSibling = previous;
    }
    child->m_parent = nullptr;
    child->m_prevSibling = nullptr;
    child->m_nextSibling = nullptr;
    if (child->IsCarved())
        child->m_blocks->Loosen();
    // A document's records must not outlive the nodes they point at.
    if (m_type == XmlNodeType::Document)
        static_cast<XmlDocument*>(this)->ForgetChild(child);
}

void XmlNode::RemoveChild(XmlNode* child)
{
    FOUNDATION_ASSERT_MSG(child->m_parent == this, "Node is not a child of this node");
    if (child->m_parent != this)
        return;
    Unlink(child);
}

void XmlNode::RemoveFromParent()
{
    if (m_parent)
        m_parent->Unlink(this);
}

void XmlNode::ClearChildren()
{
    if (!m_firstChild)
        return; // also keeps ~XmlNode of a document away from the records
    // The whole subtree in document order, without recursion: a node's
    // children take its place in the walk before it is destroyed, and an
    // element's attributes come right after it, as a parse made them.
    XmlNode* node = m_firstChild;
    m_firstChild = nullptr;
    if (m_type == XmlNodeType::Element)
        static_cast<XmlElement*>(this)->m_childElements = 0;
    while (node)
    {
        XmlNode* next = node->m_nextSibling;
        if (XmlNode* first = node->m_firstChild)
        {
            first->m_prevSibling->m_nextSibling = next;
            next = first;
            node->m_firstChild = nullptr;
        }
        // A big tree has long left the caches when it is destroyed: the next
        // node is fetched while this one is taken apart.
        __builtin_prefetch(next);
        node->m_parent = nullptr;
        node->m_prevSibling = nullptr;
        node->m_nextSibling = nullptr;
        // Up to a few attributes are freed after their element, in the order
        // a parse made them; an element with more frees them first.
        constexpr usize kFreedAfter = 16;
        if (node->m_type == XmlNodeType::Element && !static_cast<XmlElement*>(node)->m_attributes.IsEmpty() &&
            static_cast<XmlElement*>(node)->m_attributes.Size() <= kFreedAfter)
        {
            detail::AttributeList& list = static_cast<XmlElement*>(node)->m_attributes;
            XmlAttribute* attributes[kFreedAfter];
            usize const count = list.Size();
            for (usize i = 0; i < count; ++i)
            {
                attributes[i] = list[i];
                __builtin_prefetch(attributes[i]);
            }
            list.Clear();
            DestroyHeld(node);
            for (usize i = 0; i < count; ++i)
                DestroyHeld(attributes[i]);
        }
        else
        {
            DestroyHeld(node);
        }
        node = next;
    }
    if (m_type == XmlNodeType::Document)
        static_cast<XmlDocument*>(this)->ForgetChild(nullptr);
}

// ---------------------------------------------------------------- XmlText

XmlText::XmlText(IAllocator& allocator) : XmlNode(allocator, XmlNodeType::Text)
{
    SetBlank(true); // an empty text is blank
}

XmlText::XmlText(IAllocator& allocator, StringView text) : XmlNode(allocator, XmlNodeType::Text), m_text(text)
{
    UpdateWhitespaceFlag();
}

XmlText::~XmlText() = default;

void XmlText::GetInnerText(String& out) const
{
    out.Append(m_text);
}

void XmlText::GetOuterXml(String& out) const
{
    WriteCompact(*this, out);
}

void XmlText::SetText(StringView text)
{
    NoteEdit();
    m_text.Assign(text);
    UpdateWhitespaceFlag();
}

void XmlText::AppendText(StringView text)
{
    NoteEdit();
    m_text.Append(text);
    UpdateWhitespaceFlag();
}

void XmlText::Clear()
{
    m_text.Clear();
    SetBlank(true);
}

void XmlText::UpdateWhitespaceFlag()
{
    SetBlank(IsBlankText(m_text));
}

// ---------------------------------------------------------------- XmlCData

XmlCData::XmlCData(IAllocator& allocator) : XmlNode(allocator, XmlNodeType::CData) {}

XmlCData::XmlCData(IAllocator& allocator, StringView data) : XmlNode(allocator, XmlNodeType::CData), m_data(data) {}

XmlCData::~XmlCData() = default;

void XmlCData::GetInnerText(String& out) const
{
    out.Append(m_data);
}

void XmlCData::GetOuterXml(String& out) const
{
    WriteCompact(*this, out);
}

void XmlCData::SetData(StringView data)
{
    NoteEdit();
    m_data.Assign(data);
}

void XmlCData::Clear()
{
    m_data.Clear();
}

// ---------------------------------------------------------------- XmlComment

XmlComment::XmlComment(IAllocator& allocator) : XmlNode(allocator, XmlNodeType::Comment) {}

XmlComment::XmlComment(IAllocator& allocator, StringView text) : XmlNode(allocator, XmlNodeType::Comment), m_text(text)
{
}

XmlComment::~XmlComment() = default;

void XmlComment::GetInnerText(String&) const {}

void XmlComment::GetOuterXml(String& out) const
{
    WriteCompact(*this, out);
}

void XmlComment::SetText(StringView text)
{
    NoteEdit();
    m_text.Assign(text);
}

void XmlComment::Clear()
{
    m_text.Clear();
}

// ---------------------------------------------------------------- XmlDeclaration

XmlDeclaration::XmlDeclaration(IAllocator& allocator)
    : XmlNode(allocator, XmlNodeType::Declaration), m_version(StringView(u8"1.0", 3)),
      m_encoding(StringView(u8"utf-8", 5))
{
}

XmlDeclaration::XmlDeclaration(IAllocator& allocator, StringView version, StringView encoding, StringView standalone)
    : XmlNode(allocator, XmlNodeType::Declaration), m_version(version), m_encoding(encoding), m_standalone(standalone)
{
}

XmlDeclaration::~XmlDeclaration() = default;

void XmlDeclaration::GetInnerText(String&) const {}

void XmlDeclaration::GetOuterXml(String& out) const
{
    WriteCompact(*this, out);
}

void XmlDeclaration::SetVersion(StringView version)
{
    NoteEdit();
    m_version.Assign(version);
}

void XmlDeclaration::SetEncoding(StringView encoding)
{
    NoteEdit();
    m_encoding.Assign(encoding);
}

void XmlDeclaration::SetStandalone(StringView standalone)
{
    NoteEdit();
    m_standalone.Assign(standalone);
}

// ---------------------------------------------------------------- XmlProcessingInstruction

XmlProcessingInstruction::XmlProcessingInstruction(IAllocator& allocator)
    : XmlNode(allocator, XmlNodeType::ProcessingInstruction)
{
}

XmlProcessingInstruction::XmlProcessingInstruction(IAllocator& allocator, StringView target, StringView data)
    : XmlNode(allocator, XmlNodeType::ProcessingInstruction), m_target(target), m_data(data)
{
}

XmlProcessingInstruction::~XmlProcessingInstruction() = default;

void XmlProcessingInstruction::GetInnerText(String&) const {}

void XmlProcessingInstruction::GetOuterXml(String& out) const
{
    WriteCompact(*this, out);
}

void XmlProcessingInstruction::SetTarget(StringView target)
{
    NoteEdit();
    m_target.Assign(target);
}

void XmlProcessingInstruction::SetData(StringView data)
{
    NoteEdit();
    m_data.Assign(data);
}

// ---------------------------------------------------------------- XmlAttribute

XmlAttribute::XmlAttribute(IAllocator& allocator) : XmlNode(allocator, XmlNodeType::Attribute) {}

XmlAttribute::XmlAttribute(IAllocator& allocator, StringView name, StringView value)
    : XmlNode(allocator, XmlNodeType::Attribute), m_value(value)
{
    AssignName(m_name, m_nameSplit, m_extras, name);
}

XmlAttribute::XmlAttribute(IAllocator& allocator, StringView prefix, StringView localName, StringView namespaceUri,
                           StringView value)
    : XmlNode(allocator, XmlNodeType::Attribute), m_value(value)
{
    JoinName(m_name, m_nameSplit, m_extras, prefix, localName);
    AssignNamespaceUri(m_extras, namespaceUri);
}

XmlAttribute::~XmlAttribute()
{
    if (m_extras)
        FreeExtras(m_extras);
}

StringView XmlAttribute::Prefix() const
{
    return PrefixOf(m_name, LoadSplit(m_nameSplit, m_extras));
}

StringView XmlAttribute::LocalName() const
{
    return LocalNameOf(m_name, LoadSplit(m_nameSplit, m_extras));
}

void XmlAttribute::GetInnerText(String& out) const
{
    out.Append(m_value);
}

void XmlAttribute::GetOuterXml(String& out) const
{
    XmlWriter writer(out, CompactSettings());
    writer.WriteAttribute(*this);
}

void XmlAttribute::SetName(StringView qualifiedName)
{
    NoteEdit();
    AssignName(m_name, m_nameSplit, m_extras, qualifiedName);
}

void XmlAttribute::SetQualifiedName(StringView prefix, StringView localName, StringView namespaceUri)
{
    NoteEdit();
    String const newUri(namespaceUri); // it may view the name about to change
    JoinName(m_name, m_nameSplit, m_extras, prefix, localName);
    AssignNamespaceUri(m_extras, newUri);
}

void XmlAttribute::SetValue(StringView value)
{
    NoteEdit();
    m_value.Assign(value);
}

bool XmlAttribute::IsNamespaceDeclaration() const
{
    return Name() == StringView(u8"xmlns", 5) || Prefix() == StringView(u8"xmlns", 5);
}

StringView XmlAttribute::DeclaredPrefix() const
{
    if (Prefix() == StringView(u8"xmlns", 5))
        return LocalName();
    return StringView();
}

StringView XmlAttribute::DeclaredNamespaceUri() const
{
    return IsNamespaceDeclaration() ? StringView(m_value) : StringView();
}

// ---------------------------------------------------------------- XmlElement

XmlElement::XmlElement(IAllocator& allocator) : XmlNode(allocator, XmlNodeType::Element) {}

XmlElement::XmlElement(IAllocator& allocator, StringView tagName) : XmlNode(allocator, XmlNodeType::Element)
{
    AssignName(m_tagName, m_nameSplit, m_extras, tagName);
}

XmlElement::XmlElement(IAllocator& allocator, StringView prefix, StringView localName, StringView namespaceUri)
    : XmlNode(allocator, XmlNodeType::Element)
{
    JoinName(m_tagName, m_nameSplit, m_extras, prefix, localName);
    AssignNamespaceUri(m_extras, namespaceUri);
}

XmlElement::~XmlElement()
{
    ClearAttributes();
    if (m_extras)
        FreeExtras(m_extras);
    // Here rather than in ~XmlNode, where this is no longer an element whose
    // count the clearing could reset.
    ClearChildren();
}

StringView XmlElement::Prefix() const
{
    return PrefixOf(m_tagName, LoadSplit(m_nameSplit, m_extras));
}

StringView XmlElement::LocalName() const
{
    return LocalNameOf(m_tagName, LoadSplit(m_nameSplit, m_extras));
}

void XmlElement::GetInnerText(String& out) const
{
    for (XmlNode* child : ChildRange(FirstChild()))
        child->GetInnerText(out);
}

void XmlElement::GetOuterXml(String& out) const
{
    WriteCompact(*this, out);
}

void XmlElement::SetTagName(StringView qualifiedName)
{
    NoteEdit();
    AssignName(m_tagName, m_nameSplit, m_extras, qualifiedName);
}

void XmlElement::SetQualifiedName(StringView prefix, StringView localName, StringView namespaceUri)
{
    NoteEdit();
    String const newUri(namespaceUri); // it may view the name about to change
    JoinName(m_tagName, m_nameSplit, m_extras, prefix, localName);
    AssignNamespaceUri(m_extras, newUri);
}

XmlAttribute* XmlElement::GetAttributeNode(StringView name) const
{
    for (XmlAttribute* attribute : m_attributes)
        if (attribute->Name() == name)
            return attribute;
    return nullptr;
}

bool XmlElement::HasAttribute(StringView name) const
{
    return GetAttributeNode(name) != nullptr;
}

StringView XmlElement::GetAttribute(StringView name) const
{
    XmlAttribute* attribute = GetAttributeNode(name);
    return attribute ? attribute->Value() : StringView();
}

void XmlElement::SetAttribute(StringView name, StringView value)
{
    if (XmlAttribute* existing = GetAttributeNode(name))
    {
        existing->SetValue(value);
        return;
    }
    XmlAttribute* attribute = Allocator().New<XmlAttribute>(Allocator(), name, value);
    FOUNDATION_ASSERT_MSG(attribute != nullptr, "Attribute allocation failed");
    if (!attribute)
        return;
    attribute->SetOwnerElement(this);
    AppendAttribute(attribute);
    if (attribute->IsNamespaceDeclaration())
        DeclareNamespace(attribute->DeclaredPrefix(), attribute->DeclaredNamespaceUri());
}

void XmlElement::AppendAttribute(XmlAttribute* attribute)
{
    detail::NodeBlocks* const blocks = IsCarved() ? m_blocks : nullptr;
    NoteHeld(attribute, blocks);
    if (blocks && m_attributes.IsFull())
        blocks->Spoil(); // the list takes a block of its own
    m_attributes.PushBack(attribute);
}

namespace detail
{

void AttributeList::PushBackGrown(XmlAttribute* attribute)
{
    // A first block of 128 bytes rather than the 64 of eight slots, for
    // the reason nodes are larger than 120 bytes (above): a small block
    // between the nodes would keep the freed ones from merging.
    usize const capacity = Capacity() < 16 ? 16 : Capacity() * 2;
    auto* grown = static_cast<XmlAttribute**>(
        core::DefaultAllocator().Allocate(capacity * sizeof(XmlAttribute*), alignof(XmlAttribute*)));
    FOUNDATION_ASSERT_MSG(grown != nullptr, "Attribute list allocation failed");
    if (!grown)
        return;
    std::memcpy(grown, Data(), m_size * sizeof(XmlAttribute*));
    u32 const size = m_size;
    Release();
    m_data = grown;
    m_size = size;
    m_capacity = u32(capacity);
    Data()[m_size++] = attribute;
}

void AttributeList::RemoveAt(usize index)
{
    XmlAttribute** data = Data();
    std::memmove(data + index, data + index + 1, (m_size - index - 1) * sizeof(XmlAttribute*));
    --m_size;
}

void AttributeList::Adopt(XmlAttribute** storage, usize capacity)
{
    std::memcpy(storage, Data(), m_size * sizeof(XmlAttribute*));
    usize const size = m_size;
    Release();
    m_data = storage;
    m_size = u32(size);
    m_capacity = u32(capacity) | kCarved;
}

void AttributeList::Release() noexcept
{
    if (m_data && (m_capacity & kCarved) == 0)
        core::DefaultAllocator().Free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_capacity = 1;
}

} // namespace detail

void XmlElement::RemoveAttributeAt(usize index)
{
    XmlAttribute* attribute = m_attributes[index];
    m_attributes.RemoveAt(index);
    DestroyHeld(attribute);
}

void XmlElement::RemoveAttribute(StringView name)
{
    for (usize i = 0; i < m_attributes.Size(); ++i)
    {
        if (m_attributes[i]->Name() == name)
        {
            RemoveAttributeAt(i);
            return;
        }
    }
}

XmlAttribute* XmlElement::GetAttributeNodeNS(StringView namespaceUri, StringView localName) const
{
    for (XmlAttribute* attribute : m_attributes)
        if (attribute->NamespaceUri() == namespaceUri && attribute->LocalName() == localName)
            return attribute;
    return nullptr;
}

bool XmlElement::HasAttributeNS(StringView namespaceUri, StringView localName) const
{
    return GetAttributeNodeNS(namespaceUri, localName) != nullptr;
}

StringView XmlElement::GetAttributeNS(StringView namespaceUri, StringView localName) const
{
    XmlAttribute* attribute = GetAttributeNodeNS(namespaceUri, localName);
    return attribute ? attribute->Value() : StringView();
}

void XmlElement::SetAttributeNS(StringView namespaceUri, StringView qualifiedName, StringView value)
{
    StringView prefix;
    StringView localName;
    XmlLexer::SplitQualifiedName(qualifiedName, prefix, localName);
    if (XmlAttribute* existing = GetAttributeNodeNS(namespaceUri, localName))
    {
        existing->SetValue(value);
        return;
    }
    XmlAttribute* attribute = Allocator().New<XmlAttribute>(Allocator(), prefix, localName, namespaceUri, value);
    FOUNDATION_ASSERT_MSG(attribute != nullptr, "Attribute allocation failed");
    if (!attribute)
        return;
    attribute->SetOwnerElement(this);
    AppendAttribute(attribute);
}

void XmlElement::RemoveAttributeNS(StringView namespaceUri, StringView localName)
{
    for (usize i = 0; i < m_attributes.Size(); ++i)
    {
        if (m_attributes[i]->NamespaceUri() == namespaceUri && m_attributes[i]->LocalName() == localName)
        {
            RemoveAttributeAt(i);
            return;
        }
    }
}

void XmlElement::SetAttributeNode(XmlAttribute* attribute)
{
    // An attribute still listed by an element (this one included) is taken
    // out first, so no two lists ever hold it.
    if (XmlElement* owner = attribute->OwnerElement())
        owner->RemoveAttributeNode(attribute);
    for (usize i = 0; i < m_attributes.Size(); ++i)
    {
        if (m_attributes[i]->Name() == attribute->Name())
        {
            RemoveAttributeAt(i);
            break;
        }
    }
    attribute->SetOwnerElement(this);
    AppendAttribute(attribute);
    if (attribute->IsNamespaceDeclaration())
        DeclareNamespace(attribute->DeclaredPrefix(), attribute->DeclaredNamespaceUri());
}

void XmlElement::RemoveAttributeNode(XmlAttribute* attribute)
{
    for (usize i = 0; i < m_attributes.Size(); ++i)
    {
        if (m_attributes[i] == attribute)
        {
            m_attributes.RemoveAt(i);
            attribute->SetOwnerElement(nullptr);
            if (attribute->IsCarved())
                attribute->m_blocks->Loosen();
            return;
        }
    }
}

void XmlElement::ClearAttributes()
{
    for (XmlAttribute* attribute : m_attributes)
        DestroyHeld(attribute);
    m_attributes.Clear();
    if (m_extras)
        m_extras->namespaces.Destroy();
}

void XmlElement::DeclareNamespace(StringView prefix, StringView namespaceUri)
{
    NoteEdit();
    if (XmlNodeExtras* extras = Extras(m_extras))
        extras->namespaces.InsertOrAssign(String(prefix), String(namespaceUri));
}

StringView XmlElement::ResolveNamespacePrefix(StringView prefix) const
{
    for (XmlElement const* element = this; element;)
    {
        if (String const* uri = element->m_extras ? element->m_extras->namespaces.Find(String(prefix)) : nullptr)
            return *uri;
        XmlNode* parent = element->Parent();
        element =
            parent && parent->NodeType() == XmlNodeType::Element ? static_cast<XmlElement const*>(parent) : nullptr;
    }
    if (prefix == StringView(u8"xml", 3))
        return kXmlNamespaceUri;
    if (prefix == StringView(u8"xmlns", 5))
        return kXmlnsNamespaceUri;
    return StringView();
}

StringView XmlElement::ResolveNamespaceUri(StringView namespaceUri) const
{
    for (XmlElement const* element = this; element;)
    {
        if (element->m_extras)
            for (auto const& binding : element->m_extras->namespaces)
                if (binding.value == namespaceUri)
                    return binding.key;
        XmlNode* parent = element->Parent();
        element =
            parent && parent->NodeType() == XmlNodeType::Element ? static_cast<XmlElement const*>(parent) : nullptr;
    }
    if (namespaceUri == kXmlnsNamespaceUri)
        return StringView(u8"xmlns", 5);
    if (namespaceUri == kXmlNamespaceUri)
        return StringView(u8"xml", 3);
    return StringView();
}

XmlElement* XmlElement::NextElement(XmlNode* from, bool forward)
{
    while (from && from->NodeType() != XmlNodeType::Element)
        from = forward ? from->NextSibling() : from->PrevSibling();
    return static_cast<XmlElement*>(from);
}

XmlElement* XmlElement::FirstChildElement() const
{
    return NextElement(FirstChild(), true);
}

XmlElement* XmlElement::LastChildElement() const
{
    return NextElement(LastChild(), false);
}

XmlElement* XmlElement::NextSiblingElement() const
{
    return NextElement(NextSibling(), true);
}

XmlElement* XmlElement::PrevSiblingElement() const
{
    return NextElement(PrevSibling(), false);
}

XmlElement* XmlElement::GetFirstChildElement(StringView name) const
{
    for (XmlElement* child = FirstChildElement(); child; child = child->NextSiblingElement())
        if (child->TagName() == name)
            return child;
    return nullptr;
}

void XmlElement::GetChildElements(StringView name, core::Array<XmlElement*>& out) const
{
    for (XmlElement* child = FirstChildElement(); child; child = child->NextSiblingElement())
        if (name.IsEmpty() || child->TagName() == name)
            out.PushBack(child);
}

void XmlElement::GetDescendantElements(StringView name, core::Array<XmlElement*>& out) const
{
    XmlNode const* root = this;
    for (XmlNode* node = FirstChild(); node; node = NextInDocumentOrder(node, root))
    {
        if (node->NodeType() != XmlNodeType::Element)
            continue;
        XmlElement* element = static_cast<XmlElement*>(node);
        if (name.IsEmpty() || element->TagName() == name)
            out.PushBack(element);
    }
}

void XmlElement::GetTextContent(String& out) const
{
    GetInnerText(out);
}

void XmlElement::SetTextContent(StringView text)
{
    String copy(text); // the text may live in a child about to be destroyed
    ClearChildren();
    if (copy.IsEmpty())
        return;
    XmlText* node = Allocator().New<XmlText>(Allocator(), StringView(copy));
    FOUNDATION_ASSERT_MSG(node != nullptr, "Text node allocation failed");
    if (node)
        AppendChild(node);
}

} // namespace foundation::xml
