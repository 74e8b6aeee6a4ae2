/*
 * Loads a save file into a settings document and writes it back on request, taking care that a
 * file it could not read is never overwritten. The path doubles as the open flag: once it is
 * empty, Flush refuses to write. The cached values pointer refers into the document, so every
 * replacement of the document goes through ResetDocument, which drops the pointer first.
 */
#include "Engine/GameInstance/RunSave.h"
#include "Foundation/Core/IO/FileHelpers.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Settings/SaveValues.h"
#include "Foundation/Settings/Settings.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"

namespace engine::runtime
{

namespace core = foundation::core;
namespace settings = foundation::settings;

RunSave::RunSave(core::IAllocator& allocator) : m_allocator(allocator), m_path(allocator)
{
    ResetDocument();
}

RunSave::~RunSave() = default;

void RunSave::ResetDocument()
{
    // Points into the document replaced on the next line, so it would dangle if kept; the next
    // Values call finds it again.
    m_values = nullptr;
    m_settings = core::MakeUnique<settings::Settings>(m_allocator, m_allocator);
    FOUNDATION_ASSERT_MSG(m_settings, "save document allocation failed");
}

void RunSave::Open(core::BasicStringView<char8_t> path)
{
    m_path.Clear();
    m_path.Append(path);
    ResetDocument();
    m_changed = false;
    // A missing file is not an error: the store stays open with an empty document, and the first
    // flush with changes creates the file.
    if (m_path.IsEmpty() || !core::sys::FileExists(core::detail::NullTerminated(m_path.View()).CStr()))
        return;

    // Load looks types up in the global registries, so the values type has to be there first.
    settings::RegisterSaveValuesType();
    {
        core::FileStream stream(m_path.View(), core::sys::FileMode::Read);
        if (stream.IsValid() &&
            m_settings->Load(stream, foundation::xml::XmlSerializerFactory(), core::GlobalTypeRegistry(),
                             core::GlobalSerializableRegistry()) == core::ErrorCode::Ok)
            return;
    }

    // The stream is closed before the move, and a document that failed
    // part-way is not kept.
    ResetDocument();
    core::Result<core::BasicString<char8_t>, core::ErrorCode> moved =
        core::SetAsideUnreadable(m_path.View(), m_allocator);
    if (moved)
    {
        core::Logf(core::LogLevel::Warning, u8"Save",
                   u8"could not read the save '{}'; it was moved to '{}', and the game starts from an empty save",
                   m_path.View(), moved.Value().View());
        return;
    }
    core::Logf(core::LogLevel::Warning, u8"Save",
               u8"could not read the save '{}', nor move it aside; this run writes no save, so the file stays as it is",
               m_path.View());
    // Closes the store. Values can still be set and read in memory, but Flush now returns false
    // before it touches the file.
    m_path.Clear();
}

bool RunSave::Flush()
{
    if (!IsOpen())
        return false;
    if (!m_changed)
        return true;

    // Encoding into memory first means a document that fails to encode leaves the existing file
    // untouched.
    core::MemoryStream encoded(m_allocator);
    if (m_settings->Save(encoded, foundation::xml::XmlSerializerFactory()) != core::ErrorCode::Ok)
    {
        core::Logf(core::LogLevel::Warning, u8"Save", u8"could not encode the save '{}'", m_path.View());
        return false;
    }

    // A folder that cannot be made shows as the failed write below.
    core::BasicStringView<char8_t> const folder = core::detail::ParentDirectoryOf(m_path.View());
    if (!folder.IsEmpty())
        (void)core::CreateDirectories(folder);

    if (core::WriteFileAtomic(m_path.View(), encoded.Bytes(), m_allocator, core::FileAccess::Shared) !=
        core::ErrorCode::Ok)
    {
        core::Logf(core::LogLevel::Warning, u8"Save", u8"could not write the save '{}'", m_path.View());
        return false;
    }
    // Cleared only after the write succeeded; the failure returns above leave it set.
    m_changed = false;
    core::sys::PersistUserData();
    return true;
}

// Reached from Values only while the cached pointer is null, so the section lookup runs once per
// document.
settings::SaveValues& RunSave::FindValues()
{
    m_values = &m_settings->Section<settings::SaveValues>();
    return *m_values;
}

} // namespace engine::runtime
