#pragma once
// A store of typed settings sections, at most one object per reflected type,
// saved together into one document in either serializer form and loaded
// back. Sections whose type this build does not know are kept as the form
// stored them, so that saving writes them back unchanged.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Debug.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::core
{
class IStream;
class SerializableRegistry;
class TypeRegistry;
} // namespace foundation::core

namespace foundation::settings
{

class Settings
{
public:
    struct UnknownSection
    {
        core::BasicString<char8_t> typeNamespace;
        core::BasicString<char8_t> typeName;
        // The section's content after its two names, in the form of the
        // document it was read from.
        core::Array<core::u8> payload;
    };

    explicit Settings(core::IAllocator& allocator);
    ~Settings();

    Settings(Settings const&) = delete;
    Settings& operator=(Settings const&) = delete;

    // Made on the store's allocator when there is none yet.
    template <typename T>
    T& Section()
    {
        core::u64 const id = T::StaticType().id;
        if (core::RefPtr<core::ISerializable>* found = m_sections.Find(id))
            return static_cast<T&>(**found);
        core::RefPtr<T> created = core::MakeRef<T>(m_allocator);
        FOUNDATION_ASSERT_MSG(created, "settings section allocation failed");
        T& section = *created;
        m_sections.InsertOrAssign(id, core::RefPtr<core::ISerializable>(static_cast<core::RefPtr<T>&&>(created)));
        return section;
    }

    template <typename T>
    T const* Find() const
    {
        core::RefPtr<core::ISerializable> const* found = m_sections.Find(T::StaticType().id);
        return found != nullptr ? static_cast<T const*>(found->Get()) : nullptr;
    }

    core::usize SectionCount() const { return m_sections.Size(); }
    core::usize UnknownSectionCount() const { return m_unknownSections.Size(); }

    void OnChanged(core::Function<void(core::BasicStringView<char8_t>)> callback);

    // A stream that does not take the whole document is Internal.
    core::ErrorCode Save(core::IStream& stream, core::SerializerFactory factory) const;
    // Sections are found by name in `types` and made through `serializables`.
    // Nothing changes unless the whole document reads: a document that fails
    // part-way leaves every section as it was.
    core::ErrorCode Load(core::IStream& stream, core::SerializerFactory factory, core::TypeRegistry& types,
                         core::SerializableRegistry& serializables);

private:
    core::IAllocator& m_allocator;
    core::HashMap<core::u64, core::RefPtr<core::ISerializable>> m_sections;
    core::Array<UnknownSection> m_unknownSections;
    core::Function<void(core::BasicStringView<char8_t>)> m_changed;
};

} // namespace foundation::settings
