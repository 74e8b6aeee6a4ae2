#include "Foundation/Core/Debug.h"
#include "Foundation/Xml/Document.h"
#include "Foundation/Xml/Writer.h"

namespace foundation::xml
{

namespace
{

template <class T, class... Args>
T* MakeNode(IAllocator& allocator, Args&&... args)
{
    T* node = allocator.New<T>(allocator, static_cast<Args&&>(args)...);
    FOUNDATION_ASSERT_MSG(node != nullptr, "XML node allocation failed");
    return node;
}

// Pre-order walk from the root, the root included, without recursion.
template <class Visit>
void ForEachElement(XmlElement* root, Visit&& visit)
{
    XmlNode* node = root;
    while (node)
    {
        if (node->NodeType() == XmlNodeType::Element && visit(static_cast<XmlElement*>(node)))
            return;
        if (node->FirstChild())
        {
            node = node->FirstChild();
            continue;
        }
        while (node && node != root && !node->NextSibling())
            node = node->Parent();
        node = node && node != root ? node->NextSibling() : nullptr;
    }
}

} // namespace

XmlDocument::XmlDocument(IAllocator& allocator) : XmlNode(allocator, XmlNodeType::Document) {}

XmlDocument::~XmlDocument()
{
    ClearChildren();
}

void XmlDocument::AppendChild(XmlNode* child)
{
    bool const unattached = child->Parent() == nullptr;
    XmlNode::AppendChild(child);
    if (!unattached)
        return;
    if (child->NodeType() == XmlNodeType::Declaration)
        m_declaration = static_cast<XmlDeclaration*>(child);
    else if (child->NodeType() == XmlNodeType::Element && !m_rootElement)
        m_rootElement = static_cast<XmlElement*>(child);
}

void XmlDocument::ForgetChild(XmlNode const* child)
{
    if (!child || child == m_declaration)
        m_declaration = nullptr;
    if (!child || child == m_rootElement)
        m_rootElement = nullptr;
}

void XmlDocument::GetInnerText(String& out) const
{
    if (m_rootElement)
        m_rootElement->GetInnerText(out);
}

void XmlDocument::GetOuterXml(String& out) const
{
    WriteTo(out);
}

void XmlDocument::WriteTo(String& output) const
{
    WriteTo(output, XmlWriteSettings::Default());
}

void XmlDocument::WriteTo(String& output, XmlWriteSettings const& settings) const
{
    XmlWriter writer(output, settings);
    writer.WriteDocument(*this);
}

XmlElement* XmlDocument::CreateElement(StringView tagName)
{
    return MakeNode<XmlElement>(*m_allocator, tagName);
}

XmlElement* XmlDocument::CreateElement(StringView prefix, StringView localName, StringView namespaceUri)
{
    return MakeNode<XmlElement>(*m_allocator, prefix, localName, namespaceUri);
}

XmlAttribute* XmlDocument::CreateAttribute(StringView name)
{
    return MakeNode<XmlAttribute>(*m_allocator, name, StringView());
}

XmlAttribute* XmlDocument::CreateAttribute(StringView prefix, StringView localName, StringView namespaceUri)
{
    return MakeNode<XmlAttribute>(*m_allocator, prefix, localName, namespaceUri, StringView());
}

XmlText* XmlDocument::CreateTextNode(StringView text)
{
    return MakeNode<XmlText>(*m_allocator, text);
}

XmlCData* XmlDocument::CreateCDataSection(StringView data)
{
    return MakeNode<XmlCData>(*m_allocator, data);
}

XmlComment* XmlDocument::CreateComment(StringView text)
{
    return MakeNode<XmlComment>(*m_allocator, text);
}

XmlProcessingInstruction* XmlDocument::CreateProcessingInstruction(StringView target, StringView data)
{
    return MakeNode<XmlProcessingInstruction>(*m_allocator, target, data);
}

void XmlDocument::GetElementsByTagName(StringView name, core::Array<XmlElement*>& out) const
{
    if (!m_rootElement)
        return;
    if (name.IsEmpty() || m_rootElement->TagName() == name)
        out.PushBack(m_rootElement);
    m_rootElement->GetDescendantElements(name, out);
}

void XmlDocument::GetElementsByTagNameNS(StringView namespaceUri, StringView localName,
                                         core::Array<XmlElement*>& out) const
{
    ForEachElement(m_rootElement,
                   [&](XmlElement* element)
                   {
                       if ((namespaceUri.IsEmpty() || element->NamespaceUri() == namespaceUri) &&
                           (localName.IsEmpty() || element->LocalName() == localName))
                           out.PushBack(element);
                       return false;
                   });
}

XmlElement* XmlDocument::GetElementById(StringView id) const
{
    XmlElement* found = nullptr;
    ForEachElement(m_rootElement,
                   [&](XmlElement* element)
                   {
                       if (element->GetAttribute(StringView(u8"id", 2)) == id)
                           found = element;
                       return found != nullptr;
                   });
    return found;
}

} // namespace foundation::xml
