#pragma once
// The script languages this process offers, each with its file extensions and
// the factory of its manager.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Script/ScriptManager.h"

namespace foundation::script
{

// Movable, not copied.
struct ScriptBackendDesc
{
    using Factory = core::Function<core::RefPtr<IScriptManager>(core::IAllocator& allocator)>;

    // Compared byte for byte ("angelscript", "luau").
    core::String language;
    core::String displayName;
    // Without the dot ("as", "luau").
    core::Array<core::String> extensions;
    // Makes a manager that allocates from the given allocator; may be empty.
    Factory factory;

    ScriptBackendDesc() = default;
    ScriptBackendDesc(ScriptBackendDesc&&) = default;
    ScriptBackendDesc& operator=(ScriptBackendDesc&&) = default;
    ScriptBackendDesc(ScriptBackendDesc const&) = delete;
    ScriptBackendDesc& operator=(ScriptBackendDesc const&) = delete;
};

// Written on the main thread while the application is configured, only read
// afterwards; unsynchronised.
class ScriptBackendRegistry
{
public:
    // The process's registry, made on first use.
    static ScriptBackendRegistry& Get();

    ScriptBackendRegistry() = default;
    ScriptBackendRegistry(ScriptBackendRegistry const&) = delete;
    ScriptBackendRegistry& operator=(ScriptBackendRegistry const&) = delete;

    // A descriptor of the same language is replaced in place.
    void Register(ScriptBackendDesc desc);
    // Exact, case-sensitive; null when none.
    ScriptBackendDesc const* FindByLanguage(core::StringView language) const;
    // The first in registration order listing the extension (no dot).
    ScriptBackendDesc const* FindByExtension(core::StringView extension) const;
    // In registration order.
    core::Span<ScriptBackendDesc const> All() const noexcept { return {m_backends.Data(), m_backends.Size()}; }

private:
    core::Array<ScriptBackendDesc> m_backends;
};

} // namespace foundation::script
