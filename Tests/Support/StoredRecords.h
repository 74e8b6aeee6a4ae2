#pragma once
// Records written and read through either serializer form in memory, as
// versioned payloads ("dataVersions", then the record's keys) the way asset
// envelopes hold them, with the stored version chosen by the test so that
// older layouts can be stored and refused ones tried.
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Support/CookedAssets.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::testing
{

using RecordBody = std::function<void(core::ISerializer&)>;

inline core::SerializerFactory SerializerFactoryOf(Form form)
{
    return form == Form::Xml ? xml::XmlSerializerFactory() : core::BinarySerializerFactory();
}

// "dataVersions" naming `type` at `version`, then what `body` writes.
inline std::vector<core::u8> WriteVersioned(Form form, core::TypeInfo const& type, core::u32 version,
                                            RecordBody const& body)
{
    core::MemoryStream stream(core::DefaultAllocator());
    core::UniquePtr<core::SerializerContext> context = SerializerFactoryOf(form)(stream, core::SerializeMode::Write);
    core::ISerializer& serializer = *context->serializer;
    core::TypeInfo stored = type;
    stored.dataVersion = version;
    core::BeginVersionedPayload(serializer, stored);
    body(serializer);
    serializer.PopVersionScope();
    EXPECT_TRUE(serializer.IsPayloadOk());
    context->Flush(stream);
    core::Span<std::byte const> const bytes = stream.Bytes();
    auto const* data = reinterpret_cast<core::u8 const*>(bytes.Data());
    return std::vector<core::u8>(data, data + bytes.Size());
}

inline std::vector<core::u8> WriteRecord(Form form, core::ISerializable& record)
{
    return WriteVersioned(form, record.GetType(), record.GetType().dataVersion,
                          [&](core::ISerializer& serializer) { record.Serialize(serializer); });
}

// Reads into `record` as its own type reads payloads; the serializer's status.
inline core::ErrorCode ReadRecord(Form form, std::vector<core::u8> const& bytes, core::ISerializable& record)
{
    core::MemoryStream stream(core::DefaultAllocator());
    if (!bytes.empty())
        stream.Write(bytes.data(), bytes.size());
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::UniquePtr<core::SerializerContext> context = SerializerFactoryOf(form)(stream, core::SerializeMode::Read);
    auto& serializer = static_cast<core::Serializer&>(*context->serializer);
    core::BeginVersionedPayload(serializer, record.GetType());
    if (serializer.IsOk())
        record.Serialize(serializer);
    serializer.PopVersionScope();
    return serializer.GetStatus();
}

// `record` stored as of data version `version`, read back into `into`.
inline core::ErrorCode ReadAsVersion(Form form, core::ISerializable& record, core::u32 version,
                                     core::ISerializable& into)
{
    return ReadRecord(form,
                      WriteVersioned(form, record.GetType(), version,
                                     [&](core::ISerializer& serializer) { record.Serialize(serializer); }),
                      into);
}

inline std::string TextOf(std::vector<core::u8> const& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace foundation::testing
