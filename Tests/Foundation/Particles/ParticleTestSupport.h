#pragma once
// Stores and reads module settings through either serializer form.
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"

#include <gtest/gtest.h>
#include <string>

namespace foundation::particles::testing
{

enum class Form
{
    Binary,
    Xml,
};

inline core::SerializerFactory FactoryOf(Form form)
{
    return form == Form::Binary ? core::BinarySerializerFactory() : xml::XmlSerializerFactory();
}

template <class Body>
std::string StoreWith(Form form, Body&& body)
{
    core::MemoryStream stream(core::DefaultAllocator());
    core::UniquePtr<core::SerializerContext> context = FactoryOf(form)(stream, core::SerializeMode::Write);
    if (!context || !context->serializer)
    {
        ADD_FAILURE() << "no serializer";
        return {};
    }
    body(*context->serializer);
    EXPECT_TRUE(context->serializer->IsPayloadOk());
    context->Flush(stream);
    core::Span<std::byte const> const bytes = stream.Bytes();
    return std::string(reinterpret_cast<char const*>(bytes.Data()), bytes.Size());
}

template <class Body>
core::ErrorCode LoadWith(Form form, std::string const& bytes, Body&& body)
{
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(bytes.data(), bytes.size());
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::UniquePtr<core::SerializerContext> context = FactoryOf(form)(stream, core::SerializeMode::Read);
    if (!context || !context->serializer)
        return core::ErrorCode::Unknown;
    body(*context->serializer);
    return static_cast<core::Serializer*>(context->serializer)->GetStatus();
}

} // namespace foundation::particles::testing
