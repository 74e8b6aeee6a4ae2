/*
 * Writing calls append markup to one target string, either the writer's own or one the caller
 * supplies and must keep alive. Elements recurse through their children, and a shared depth
 * counter sets the indentation. Successive calls build up one text until Clear.
 */
#pragma once
// Prints a node tree as XML text, indented for reading or in one line.

#include "Foundation/Xml/Nodes.h"

namespace foundation::xml
{

class XmlDocument;

struct XmlWriteSettings
{
    bool indent = true;
    StringView indentText = StringView(u8"\t", 1);
    StringView newLine = StringView(u8"\n", 1);
    // Honoured by WriteDocument only; WriteNode and WriteDeclaration still print a declaration.
    bool omitDeclaration = false;
    // No line breaks and no indentation at all; every child printed inline.
    bool compact = false;

    static XmlWriteSettings Default() { return XmlWriteSettings(); }
};

class XmlWriter
{
public:
    XmlWriter();
    explicit XmlWriter(String& output);
    explicit XmlWriter(XmlWriteSettings settings);
    XmlWriter(String& output, XmlWriteSettings settings);
    XmlWriter(XmlWriter const&) = delete;
    XmlWriter& operator=(XmlWriter const&) = delete;

    XmlWriteSettings Settings() const { return m_settings; }
    void SetSettings(XmlWriteSettings settings) { m_settings = settings; }

    // Empties the target even when it is the caller's string.
    void Clear();
    StringView Output() const { return *m_output; }
    // Appends, so what `out` already holds stays.
    void CopyTo(String& out) const;

    void WriteDocument(XmlDocument const& document);
    void WriteNode(XmlNode const& node);
    void WriteElement(XmlElement const& element);
    void WriteText(XmlText const& text);
    void WriteCData(XmlCData const& cdata);
    void WriteComment(XmlComment const& comment);
    void WriteDeclaration(XmlDeclaration const& declaration);
    void WriteProcessingInstruction(XmlProcessingInstruction const& pi);
    void WriteAttribute(XmlAttribute const& attribute);
    void WriteIndent();
    void WriteNewLine();

    static void EscapeText(StringView text, String& out);
    static void EscapeAttributeValue(StringView value, String& out);

private:
    String m_ownOutput;
    String* m_output;
    XmlWriteSettings m_settings;
    // Raised for an element's children and lowered after them: between calls it is 0, so
    // WriteIndent alone prints nothing.
    core::i32 m_depth = 0;
};

} // namespace foundation::xml
