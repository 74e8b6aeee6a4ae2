/*
 * Answers from the primary database first and asks the fallback only for assets the primary lacks.
 * What the fallback finds passes through Fallen, which asks the fallthrough about its type.
 * Without a fallback or a fallthrough, only the primary's assets are found.
 */
#include "Foundation/Content/Instance.h"
#include "Foundation/Content/LayeredContentDatabase.h"

namespace foundation::content
{

LayeredContentDatabase::LayeredContentDatabase(IContentDatabase& primary, IContentDatabase* fallback)
    : m_primary(primary), m_fallback(fallback)
{
}

LayeredContentDatabase::~LayeredContentDatabase() = default;

void LayeredContentDatabase::SetFallthrough(Fallthrough fallthrough)
{
    if (&fallthrough == &m_fallthrough)
        return;
    // Releases the old function before the new one is moved in.
    m_fallthrough = nullptr;
    m_fallthrough = static_cast<Fallthrough&&>(fallthrough);
}

Group* LayeredContentDatabase::RootGroup()
{
    return m_primary.RootGroup();
}

Instance* LayeredContentDatabase::GetInstance(core::Guid const& id)
{
    if (Instance* const found = m_primary.GetInstance(id))
        return found;
    return m_fallback != nullptr ? Fallen(m_fallback->GetInstance(id)) : nullptr;
}

Instance* LayeredContentDatabase::GetInstance(core::StringView path)
{
    if (Instance* const found = m_primary.GetInstance(path))
        return found;
    return m_fallback != nullptr ? Fallen(m_fallback->GetInstance(path)) : nullptr;
}

core::RefPtr<core::ISerializable> LayeredContentDatabase::ReadObject(core::Guid const& id)
{
    // Finds the instance before reading, because an empty object alone would not tell a missing
    // asset from an unreadable one.
    if (Instance* const found = m_primary.GetInstance(id))
        return found->ReadObject();
    Instance* const fallen = m_fallback != nullptr ? Fallen(m_fallback->GetInstance(id)) : nullptr;
    return fallen != nullptr ? fallen->ReadObject() : core::RefPtr<core::ISerializable>();
}

Instance* LayeredContentDatabase::Fallen(Instance* instance) const
{
    // Both tests come before the call, which needs an instance to ask and a function to run.
    if (instance == nullptr || !m_fallthrough)
        return nullptr;
    return m_fallthrough(instance->TypeNamespace(), instance->TypeName()) ? instance : nullptr;
}

} // namespace foundation::content
