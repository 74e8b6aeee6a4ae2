#pragma once
// The save store of one game instance: typed values kept in a settings
// document that is read from one save file when the game starts and written
// back, whole and atomically, only when asked.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::settings
{
class SaveValues;
class Settings;
} // namespace foundation::settings

namespace engine::runtime
{

class RunSave
{
public:
    explicit RunSave(foundation::core::IAllocator& allocator);
    // Writes nothing: unsaved changes are lost unless a flush ran first.
    ~RunSave();
    RunSave(RunSave const&) = delete;
    RunSave& operator=(RunSave const&) = delete;

    // Replaces everything the store held, unsaved changes included; an empty
    // path closes the store. A file that cannot be read is moved aside, so the
    // game starts empty without ever overwriting it.
    void Open(foundation::core::BasicStringView<char8_t> path);
    // True when nothing needed writing or the write succeeded; a failure keeps
    // the values marked changed, so the next flush tries again.
    bool Flush();

    bool IsOpen() const noexcept { return !m_path.IsEmpty(); }
    foundation::core::BasicStringView<char8_t> Path() const noexcept { return m_path.View(); }
    // Marks nothing: callers that modify the values call MarkChanged.
    foundation::settings::SaveValues& Values() { return m_values != nullptr ? *m_values : FindValues(); }
    // The values once Values() found them, else null.
    foundation::settings::SaveValues* FoundValues() const noexcept { return m_values; }
    void MarkChanged() noexcept { m_changed = true; }
    bool HasChanges() const noexcept { return m_changed; }

private:
    void ResetDocument();
    foundation::settings::SaveValues& FindValues();

    foundation::core::IAllocator& m_allocator;
    foundation::core::BasicString<char8_t> m_path;
    foundation::core::UniquePtr<foundation::settings::Settings> m_settings;
    // The document's values section, found once per document: scripts read
    // it on every call.
    foundation::settings::SaveValues* m_values = nullptr;
    bool m_changed = false;
};

} // namespace engine::runtime
