#include "Foundation/Xml/Document.h"
#include "Foundation/Xml/Writer.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace foundation::xml
{

namespace
{

// Output is gathered in a block on the stack and appended to the string a
// block at a time: the many short pieces of markup then cost a copy into
// the block each, not a call into the string's growth and aliasing checks.
// Every public writing call owns one sink, so the string is complete
// whenever control is back with the caller.
class Sink
{
public:
    explicit Sink(String& out) : m_out(out) {}
    Sink(Sink const&) = delete;
    Sink& operator=(Sink const&) = delete;
    ~Sink() { Flush(); }

    void Put(char8_t const* data, usize size)
    {
        if (size > kCapacity - m_used)
        {
            Flush();
            if (size > kCapacity / 2)
            {
                m_out.Append(data, size); // long texts go straight through
                return;
            }
        }
        std::memcpy(m_block + m_used, data, size);
        m_used += size;
    }

    void Put(StringView text) { Put(text.Data(), text.Size()); }

    void Put(char8_t byte)
    {
        if (m_used == kCapacity)
            Flush();
        m_block[m_used++] = byte;
    }

    // A literal's length is known here, so its copy is a few moves.
    template <usize N>
    void PutLiteral(char8_t const (&text)[N])
    {
        Put(text, N - 1);
    }

    void PutRepeated(StringView unit, usize count)
    {
        if (unit.Size() != 1)
        {
            for (usize i = 0; i < count; ++i)
                Put(unit);
            return;
        }
        while (count > 0)
        {
            if (m_used == kCapacity)
                Flush();
            usize const room = kCapacity - m_used;
            usize const n = count < room ? count : room;
            std::memset(m_block + m_used, unit.Data()[0], n);
            m_used += n;
            count -= n;
        }
    }

    void Flush()
    {
        if (m_used == 0)
            return;
        m_out.Append(m_block, m_used);
        m_used = 0;
    }

private:
    static constexpr usize kCapacity = 4096;

    String& m_out;
    usize m_used = 0;
    char8_t m_block[kCapacity];
};

// Per byte: 0 when written as is, else the index of its replacement.
struct EscapeTable
{
    u8 index[256];
    StringView replacements[9];
    char8_t specials[8];
    usize specialCount;
};

constexpr EscapeTable MakeEscapeTable(bool attribute)
{
    EscapeTable table{};
    u8 next = 1;
    auto map = [&](char8_t byte, StringView replacement)
    {
        table.index[u8(byte)] = next;
        table.replacements[next] = replacement;
        table.specials[table.specialCount++] = byte;
        ++next;
    };
    map(u8'&', StringView(u8"&amp;", 5));
    map(u8'<', StringView(u8"&lt;", 4));
    map(u8'>', StringView(u8"&gt;", 4));
    if (attribute)
    {
        map(u8'\t', StringView(u8"&#x9;", 5));
        map(u8'\n', StringView(u8"&#xA;", 5));
        map(u8'\r', StringView(u8"&#xD;", 5));
        map(u8'"', StringView(u8"&quot;", 6));
        map(u8'\'', StringView(u8"&apos;", 6));
    }
    return table;
}

constexpr EscapeTable kTextEscapes = MakeEscapeTable(false);
constexpr EscapeTable kAttributeEscapes = MakeEscapeTable(true);

// The index of the first byte from `i` on that needs escaping, or `size`.
inline usize SkipPlain(char8_t const* data, usize size, usize i, EscapeTable const& table)
{
#if defined(__SSE2__)
    // Sixteen bytes a step against each special byte; most text has none.
    for (; size - i >= 16; i += 16)
    {
        __m128i const bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(data + i));
        __m128i hits = _mm_setzero_si128();
        for (usize k = 0; k < table.specialCount; ++k)
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(char(table.specials[k]))));
        if (int const mask = _mm_movemask_epi8(hits); mask != 0)
            return i + usize(__builtin_ctz(unsigned(mask)));
    }
#endif
    while (i < size && table.index[u8(data[i])] == 0)
        ++i;
    return i;
}

// Runs of bytes that need no escaping are found first and copied whole.
void PutEscaped(Sink& sink, StringView text, EscapeTable const& table)
{
    char8_t const* data = text.Data();
    usize const size = text.Size();
    usize i = 0;
    while (i < size)
    {
        usize const runStart = i;
        i = SkipPlain(data, size, i, table);
        sink.Put(data + runStart, i - runStart);
        if (i == size)
            break;
        sink.Put(table.replacements[table.index[u8(data[i])]]);
        ++i;
    }
}

// "]]>" cannot stand inside a CDATA section: the section is closed after
// "]]" and a new one opened for the '>', which reads back as the same text.
void PutCDataSection(Sink& sink, StringView data)
{
    sink.PutLiteral(u8"<![CDATA[");
    char8_t const* bytes = data.Data();
    usize const size = data.Size();
    usize runStart = 0;
    for (usize i = 0; i + 2 < size; ++i)
    {
        if (bytes[i] == u8']' && bytes[i + 1] == u8']' && bytes[i + 2] == u8'>')
        {
            sink.Put(bytes + runStart, i + 2 - runStart);
            sink.PutLiteral(u8"]]><![CDATA[");
            runStart = i + 2;
        }
    }
    sink.Put(bytes + runStart, size - runStart);
    sink.PutLiteral(u8"]]>");
}

// Writes text with a blank between every `first` directly followed by `second`,
// so that the pair cannot end the construct it sits in.
void PutWithBlankBetween(Sink& sink, StringView text, char8_t first, char8_t second)
{
    char8_t const* bytes = text.Data();
    usize const size = text.Size();
    usize runStart = 0;
    for (usize i = 1; i < size; ++i)
    {
        if (bytes[i] == second && bytes[i - 1] == first)
        {
            sink.Put(bytes + runStart, i - runStart);
            sink.Put(u8' ');
            runStart = i;
        }
    }
    sink.Put(bytes + runStart, size - runStart);
}

// A comment may hold neither "--" nor end in '-': a blank goes between such
// dashes and after a final one, so the output stays well-formed.
void PutCommentText(Sink& sink, StringView text)
{
    PutWithBlankBetween(sink, text, u8'-', u8'-');
    if (text.Size() > 0 && text.Data()[text.Size() - 1] == u8'-')
        sink.Put(u8' ');
}

// Nor may instruction data hold "?>": a blank goes between the two.
void PutInstructionData(Sink& sink, StringView data)
{
    PutWithBlankBetween(sink, data, u8'?', u8'>');
}

// The writing steps over one sink; the writer's depth is updated in place.
class Printer
{
public:
    Printer(Sink& sink, XmlWriteSettings const& settings, core::i32& depth)
        : m_sink(sink), m_settings(settings), m_depth(depth)
    {
    }

    void Indent()
    {
        if (m_settings.indent && !m_settings.compact && m_depth > 0)
            m_sink.PutRepeated(m_settings.indentText, static_cast<usize>(m_depth));
    }

    void NewLine()
    {
        if (!m_settings.compact)
            m_sink.Put(m_settings.newLine);
    }

    void Document(XmlDocument const& document)
    {
        if (!m_settings.omitDeclaration && document.Declaration())
        {
            Declaration(*document.Declaration());
            NewLine();
        }
        for (XmlNode* child : ChildRange(document.FirstChild()))
            if (child->NodeType() != XmlNodeType::Declaration)
                Node(*child);
    }

    void Node(XmlNode const& node)
    {
        switch (node.NodeType())
        {
        case XmlNodeType::Element:
            Element(static_cast<XmlElement const&>(node));
            break;
        case XmlNodeType::Text:
            Text(static_cast<XmlText const&>(node));
            break;
        case XmlNodeType::CData:
            CData(static_cast<XmlCData const&>(node));
            break;
        case XmlNodeType::Comment:
            Comment(static_cast<XmlComment const&>(node));
            break;
        case XmlNodeType::Declaration:
            Declaration(static_cast<XmlDeclaration const&>(node));
            break;
        case XmlNodeType::ProcessingInstruction:
            ProcessingInstruction(static_cast<XmlProcessingInstruction const&>(node));
            break;
        case XmlNodeType::Document:
        case XmlNodeType::Attribute:
            break;
        }
    }

    void Element(XmlElement const& element)
    {
        Indent();
        m_sink.Put(u8'<');
        m_sink.Put(element.TagName());
        for (XmlAttribute* attribute : element.Attributes())
        {
            m_sink.Put(u8' ');
            Attribute(*attribute);
        }
        XmlNode const* first = element.FirstChild();
        if (!first)
        {
            m_sink.PutLiteral(u8"/>");
            return;
        }
        m_sink.Put(u8'>');
        bool const isInline = first == element.LastChild() &&
                              (first->NodeType() == XmlNodeType::Text || first->NodeType() == XmlNodeType::CData);
        bool const flow = isInline || m_settings.compact;
        if (!flow)
            NewLine();

        ++m_depth;
        for (XmlNode* child : ChildRange(element.FirstChild()))
        {
            if (flow)
            {
                if (child->NodeType() == XmlNodeType::Text)
                    PutEscaped(m_sink, static_cast<XmlText const*>(child)->Text(), kTextEscapes);
                else if (child->NodeType() == XmlNodeType::CData)
                    PutCDataSection(m_sink, static_cast<XmlCData const*>(child)->Data());
                else
                    Node(*child);
            }
            else
            {
                Node(*child);
                NewLine();
            }
        }
        --m_depth;

        if (!flow)
            Indent(); // lines the end tag up with the start tag
        m_sink.PutLiteral(u8"</");
        m_sink.Put(element.TagName());
        m_sink.Put(u8'>');
    }

    void Text(XmlText const& text)
    {
        Indent();
        PutEscaped(m_sink, text.Text(), kTextEscapes);
    }

    void CData(XmlCData const& cdata)
    {
        Indent();
        PutCDataSection(m_sink, cdata.Data());
    }

    void Comment(XmlComment const& comment)
    {
        Indent();
        m_sink.PutLiteral(u8"<!--");
        PutCommentText(m_sink, comment.Text());
        m_sink.PutLiteral(u8"-->");
    }

    void ProcessingInstruction(XmlProcessingInstruction const& pi)
    {
        Indent();
        m_sink.PutLiteral(u8"<?");
        m_sink.Put(pi.Target());
        if (!pi.Data().IsEmpty())
        {
            m_sink.Put(u8' ');
            PutInstructionData(m_sink, pi.Data());
        }
        m_sink.PutLiteral(u8"?>");
    }

    // The values are escaped like attribute values: a parsed declaration may
    // hold a quote or '<' (the parser decodes references there), and writing
    // it raw would give a declaration that no reader accepts.
    void Declaration(XmlDeclaration const& declaration)
    {
        m_sink.PutLiteral(u8"<?xml version=\"");
        PutEscaped(m_sink, declaration.Version(), kAttributeEscapes);
        m_sink.Put(u8'"');
        if (!declaration.Encoding().IsEmpty())
        {
            m_sink.PutLiteral(u8" encoding=\"");
            PutEscaped(m_sink, declaration.Encoding(), kAttributeEscapes);
            m_sink.Put(u8'"');
        }
        if (!declaration.Standalone().IsEmpty())
        {
            m_sink.PutLiteral(u8" standalone=\"");
            PutEscaped(m_sink, declaration.Standalone(), kAttributeEscapes);
            m_sink.Put(u8'"');
        }
        m_sink.PutLiteral(u8"?>");
    }

    void Attribute(XmlAttribute const& attribute)
    {
        m_sink.Put(attribute.Name());
        m_sink.PutLiteral(u8"=\"");
        PutEscaped(m_sink, attribute.Value(), kAttributeEscapes);
        m_sink.Put(u8'"');
    }

private:
    Sink& m_sink;
    XmlWriteSettings const& m_settings;
    core::i32& m_depth;
};

// Each public writing call prints through a sink of its own, flushed when
// the call returns.
template <class Step>
void Print(String& out, XmlWriteSettings const& settings, core::i32& depth, Step step)
{
    Sink sink(out);
    Printer printer(sink, settings, depth);
    step(printer);
}

} // namespace

// Declared with the nodes, whose outer form uses it too.
void EscapeAttributeValue(StringView value, String& out)
{
    Sink sink(out);
    PutEscaped(sink, value, kAttributeEscapes);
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
    Print(*m_output, m_settings, m_depth, [&](Printer& printer) { printer.Indent(); });
}

void XmlWriter::WriteNewLine()
{
    Print(*m_output, m_settings, m_depth, [&](Printer& printer) { printer.NewLine(); });
}

void XmlWriter::EscapeText(StringView text, String& out)
{
    Sink sink(out);
    PutEscaped(sink, text, kTextEscapes);
}

void XmlWriter::EscapeAttributeValue(StringView value, String& out)
{
    xml::EscapeAttributeValue(value, out);
}

void XmlWriter::WriteDocument(XmlDocument const& document)
{
    Print(*m_output, m_settings, m_depth, [&](Printer& printer) { printer.Document(document); });
}

void XmlWriter::WriteNode(XmlNode const& node)
{
    Print(*m_output, m_settings, m_depth, [&](Printer& printer) { printer.Node(node); });
}

void XmlWriter::WriteElement(XmlElement const& element)
{
    Print(*m_output, m_settings, m_depth, [&](Printer& printer) { printer.Element(element); });
}

void XmlWriter::WriteText(XmlText const& text)
{
    Print(*m_output, m_settings, m_depth, [&](Printer& printer) { printer.Text(text); });
}

void XmlWriter::WriteCData(XmlCData const& cdata)
{
    Print(*m_output, m_settings, m_depth, [&](Printer& printer) { printer.CData(cdata); });
}

void XmlWriter::WriteComment(XmlComment const& comment)
{
    Print(*m_output, m_settings, m_depth, [&](Printer& printer) { printer.Comment(comment); });
}

void XmlWriter::WriteProcessingInstruction(XmlProcessingInstruction const& pi)
{
    Print(*m_output, m_settings, m_depth, [&](Printer& printer) { printer.ProcessingInstruction(pi); });
}

void XmlWriter::WriteDeclaration(XmlDeclaration const& declaration)
{
    Print(*m_output, m_settings, m_depth, [&](Printer& printer) { printer.Declaration(declaration); });
}

void XmlWriter::WriteAttribute(XmlAttribute const& attribute)
{
    Print(*m_output, m_settings, m_depth, [&](Printer& printer) { printer.Attribute(attribute); });
}

} // namespace foundation::xml
