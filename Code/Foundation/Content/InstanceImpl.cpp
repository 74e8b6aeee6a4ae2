/*
 * Builds an asset's paths and keeps its cached source name. The text and its known flag are read
 * and written under the database's source name mutex. SourceName fills the cache on first use by
 * reading the envelope, since ReadObject ends in CacheSourceName.
 */
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Content/Group.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Content/PathText.h"

namespace foundation::content
{

using core::String;
using core::StringView;

Instance::Instance(ContentDatabase& database, Group& group, core::Guid const& id, StringView name,
                   StringView typeNamespace, StringView typeName)
    : m_database(database), m_group(&group), m_id(id), m_name(name, database.Allocator()),
      m_typeNamespace(typeNamespace, database.Allocator()), m_typeName(typeName, database.Allocator()),
      m_sourceName(database.Allocator())
{
}

String Instance::Path() const
{
    return detail::JoinPath(m_group->Path().View(), m_name.View(), m_database.Allocator());
}

String Instance::EnvelopePath() const
{
    String path = Path();
    // Appended exactly as the database gives it; no dot is added here.
    path.Append(m_database.Extension());
    return path;
}

StringView Instance::SourceName() const
{
    core::Mutex& mutex = m_database.SourceNameMutex();
    mutex.Lock();
    bool const known = m_sourceNameKnown;
    mutex.Unlock();
    // The mutex is free during the read because CacheSourceName locks it again. Two threads may
    // both get here and read the envelope twice.
    if (!known)
    {
        // A read that fails is not tried again: the flag is set either way.
        (void)ReadObject();
        mutex.Lock();
        m_sourceNameKnown = true;
        mutex.Unlock();
    }
    mutex.Lock();
    StringView const name = m_sourceName.View();
    mutex.Unlock();
    return name;
}

void Instance::SetSourceName(StringView name)
{
    core::Mutex& mutex = m_database.SourceNameMutex();
    mutex.Lock();
    m_sourceName = String(name, m_database.Allocator());
    m_sourceNameKnown = true;
    mutex.Unlock();
}

void Instance::ForgetSourceName()
{
    core::Mutex& mutex = m_database.SourceNameMutex();
    mutex.Lock();
    // With the flag cleared as well, the next SourceName reads the envelope again.
    m_sourceName.Clear();
    m_sourceNameKnown = false;
    mutex.Unlock();
}

void Instance::CacheSourceName(StringView name) const
{
    core::Mutex& mutex = m_database.SourceNameMutex();
    mutex.Lock();
    // Replacing equal text could free the bytes behind a view already handed out.
    if (!(m_sourceName.View() == name))
        m_sourceName = String(name, m_database.Allocator());
    m_sourceNameKnown = true;
    mutex.Unlock();
}

} // namespace foundation::content
