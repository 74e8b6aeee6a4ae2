#include "Foundation/Xml/Document.h"
#include "Foundation/Xml/Writer.h"

#include <cstring>

namespace foundation::xml
{

namespace
{

// Copies `text` into `out`, replacing the bytes that `replacement` maps to
// a non-empty text. File-local, so that the writer's calls are inlined:
// members of a shared library are interposable and stay out-of-line calls.
template <class Replacement>
void EscapeInto(StringView text, String& out, Replacement replacement)
{
    char8_t const* data = text.Data();
    usize const size = text.Size();
    usize runStart = 0;
    for (usize i = 0; i < size; ++i)
    {
        StringView const replaced = replacement(data[i]);
        if (replaced.IsEmpty())
            continue;
        out.Append(data + runStart, i - runStart);
        out.Append(replaced);
        runStart = i + 1;
    }
    out.Append(data + runStart, size - runStart);
}

StringView TextReplacement(char8_t byte)
{
    switch (byte)
    {
    case u8'&':
        return StringView(u8"&amp;", 5);
    case u8'<':
        return StringView(u8"&lt;", 4);
    case u8'>':
        return StringView(u8"&gt;", 4);
    default:
        return StringView();
    }
}

StringView AttributeReplacement(char8_t byte)
{
    switch (byte)
    {
    case u8'\t':
        return StringView(u8"&#x9;", 5);
    case u8'\n':
        return StringView(u8"&#xA;", 5);
    case u8'\r':
        return StringView(u8"&#xD;", 5);
    case u8'"':
        return StringView(u8"&quot;", 6);
    case u8'&':
        return StringView(u8"&amp;", 5);
    case u8'\'':
        return StringView(u8"&apos;", 6);
    case u8'<':
        return StringView(u8"&lt;", 4);
    case u8'>':
        return StringView(u8"&gt;", 4);
    default:
        return StringView();
    }
}

void EscapeTextInto(StringView text, String& out)
{
    EscapeInto(text, out, TextReplacement);
}

void EscapeAttributeInto(StringView value, String& out)
{
    EscapeInto(value, out, AttributeReplacement);
}

} // namespace

// Declared with the nodes, whose outer form uses it too.
void EscapeAttributeValue(StringView value, String& out)
{
    EscapeAttributeInto(value, out);
}

XmlWriter::XmlWriter() : m_output(&m_ownOutput) {}

XmlWriter::XmlWriter(String& output) : m_output(&output) {}

XmlWriter::XmlWriter(XmlWriteSettings settings) : m_output(&m_ownOutput), m_settings(settings) {}

XmlWriter::XmlWriter(String& output, XmlWriteSettings settings) : m_output(&output), m_settings(settings) {}

void XmlWriter::Clear()
{
    m_output->Clear();
    m_depth = 0;
}

void XmlWriter::CopyTo(String& out) const
{
    out.Append(*m_output);
}

void XmlWriter::WriteIndent()
{
    if (!m_settings.indent || m_settings.compact || m_depth <= 0)
        return;
    StringView const unit = m_settings.indentText;
    // Deep levels would otherwise cost one append per level: copies of the
    // unit are gathered into a block and appended a block at a time.
    char8_t block[128];
    usize const perBlock = unit.IsEmpty() ? 0 : sizeof(block) / unit.Size();
    if (perBlock == 0)
    {
        for (core::i32 level = 0; level < m_depth; ++level)
            m_output->Append(unit);
        return;
    }
    usize remaining = static_cast<usize>(m_depth);
    usize const copies = remaining < perBlock ? remaining : perBlock;
    for (usize i = 0; i < copies; ++i)
        std::memcpy(block + i * unit.Size(), unit.Data(), unit.Size());
    while (remaining > 0)
    {
        usize const count = remaining < copies ? remaining : copies;
        m_output->Append(block, count * unit.Size());
        remaining -= count;
    }
}

void XmlWriter::WriteNewLine()
{
    if (!m_settings.compact)
        m_output->Append(m_settings.newLine);
}

void XmlWriter::EscapeText(StringView text, String& out)
{
    EscapeTextInto(text, out);
}

void XmlWriter::EscapeAttributeValue(StringView value, String& out)
{
    EscapeAttributeInto(value, out);
}

// "]]>" cannot stand inside a CDATA section: the section is closed after
// "]]" and a new one opened for the '>', which reads back as the same text.
void XmlWriter::AppendCDataSection(StringView data)
{
    m_output->Append(StringView(u8"<![CDATA[", 9));
    char8_t const* bytes = data.Data();
    usize const size = data.Size();
    usize runStart = 0;
    for (usize i = 0; i + 2 < size; ++i)
    {
        if (bytes[i] == u8']' && bytes[i + 1] == u8']' && bytes[i + 2] == u8'>')
        {
            m_output->Append(bytes + runStart, i + 2 - runStart);
            m_output->Append(StringView(u8"]]><![CDATA[", 12));
            runStart = i + 2;
        }
    }
    m_output->Append(bytes + runStart, size - runStart);
    m_output->Append(StringView(u8"]]>", 3));
}

// A comment may hold neither "--" nor end in '-': a blank goes between such
// dashes and after a final one, so the output stays well-formed.
void XmlWriter::AppendCommentText(StringView text)
{
    char8_t const* bytes = text.Data();
    usize const size = text.Size();
    usize runStart = 0;
    for (usize i = 1; i < size; ++i)
    {
        if (bytes[i] == u8'-' && bytes[i - 1] == u8'-')
        {
            m_output->Append(bytes + runStart, i - runStart);
            m_output->PushBack(u8' ');
            runStart = i;
        }
    }
    m_output->Append(bytes + runStart, size - runStart);
    if (size > 0 && bytes[size - 1] == u8'-')
        m_output->PushBack(u8' ');
}

void XmlWriter::WriteDocument(XmlDocument const& document)
{
    if (!m_settings.omitDeclaration && document.Declaration())
    {
        WriteDeclaration(*document.Declaration());
        WriteNewLine();
    }
    for (XmlNode* child : ChildRange(document.FirstChild()))
        if (child->NodeType() != XmlNodeType::Declaration)
            WriteNode(*child);
}

void XmlWriter::WriteNode(XmlNode const& node)
{
    switch (node.NodeType())
    {
    case XmlNodeType::Element:
        WriteElement(static_cast<XmlElement const&>(node));
        break;
    case XmlNodeType::Text:
        WriteText(static_cast<XmlText const&>(node));
        break;
    case XmlNodeType::CData:
        WriteCData(static_cast<XmlCData const&>(node));
        break;
    case XmlNodeType::Comment:
        WriteComment(static_cast<XmlComment const&>(node));
        break;
    case XmlNodeType::Declaration:
        WriteDeclaration(static_cast<XmlDeclaration const&>(node));
        break;
    case XmlNodeType::ProcessingInstruction:
        WriteProcessingInstruction(static_cast<XmlProcessingInstruction const&>(node));
        break;
    case XmlNodeType::Document:
    case XmlNodeType::Attribute:
        break;
    }
}

void XmlWriter::WriteElement(XmlElement const& element)
{
    WriteIndent();
    m_output->PushBack(u8'<');
    m_output->Append(element.TagName());
    for (XmlAttribute* attribute : element.Attributes())
    {
        m_output->PushBack(u8' ');
        WriteAttribute(*attribute);
    }
    XmlNode const* first = element.FirstChild();
    if (!first)
    {
        m_output->Append(StringView(u8"/>", 2));
        return;
    }
    m_output->PushBack(u8'>');
    bool const isInline = first == element.LastChild() &&
                          (first->NodeType() == XmlNodeType::Text || first->NodeType() == XmlNodeType::CData);
    bool const flow = isInline || m_settings.compact;
    if (!flow)
        WriteNewLine();

    ++m_depth;
    for (XmlNode* child : ChildRange(element.FirstChild()))
    {
        if (flow)
        {
            if (child->NodeType() == XmlNodeType::Text)
                EscapeTextInto(static_cast<XmlText const*>(child)->Text(), *m_output);
            else if (child->NodeType() == XmlNodeType::CData)
                AppendCDataSection(static_cast<XmlCData const*>(child)->Data());
            else
                WriteNode(*child);
        }
        else
        {
            WriteNode(*child);
            WriteNewLine();
        }
    }
    --m_depth;

    if (!flow)
        WriteIndent(); // lines the end tag up with the start tag
    m_output->Append(StringView(u8"</", 2));
    m_output->Append(element.TagName());
    m_output->PushBack(u8'>');
}

void XmlWriter::WriteText(XmlText const& text)
{
    WriteIndent();
    EscapeTextInto(text.Text(), *m_output);
}

void XmlWriter::WriteCData(XmlCData const& cdata)
{
    WriteIndent();
    AppendCDataSection(cdata.Data());
}

void XmlWriter::WriteComment(XmlComment const& comment)
{
    WriteIndent();
    m_output->Append(StringView(u8"<!--", 4));
    AppendCommentText(comment.Text());
    m_output->Append(StringView(u8"-->", 3));
}

void XmlWriter::WriteProcessingInstruction(XmlProcessingInstruction const& pi)
{
    WriteIndent();
    m_output->Append(StringView(u8"<?", 2));
    m_output->Append(pi.Target());
    if (!pi.Data().IsEmpty())
    {
        m_output->PushBack(u8' ');
        m_output->Append(pi.Data());
    }
    m_output->Append(StringView(u8"?>", 2));
}

// The values are escaped like attribute values: a parsed declaration may
// hold a quote or '<' (the parser decodes references there), and writing it
// raw would give a declaration that no reader accepts.
void XmlWriter::WriteDeclaration(XmlDeclaration const& declaration)
{
    m_output->Append(StringView(u8"<?xml version=\"", 15));
    EscapeAttributeInto(declaration.Version(), *m_output);
    m_output->PushBack(u8'"');
    if (!declaration.Encoding().IsEmpty())
    {
        m_output->Append(StringView(u8" encoding=\"", 11));
        EscapeAttributeInto(declaration.Encoding(), *m_output);
        m_output->PushBack(u8'"');
    }
    if (!declaration.Standalone().IsEmpty())
    {
        m_output->Append(StringView(u8" standalone=\"", 13));
        EscapeAttributeInto(declaration.Standalone(), *m_output);
        m_output->PushBack(u8'"');
    }
    m_output->Append(StringView(u8"?>", 2));
}

void XmlWriter::WriteAttribute(XmlAttribute const& attribute)
{
    m_output->Append(attribute.Name());
    m_output->Append(StringView(u8"=\"", 2));
    EscapeAttributeInto(attribute.Value(), *m_output);
    m_output->PushBack(u8'"');
}

} // namespace foundation::xml
