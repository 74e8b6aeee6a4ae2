#pragma once
// XML documents in memory: a tree of nodes linked intrusively, with
// namespace-aware names that are split but never validated.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Xml/NodeBlocks.h"
#include "Foundation/Xml/NodeText.h"

namespace foundation::xml
{

using core::IAllocator;
using core::String;
using core::StringView;
using core::u16;
using core::u32;
using core::u8;
using core::usize;

enum class XmlNodeType : u8
{
    Document = 0,
    Element = 1,
    Attribute = 2,
    Text = 3,
    CData = 4,
    Comment = 5,
    Declaration = 6,
    ProcessingInstruction = 7,
};

class XmlAttribute;
class XmlDocument;
class XmlElement;

class XmlNode
{
public:
    XmlNode(XmlNode const&) = delete;
    XmlNode& operator=(XmlNode const&) = delete;
    virtual ~XmlNode();

    virtual void AppendChild(XmlNode* child);
    virtual void GetInnerText(String& out) const = 0;
    virtual void GetOuterXml(String& out) const = 0;

    IAllocator& Allocator() const { return IsCarved() ? m_blocks->Upstream() : *m_allocator; }
    XmlNodeType NodeType() const { return m_type; }
    u32 Line() const { return m_line; }
    void SetLine(u32 line) { m_line = line; }
    XmlNode* Parent() const { return m_parent; }
    XmlNode* FirstChild() const { return m_firstChild; }
    XmlNode* LastChild() const { return m_firstChild ? m_firstChild->m_prevSibling : nullptr; }
    XmlNode* PrevSibling() const { return m_parent && m_parent->m_firstChild != this ? m_prevSibling : nullptr; }
    XmlNode* NextSibling() const { return m_nextSibling; }
    bool HasChildren() const { return m_firstChild != nullptr; }
    usize ChildCount() const;
    XmlDocument* OwnerDocument() const;

    void PrependChild(XmlNode* child);
    void InsertBefore(XmlNode* newChild, XmlNode* refChild);
    void InsertAfter(XmlNode* newChild, XmlNode* refChild);
    void RemoveChild(XmlNode* child);
    void RemoveFromParent();
    void ClearChildren();

    // Runs the destructor of a node that no parent or element holds and
    // returns its memory to the allocator the node records, which need not be
    // the one of the tree it was last in.
    static void Destroy(XmlNode* node);

protected:
    static constexpr u8 kBlankFlag = 1;
    static constexpr u8 kCarvedFlag = 2;
    void SetBlank(bool blank) { m_flag = u8((m_flag & ~kBlankFlag) | (blank ? kBlankFlag : 0)); }
    bool IsCarved() const { return (m_flag & kCarvedFlag) != 0; }
    // A carved node is about to hold what its blocks do not (a text of its
    // own, an extra record, a node made elsewhere).
    void NoteEdit() const
    {
        if (IsCarved())
            m_blocks->Spoil();
    }
    // Destroy for a node its parent or element held until now.
    static void DestroyHeld(XmlNode* node);
    // `node` goes into a tree whose carved nodes live in `blocks` (null for
    // a tree of none): it is held now, and a node or tree of other storage
    // spoils the blocks it joins.
    static void NoteHeld(XmlNode* node, detail::NodeBlocks* blocks);

protected:
    XmlNode(IAllocator& allocator, XmlNodeType type) : m_allocator(&allocator), m_type(type) {}

    // 56 bytes; each node kind adds its texts up to its size (see NodesImpl).
    union
    {
        IAllocator* m_allocator;
        // A carved node's: the blocks it lives in, which know the allocator.
        detail::NodeBlocks* m_blocks;
    };
    XmlNodeType m_type;
    // Bit 0: a text's blank flag. Bit 1: the node was carved from its
    // document's blocks (see XmlDocument), which free its memory as a whole.
    u8 m_flag = 0;
    // Where the prefix of an element's or attribute's name ends: 0 for a name
    // without one, else the index of the colon plus one; 0xFFFF keeps the
    // index with the node's extras.
    u16 m_nameSplit = 0;
    u32 m_line = 0;
    XmlNode* m_parent = nullptr;
    XmlNode* m_firstChild = nullptr;
    // The first child's is the last child: the list needs no tail field.
    XmlNode* m_prevSibling = nullptr;
    XmlNode* m_nextSibling = nullptr;

private:
    friend class XmlDocument; // which marks the nodes it carves from its blocks

    void LinkBetween(XmlNode* child, XmlNode* previous, XmlNode* next);
    void Unlink(XmlNode* child);
    // The blocks of a carved node, or those a document parses into; else null.
    detail::NodeBlocks* TreeBlocks() const;
};

class ChildIterator
{
public:
    explicit ChildIterator(XmlNode* node) : m_node(node) {}
    XmlNode* operator*() const { return m_node; }
    ChildIterator& operator++()
    {
        m_node = m_node->NextSibling();
        return *this;
    }
    bool operator!=(ChildIterator const& other) const { return m_node != other.m_node; }
    bool operator==(ChildIterator const& other) const { return m_node == other.m_node; }

private:
    XmlNode* m_node;
};

class ChildRange
{
public:
    explicit ChildRange(XmlNode* first) : m_first(first) {}
    ChildIterator begin() const { return ChildIterator(m_first); }
    ChildIterator end() const { return ChildIterator(nullptr); }

private:
    XmlNode* m_first;
};

namespace detail
{

// What an element or attribute rarely needs: a namespace URI, the split of
// a name whose prefix is longer than the node's 16 bits can tell, and an
// element's namespace bindings. Made on the default allocator when first
// needed, so parsed nodes carry one pointer for it.
struct XmlNodeExtras
{
    NodeText namespaceUri;
    usize nameSplit = 0;
    core::HashMap<String, String> namespaces;
};

// An element's attributes in order. Most elements have none or one, which
// takes the inline slot; a longer list lives in a block of the default
// allocator, or in storage its document carved and frees as a whole.
class AttributeList
{
public:
    AttributeList() = default;
    AttributeList(AttributeList const&) = delete;
    AttributeList& operator=(AttributeList const&) = delete;
    ~AttributeList() { Release(); }

    XmlAttribute** Data() noexcept { return m_data ? m_data : &m_inline; }
    XmlAttribute* const* Data() const noexcept { return m_data ? m_data : &m_inline; }
    usize Size() const noexcept { return m_size; }
    bool IsEmpty() const noexcept { return m_size == 0; }
    bool IsFull() const noexcept { return m_size == Capacity(); }
    usize Capacity() const noexcept { return m_capacity & ~kCarved; }
    XmlAttribute* operator[](usize index) const noexcept { return Data()[index]; }
    XmlAttribute* const* begin() const noexcept { return Data(); }
    XmlAttribute* const* end() const noexcept { return Data() + m_size; }

    // A list with room takes the entry inline; only growing is a call.
    void PushBack(XmlAttribute* attribute)
    {
        if (IsFull())
        {
            PushBackGrown(attribute);
            return;
        }
        Data()[m_size++] = attribute;
    }
    void RemoveAt(usize index);
    // Keeps the storage.
    void Clear() noexcept { m_size = 0; }
    bool OwnsBlock() const noexcept { return m_data && (m_capacity & kCarved) == 0; }
    // Moves the entries into `storage` of `capacity` slots, which the list
    // does not own; the caller keeps it alive as long as the list.
    void Adopt(XmlAttribute** storage, usize capacity);

private:
    static constexpr u32 kCarved = u32(1) << 31;
    void Release() noexcept;
    void PushBackGrown(XmlAttribute* attribute);

    // Null while the entries fit the inline slot.
    XmlAttribute** m_data = nullptr;
    u32 m_size = 0;
    u32 m_capacity = 1;
    XmlAttribute* m_inline = nullptr;
};

} // namespace detail

class XmlText final : public XmlNode
{
public:
    explicit XmlText(IAllocator& allocator);
    XmlText(IAllocator& allocator, StringView text);
    ~XmlText() override;

    void GetInnerText(String& out) const override;
    void GetOuterXml(String& out) const override;

    StringView Text() const { return m_text; }
    void SetText(StringView text);
    void AppendText(StringView text);
    void Clear();
    // Kept in the base's flag.
    bool IsWhitespace() const { return (m_flag & kBlankFlag) != 0; }
    void UpdateWhitespaceFlag();

private:
    friend class XmlDocument; // the parser decodes text straight into the node

    BasicNodeText<72> m_text;
};

class XmlCData final : public XmlNode
{
public:
    explicit XmlCData(IAllocator& allocator);
    XmlCData(IAllocator& allocator, StringView data);
    ~XmlCData() override;

    void GetInnerText(String& out) const override;
    void GetOuterXml(String& out) const override;

    StringView Data() const { return m_data; }
    void SetData(StringView data);
    void Clear();

private:
    friend class XmlDocument;

    BasicNodeText<72> m_data;
};

class XmlComment final : public XmlNode
{
public:
    explicit XmlComment(IAllocator& allocator);
    XmlComment(IAllocator& allocator, StringView text);
    ~XmlComment() override;

    void GetInnerText(String& out) const override;
    void GetOuterXml(String& out) const override;

    StringView Text() const { return m_text; }
    void SetText(StringView text);
    void Clear();

private:
    friend class XmlDocument;

    BasicNodeText<72> m_text;
};

class XmlDeclaration final : public XmlNode
{
public:
    explicit XmlDeclaration(IAllocator& allocator);
    XmlDeclaration(IAllocator& allocator, StringView version, StringView encoding, StringView standalone);
    ~XmlDeclaration() override;

    void GetInnerText(String& out) const override;
    void GetOuterXml(String& out) const override;

    StringView Version() const { return m_version; }
    StringView Encoding() const { return m_encoding; }
    StringView Standalone() const { return m_standalone; }
    void SetVersion(StringView version);
    void SetEncoding(StringView encoding);
    void SetStandalone(StringView standalone);

private:
    friend class XmlDocument;

    NodeText m_version;
    NodeText m_encoding;
    NodeText m_standalone;
};

class XmlProcessingInstruction final : public XmlNode
{
public:
    explicit XmlProcessingInstruction(IAllocator& allocator);
    XmlProcessingInstruction(IAllocator& allocator, StringView target, StringView data);
    ~XmlProcessingInstruction() override;

    void GetInnerText(String& out) const override;
    void GetOuterXml(String& out) const override;

    StringView Target() const { return m_target; }
    StringView Data() const { return m_data; }
    void SetTarget(StringView target);
    void SetData(StringView data);

private:
    friend class XmlDocument;

    NodeText m_target;
    BasicNodeText<48> m_data;
};

class XmlAttribute final : public XmlNode
{
public:
    explicit XmlAttribute(IAllocator& allocator);
    XmlAttribute(IAllocator& allocator, StringView name, StringView value);
    XmlAttribute(IAllocator& allocator, StringView prefix, StringView localName, StringView namespaceUri,
                 StringView value);
    ~XmlAttribute() override;

    void GetInnerText(String& out) const override;
    void GetOuterXml(String& out) const override;

    StringView Name() const { return m_name; }
    StringView Prefix() const;
    StringView LocalName() const;
    StringView NamespaceUri() const { return m_extras ? m_extras->namespaceUri.View() : StringView(); }
    StringView Value() const { return m_value; }
    XmlElement* OwnerElement() const { return m_ownerElement; }

    void SetName(StringView qualifiedName);
    void SetQualifiedName(StringView prefix, StringView localName, StringView namespaceUri);
    void SetValue(StringView value);
    void SetOwnerElement(XmlElement* element) { m_ownerElement = element; }

    bool IsNamespaceDeclaration() const;
    StringView DeclaredPrefix() const;
    StringView DeclaredNamespaceUri() const;

private:
    friend class XmlDocument; // the parser fills parsed attributes in place
    friend class XmlElement;

    NodeText m_name;
    BasicNodeText<40> m_value;
    XmlElement* m_ownerElement = nullptr;
    detail::XmlNodeExtras* m_extras = nullptr;
};

class XmlElement final : public XmlNode
{
public:
    explicit XmlElement(IAllocator& allocator);
    XmlElement(IAllocator& allocator, StringView tagName);
    XmlElement(IAllocator& allocator, StringView prefix, StringView localName, StringView namespaceUri);
    ~XmlElement() override;

    void GetInnerText(String& out) const override;
    void GetOuterXml(String& out) const override;

    void SetTagName(StringView qualifiedName);
    void SetQualifiedName(StringView prefix, StringView localName, StringView namespaceUri);
    StringView TagName() const { return m_tagName; }
    StringView Prefix() const;
    StringView LocalName() const;
    StringView NamespaceUri() const { return m_extras ? m_extras->namespaceUri.View() : StringView(); }
    usize AttributeCount() const { return m_attributes.Size(); }
    // Kept as children are linked and unlinked, so that a reader can bound a
    // count without walking the children.
    usize ChildElementCount() const { return m_childElements; }
    core::Span<XmlAttribute* const> Attributes() const
    {
        return core::Span<XmlAttribute* const>(m_attributes.Data(), m_attributes.Size());
    }

    bool HasAttribute(StringView name) const;
    StringView GetAttribute(StringView name) const;
    XmlAttribute* GetAttributeNode(StringView name) const;
    void SetAttribute(StringView name, StringView value);
    void RemoveAttribute(StringView name);

    bool HasAttributeNS(StringView namespaceUri, StringView localName) const;
    StringView GetAttributeNS(StringView namespaceUri, StringView localName) const;
    XmlAttribute* GetAttributeNodeNS(StringView namespaceUri, StringView localName) const;
    void SetAttributeNS(StringView namespaceUri, StringView qualifiedName, StringView value);
    void RemoveAttributeNS(StringView namespaceUri, StringView localName);

    void SetAttributeNode(XmlAttribute* attribute);
    void RemoveAttributeNode(XmlAttribute* attribute);
    void ClearAttributes();

    void DeclareNamespace(StringView prefix, StringView namespaceUri);
    StringView ResolveNamespacePrefix(StringView prefix) const;
    StringView ResolveNamespaceUri(StringView namespaceUri) const;

    XmlElement* FirstChildElement() const;
    XmlElement* LastChildElement() const;
    XmlElement* NextSiblingElement() const;
    XmlElement* PrevSiblingElement() const;
    static XmlElement* NextElement(XmlNode* from, bool forward);
    XmlElement* GetFirstChildElement(StringView name) const;
    void GetChildElements(StringView name, core::Array<XmlElement*>& out) const;
    void GetDescendantElements(StringView name, core::Array<XmlElement*>& out) const;

    void GetTextContent(String& out) const;
    void SetTextContent(StringView text);

private:
    friend class XmlDocument; // the parser appends attributes it already checked
    friend class XmlNode;     // which frees attributes after their element

    void AppendAttribute(XmlAttribute* attribute);
    void RemoveAttributeAt(usize index);

    // 31 bytes inline hold nearly every tag name and leave room for the count.
    BasicNodeText<32> m_tagName;
    usize m_childElements = 0;
    detail::AttributeList m_attributes;
    // Made by the first namespace binding or URI: most elements have none.
    detail::XmlNodeExtras* m_extras = nullptr;
};

// Appends `value` escaped for a double-quoted attribute; tabs and line breaks
// become character references so that a reader keeps them.
void EscapeAttributeValue(StringView value, String& out);

} // namespace foundation::xml
