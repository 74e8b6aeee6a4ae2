#pragma once
// A record written alone at the root of a fresh serializer, XML or binary,
// as bytes, and bytes read back through a serializer of the same form: what
// the component record tests of the features write and read.
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Support/StdText.h"

#include <functional>
#include <string>

namespace foundation::testing
{

using RecordFunction = std::function<void(core::ISerializer&)>;

inline std::string WriteRecordBytes(bool xmlForm, RecordFunction const& write)
{
    if (xmlForm)
    {
        xml::XmlSerializer writer(core::DefaultAllocator());
        write(writer);
        core::String text;
        writer.GetOutput(text);
        return Text(text.View());
    }
    core::MemoryStream memory(core::DefaultAllocator());
    {
        core::BinarySerializer writer(memory, core::SerializeMode::Write);
        write(writer);
    }
    return std::string(reinterpret_cast<char const*>(memory.Bytes().Data()), memory.Bytes().Size());
}

// The reading serializer's status after `read`; Internal for XML that does
// not parse.
inline core::ErrorCode ReadRecordBytes(bool xmlForm, std::string const& bytes, RecordFunction const& read)
{
    if (xmlForm)
    {
        xml::XmlDocument document(core::DefaultAllocator());
        if (document.Parse(View(bytes)) != xml::XmlResult::Ok)
            return core::ErrorCode::Internal;
        xml::XmlSerializer reader(document);
        read(reader);
        return reader.GetStatus();
    }
    scene::detail::ByteViewStream stream(bytes.data(), bytes.size());
    core::BinarySerializer reader(stream, core::SerializeMode::Read);
    read(reader);
    return reader.GetStatus();
}

} // namespace foundation::testing
