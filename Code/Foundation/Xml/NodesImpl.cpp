#include "Foundation/Core/Debug.h"
#include "Foundation/Xml/Document.h"
#include "Foundation/Xml/Lexer.h"
#include "Foundation/Xml/Nodes.h"
#include "Foundation/Xml/Writer.h"

namespace foundation::xml
{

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

// ---------------------------------------------------------------- XmlQualifiedName

void XmlQualifiedName::Assign(StringView name)
{
    StringView prefix;
    StringView localName;
    XmlLexer::SplitQualifiedName(name, prefix, localName);
    // Refilled in place, so a short name stays in the inline storage.
    m_text.Clear();
    m_text.Append(name);
    m_prefixLength = prefix.Size();
    m_hasSeparator = prefix.Size() + localName.Size() < name.Size(); // a colon between them
}

void XmlQualifiedName::Join(StringView prefix, StringView localName)
{
    // Built aside: the parts may view this name.
    String joined;
    joined.Append(prefix);
    if (!prefix.IsEmpty())
        joined.PushBack(u8':');
    joined.Append(localName);
    m_text = static_cast<String&&>(joined);
    m_prefixLength = prefix.Size();
    m_hasSeparator = !prefix.IsEmpty();
}

void XmlQualifiedName::SetNamespaceUri(StringView namespaceUri)
{
    if (namespaceUri.IsEmpty())
    {
        m_namespaceUri.Reset();
        return;
    }
    String copy(namespaceUri); // the URI may view this name
    if (!m_namespaceUri)
        m_namespaceUri = core::MakeUnique<String>(core::DefaultAllocator());
    FOUNDATION_ASSERT_MSG(m_namespaceUri != nullptr, "Namespace URI allocation failed");
    if (m_namespaceUri)
        *m_namespaceUri = static_cast<String&&>(copy);
}

// ---------------------------------------------------------------- XmlNode

XmlNode::~XmlNode()
{
    ClearChildren();
}

void XmlNode::Destroy(XmlNode* node)
{
    if (!node)
        return;
    IAllocator* allocator = node->m_allocator;
    node->~XmlNode();
    allocator->Free(node);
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
        LinkBetween(child, m_lastChild, nullptr);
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
        LinkBetween(newChild, refChild->m_prevSibling, refChild);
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
    child->m_parent = this;
    child->m_prevSibling = previous;
    child->m_nextSibling = next;
    if (previous)
        previous->m_nextSibling = child;
    else
        m_firstChild = child;
    if (next)
        next->m_prevSibling = child;
    else
        m_lastChild = child;
}

void XmlNode::Unlink(XmlNode* child)
{
    if (child->m_prevSibling)
        child->m_prevSibling->m_nextSibling = child->m_nextSibling;
    else
        m_firstChild = child->m_nextSibling;
    if (child->m_nextSibling)
        child->m_nextSibling->m_prevSibling = child->m_prevSibling;
    else
        m_lastChild = child->m_prevSibling;
    child->m_parent = nullptr;
    child->m_prevSibling = nullptr;
    child->m_nextSibling = nullptr;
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
    XmlNode* child = m_firstChild;
    while (child)
    {
        XmlNode* next = child->m_nextSibling;
        child->m_parent = nullptr;
        child->m_prevSibling = nullptr;
        child->m_nextSibling = nullptr;
        Destroy(child);
        child = next;
    }
    m_firstChild = nullptr;
    m_lastChild = nullptr;
    if (m_type == XmlNodeType::Document)
        static_cast<XmlDocument*>(this)->ForgetChild(nullptr);
}

// ---------------------------------------------------------------- XmlText

XmlText::XmlText(IAllocator& allocator) : XmlNode(allocator, XmlNodeType::Text) {}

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
    m_text = String(text);
    UpdateWhitespaceFlag();
}

void XmlText::AppendText(StringView text)
{
    m_text.Append(text);
    UpdateWhitespaceFlag();
}

void XmlText::Clear()
{
    m_text.Clear();
    m_isWhitespace = true;
}

void XmlText::UpdateWhitespaceFlag()
{
    m_isWhitespace = IsBlankText(m_text);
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
    m_data = String(data);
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
    m_text = String(text);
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
    m_version = String(version);
}

void XmlDeclaration::SetEncoding(StringView encoding)
{
    m_encoding = String(encoding);
}

void XmlDeclaration::SetStandalone(StringView standalone)
{
    m_standalone = String(standalone);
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
    m_target = String(target);
}

void XmlProcessingInstruction::SetData(StringView data)
{
    m_data = String(data);
}

// ---------------------------------------------------------------- XmlAttribute

XmlAttribute::XmlAttribute(IAllocator& allocator) : XmlNode(allocator, XmlNodeType::Attribute) {}

XmlAttribute::XmlAttribute(IAllocator& allocator, StringView name, StringView value)
    : XmlNode(allocator, XmlNodeType::Attribute), m_value(value)
{
    m_name.Assign(name);
}

XmlAttribute::XmlAttribute(IAllocator& allocator, StringView prefix, StringView localName, StringView namespaceUri,
                           StringView value)
    : XmlNode(allocator, XmlNodeType::Attribute), m_value(value)
{
    m_name.Join(prefix, localName);
    m_name.SetNamespaceUri(namespaceUri);
}

XmlAttribute::~XmlAttribute() = default;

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
    String copy(qualifiedName); // the name may view this attribute's own texts
    m_name.Assign(copy);
}

void XmlAttribute::SetQualifiedName(StringView prefix, StringView localName, StringView namespaceUri)
{
    String newUri(namespaceUri); // it may view this attribute's own texts
    m_name.Join(prefix, localName);
    m_name.SetNamespaceUri(newUri);
}

void XmlAttribute::SetValue(StringView value)
{
    m_value = String(value);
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
    m_tagName.Assign(tagName);
}

XmlElement::XmlElement(IAllocator& allocator, StringView prefix, StringView localName, StringView namespaceUri)
    : XmlNode(allocator, XmlNodeType::Element)
{
    m_tagName.Join(prefix, localName);
    m_tagName.SetNamespaceUri(namespaceUri);
}

XmlElement::~XmlElement()
{
    ClearAttributes();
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
    String copy(qualifiedName); // the name may view this element's own texts
    m_tagName.Assign(copy);
}

void XmlElement::SetQualifiedName(StringView prefix, StringView localName, StringView namespaceUri)
{
    String newUri(namespaceUri); // it may view this element's own texts
    m_tagName.Join(prefix, localName);
    m_tagName.SetNamespaceUri(newUri);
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
    XmlAttribute* attribute = m_allocator->New<XmlAttribute>(*m_allocator, name, value);
    FOUNDATION_ASSERT_MSG(attribute != nullptr, "Attribute allocation failed");
    if (!attribute)
        return;
    attribute->SetOwnerElement(this);
    m_attributes.PushBack(attribute);
    if (attribute->IsNamespaceDeclaration())
        DeclareNamespace(attribute->DeclaredPrefix(), attribute->DeclaredNamespaceUri());
}

void XmlElement::RemoveAttributeAt(usize index)
{
    XmlAttribute* attribute = m_attributes[index];
    m_attributes.RemoveAt(index);
    Destroy(attribute);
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
    XmlAttribute* attribute = m_allocator->New<XmlAttribute>(*m_allocator, prefix, localName, namespaceUri, value);
    FOUNDATION_ASSERT_MSG(attribute != nullptr, "Attribute allocation failed");
    if (!attribute)
        return;
    attribute->SetOwnerElement(this);
    m_attributes.PushBack(attribute);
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
    m_attributes.PushBack(attribute);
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
            return;
        }
    }
}

void XmlElement::ClearAttributes()
{
    for (XmlAttribute* attribute : m_attributes)
        Destroy(attribute);
    m_attributes.Clear();
    m_namespaces.Reset();
}

void XmlElement::DeclareNamespace(StringView prefix, StringView namespaceUri)
{
    if (!m_namespaces)
        m_namespaces = core::MakeUnique<core::HashMap<String, String>>(core::DefaultAllocator());
    FOUNDATION_ASSERT_MSG(m_namespaces != nullptr, "Namespace table allocation failed");
    if (m_namespaces)
        m_namespaces->InsertOrAssign(String(prefix), String(namespaceUri));
}

StringView XmlElement::ResolveNamespacePrefix(StringView prefix) const
{
    for (XmlElement const* element = this; element;)
    {
        if (String const* uri = element->m_namespaces ? element->m_namespaces->Find(String(prefix)) : nullptr)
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
        if (element->m_namespaces)
            for (auto const& binding : *element->m_namespaces)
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
    XmlText* node = m_allocator->New<XmlText>(*m_allocator, StringView(copy));
    FOUNDATION_ASSERT_MSG(node != nullptr, "Text node allocation failed");
    if (node)
        AppendChild(node);
}

} // namespace foundation::xml
