// libFuzzer target of the cooked script class record: the input is read as
// the record's binary form and, when it parses as XML, as its XML form.
// Beyond "no crash, no sanitizer report", a record that read writes bytes
// that read back to the same record, in either form.

#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Script/Resource/ScriptClassSource.h"
#include "Foundation/Xml/Document.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

using namespace foundation;
using script::ScriptClassSource;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

std::vector<std::byte> BinaryOf(ScriptClassSource& record)
{
    core::MemoryStream stream(core::DefaultAllocator());
    core::BinarySerializer serializer(stream, core::SerializeMode::Write);
    record.Serialize(serializer);
    Require(serializer.IsPayloadOk());
    core::Span<std::byte const> bytes = stream.Bytes();
    return std::vector<std::byte>(bytes.begin(), bytes.end());
}

bool ReadBinary(void const* data, std::size_t size, ScriptClassSource& record)
{
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(data, size);
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::BinarySerializer serializer(stream, core::SerializeMode::Read);
    record.Serialize(serializer);
    return serializer.IsPayloadOk();
}

bool ReadXml(core::StringView text, ScriptClassSource& record)
{
    xml::XmlDocument document(core::DefaultAllocator());
    if (document.Parse(text) != xml::XmlResult::Ok)
        return false;
    xml::XmlSerializer serializer(document);
    record.Serialize(serializer);
    return serializer.IsPayloadOk();
}

void CheckBinary(std::uint8_t const* data, std::size_t size)
{
    ScriptClassSource record;
    if (!ReadBinary(data, size, record))
        return;
    std::vector<std::byte> const first = BinaryOf(record);
    ScriptClassSource again;
    Require(ReadBinary(first.data(), first.size(), again));
    Require(BinaryOf(again) == first);
}

void CheckXml(std::uint8_t const* data, std::size_t size)
{
    ScriptClassSource record;
    if (!ReadXml(core::StringView(reinterpret_cast<char8_t const*>(data), size), record))
        return;
    xml::XmlSerializer writer(core::DefaultAllocator());
    record.Serialize(writer);
    core::String text;
    writer.GetOutput(text);
    ScriptClassSource again;
    Require(ReadXml(text.View(), again));
    Require(BinaryOf(again) == BinaryOf(record));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    CheckBinary(data, size);
    CheckXml(data, size);
    return 0;
}
