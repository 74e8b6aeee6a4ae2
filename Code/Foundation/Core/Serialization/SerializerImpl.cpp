#include "Foundation/Core/Serialization/Serializer.h"

namespace foundation::core
{

// ISerializer defaults ---------------------------------------------------------

bool ISerializer::HasKey(char const*) const
{
    return true;
}

void ISerializer::FailPayload(ErrorCode) {}

void ISerializer::BeginFramedRegion() {}

void ISerializer::EndFramedRegion() {}

bool ISerializer::RawRemainder(Array<u8>&)
{
    return false;
}

bool ISerializer::IsPayloadOk() const
{
    return true;
}

bool ISerializer::BulkScalarArrays() const
{
    return false;
}

// Serializer -------------------------------------------------------------------

u32 Serializer::Version() const
{
    if (m_scopeStarts.IsEmpty())
        return 0;
    usize const start = m_scopeStarts.Back();
    return start < m_versions.Size() ? m_versions[start].version : 0;
}

u32 Serializer::Version(u64 typeId) const
{
    if (m_scopeStarts.IsEmpty())
        return 0;
    // Outer scopes belong to the payloads around this one.
    for (usize index = m_scopeStarts.Back(); index < m_versions.Size(); ++index)
    {
        if (m_versions[index].type == typeId)
            return m_versions[index].version;
    }
    return 0;
}

void Serializer::PushVersionScope(SerializedDataVersion const* versions, usize count)
{
    m_scopeStarts.PushBack(m_versions.Size());
    for (usize index = 0; index < count; ++index)
        m_versions.PushBack(versions[index]);
}

void Serializer::PopVersionScope()
{
    if (m_scopeStarts.IsEmpty())
        return;
    usize const start = m_scopeStarts.Back();
    m_scopeStarts.PopBack();
    m_versions.Resize(start);
}

void Serializer::GuidValue(Guid& value)
{
    if (IsWriting())
    {
        char8_t digits[37];
        value.ToChars(digits);
        BasicString<char8_t> text(BasicStringView<char8_t>(digits, 36));
        Text(text);
        return;
    }
    BasicString<char8_t> text;
    Text(text);
    Guid parsed;
    if (Guid::TryParse(text, parsed))
        value = parsed;
}

void Serializer::DescribeFailure(BasicString<char8_t>&) const {}

bool Serializer::IsSelfDescribing() const
{
    return false;
}

// SerializerContext ------------------------------------------------------------

SerializerContext::~SerializerContext() = default;

void SerializerContext::Flush(IStream&) {}

} // namespace foundation::core
