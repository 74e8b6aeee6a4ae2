// libFuzzer target of the XML parser. Beyond "no crash, no sanitizer
// report", it checks what the writer promises: whatever the parser accepts
// prints as text the parser accepts again, and the compact form is stable.

#include "Foundation/Xml/Xml.h"

#include <cstddef>
#include <cstdint>

namespace
{

using namespace foundation;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool Same(xml::String const& a, xml::String const& b)
{
    return a.View() == b.View();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // The first byte picks the parse settings, the rest is the document, so
    // that every flag combination meets every input.
    xml::XmlParseSettings settings = xml::XmlParseSettings::Default();
    if (size > 0)
    {
        settings.preserveWhitespace = (data[0] & 1) != 0;
        settings.ignoreComments = (data[0] & 2) != 0;
        settings.ignoreProcessingInstructions = (data[0] & 4) != 0;
        settings.skipLayoutWhitespace = (data[0] & 8) != 0;
        ++data;
        --size;
    }
    xml::StringView const text(reinterpret_cast<char8_t const*>(data), size);

    xml::XmlDocument document(core::DefaultAllocator());
    xml::XmlResult const result = document.Parse(text, settings);
    Require(document.ErrorLine() >= 1 && document.ErrorColumn() >= 1);
    Require(xml::Describe(result).Size() > 0);
    if (result != xml::XmlResult::Ok)
        return 0;

    xml::String indented;
    document.WriteTo(indented);
    xml::XmlDocument reread(core::DefaultAllocator());
    Require(reread.Parse(indented, settings) == xml::XmlResult::Ok);

    xml::XmlWriteSettings compact = xml::XmlWriteSettings::Default();
    compact.compact = true;
    xml::String once;
    document.WriteTo(once, compact);
    xml::XmlDocument compactRead(core::DefaultAllocator());
    Require(compactRead.Parse(once, settings) == xml::XmlResult::Ok);
    xml::String twice;
    compactRead.WriteTo(twice, compact);
    // Two things settle on the second print instead of the first. An empty
    // encoding is kept as read and not printed, and a declaration read
    // without one takes "utf-8". And with layout blanks skipped, a blank run
    // before a comment or instruction that makes no node is kept; printed, it
    // stands right before the next element, where the next read skips it.
    bool const emptyEncoding = document.Declaration() != nullptr && document.Declaration()->Encoding().IsEmpty();
    bool const skippedBeforeIgnored = settings.preserveWhitespace && settings.skipLayoutWhitespace &&
                                      (settings.ignoreComments || settings.ignoreProcessingInstructions);
    if (emptyEncoding || skippedBeforeIgnored)
    {
        xml::XmlDocument settled(core::DefaultAllocator());
        Require(settled.Parse(twice, settings) == xml::XmlResult::Ok);
        once = static_cast<xml::String&&>(twice);
        twice = xml::String();
        settled.WriteTo(twice, compact);
    }
    Require(Same(once, twice));
    return 0;
}
