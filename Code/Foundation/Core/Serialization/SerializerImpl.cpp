/*
 * Supplies the defaults a serializer form may leave alone and keeps the stack of version scopes.
 * The versions of all open scopes lie in one sequence, and a scope is no more than the index where
 * its versions start. Closing a scope therefore cuts the sequence back to that index, which is why
 * pushes and pops must pair up in nested order.
 */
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
    // With this default the array helpers never stop early and read as many elements as the count
    // says.
    return true;
}

bool ISerializer::BulkScalarArrays() const
{
    // False makes the array helpers pass one Scalar per element instead of one Blob for the whole
    // array.
    return false;
}

// Serializer -------------------------------------------------------------------

u32 Serializer::Version() const
{
    if (m_scopeCount == 0)
        return 0;
    usize const start = ScopeStartAt(m_scopeCount - 1);
    // The first version of a scope is that of the payload's own type, as BeginVersionedPayload
    // puts it ahead of the bases. A scope opened with no versions starts at m_versionCount, and
    // the test then gives 0 instead of reading past the end.
    return start < m_versionCount ? VersionAt(start).version : 0;
}

u32 Serializer::Version(u64 typeId) const
{
    if (m_scopeCount == 0)
        return 0;
    // Outer scopes belong to the payloads around this one.
    for (usize index = ScopeStartAt(m_scopeCount - 1); index < m_versionCount; ++index)
    {
        if (VersionAt(index).type == typeId)
            return VersionAt(index).version;
    }
    return 0;
}

void Serializer::PushVersionScope(SerializedDataVersion const* versions, usize count)
{
    // Most payloads nest a level or two with a version or two each: all
    // inline, on a path that saves no registers; the overflow is out of line.
    if (m_scopeCount < kInline && count <= kInline && m_versionCount + count <= kInline) [[likely]]
    {
        m_inlineStarts[m_scopeCount++] = m_versionCount;
        for (usize index = 0; index < count; ++index)
            m_inlineVersions[m_versionCount++] = versions[index];
        return;
    }
    auto const overflow = [ this, versions, count ]() __attribute__((noinline))
    {
        // Scopes and versions overflow separately. With one scope of three versions open, a push
        // of two stores the start 3 inline, the first version in the last inline slot and the
        // second in m_versions[0].
        if (m_scopeCount < kInline)
            m_inlineStarts[m_scopeCount] = m_versionCount;
        else
            m_scopeStarts.PushBack(m_versionCount);
        ++m_scopeCount;
        for (usize index = 0; index < count; ++index)
        {
            if (m_versionCount < kInline)
                m_inlineVersions[m_versionCount] = versions[index];
            else
                m_versions.PushBack(versions[index]);
            ++m_versionCount;
        }
    };
    overflow();
}

void Serializer::PopVersionScope()
{
    // A pop with no scope open is ignored, which keeps the count from wrapping below zero.
    if (m_scopeCount == 0)
        return;
    if (m_scopeCount <= kInline && m_versions.IsEmpty()) [[likely]]
    {
        // An inline scope over no overflowing versions: nothing to trim.
        m_versionCount = static_cast<u32>(m_inlineStarts[--m_scopeCount]);
        return;
    }
    auto const trim = [this]() __attribute__((noinline))
    {
        // Read before the count drops and the array shrinks, since the start may be the very entry
        // that PopBack removes.
        usize const start = ScopeStartAt(m_scopeCount - 1);
        --m_scopeCount;
        // The count is now the index of the scope just closed, so kInline or more means that its
        // start was in the array.
        if (m_scopeCount >= kInline)
            m_scopeStarts.PopBack();
        m_versionCount = static_cast<u32>(start);
        // Only versions from index kInline on are in the array: a start of 6 keeps two of them
        // (indices 4 and 5), a start of 3 keeps none.
        usize const kept = start > kInline ? start - kInline : 0;
        if (m_versions.Size() > kept)
            m_versions.Resize(kept);
    };
    trim();
}

void Serializer::GuidValue(Guid& value)
{
    if (IsWriting())
    {
        char8_t digits[37];
        value.ToChars(digits);
        // The view covers the 36 characters of the text form and leaves out the last place of the
        // buffer.
        BasicString<char8_t> text(BasicStringView<char8_t>(digits, 36));
        Text(text);
        return;
    }
    BasicString<char8_t> text;
    Text(text);
    // Parsed into a local, so that a failed parse cannot touch the caller's value.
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
