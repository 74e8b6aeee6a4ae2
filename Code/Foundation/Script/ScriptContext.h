#pragma once
// What a script context offers the engine: loading sources and bytecode,
// globals and functions, instances of script classes, the errors it reports
// and the services it lends to engine code called from its scripts.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Script/ScriptDelegate.h"

#include <atomic>
#include <cstddef>

namespace foundation::core
{
class ISerializer;
}

namespace foundation::script
{

enum class ScriptErrorKind : u32
{
    // Source or bytecode failed to load.
    Compile = 0,
    // A call into script failed while running.
    Runtime = 1,
    // A compiler warning.
    Warning = 2,
};

struct ScriptStackFrame
{
    core::String section;
    core::String function;
    i32 line = 0;
};

// Valid only during the OnError call it is handed to.
struct ScriptError
{
    ScriptErrorKind kind = ScriptErrorKind::Compile;
    core::StringView section;
    i32 line = 0;
    core::StringView text;
    // Empty for compile errors and warnings.
    core::Span<ScriptStackFrame const> stack;
};

// An extra named source handed to Load.
struct ScriptSection
{
    core::StringView name;
    core::StringView text;
};

// One behaviour class for LoadBehaviorModule; everything is borrowed from the
// caller.
struct BehaviorModuleClass
{
    core::StringView sourceName;
    core::StringView source;
    core::Span<ScriptSection const> includes;
    // Empty when the class comes as source.
    core::Span<std::byte const> bytecode;
};

class IScriptErrorHandler
{
public:
    virtual ~IScriptErrorHandler() = default;
    virtual void OnError(ScriptError const& error) = 0;
};

// Precompiled bytecode that can be stored and handed to LoadBlob later.
class IScriptBlob : public core::Object
{
public:
    virtual void Serialize(core::ISerializer& serializer) = 0;
};

// One instance of a script class.
class ScriptObject : public core::Object
{
public:
    // The handler's return value (empty for none); NotFound when the class has
    // no such method. Any other failure reaches the context's error handler
    // first. Property setters are methods named after the property and "=".
    virtual core::Result<core::Variant, core::ErrorCode> Invoke(core::StringView name,
                                                                core::Span<core::Variant> args) = 0;
    // NotFound for an unknown property.
    virtual core::Result<core::Variant, core::ErrorCode> GetProperty(core::StringView name) = 0;
};

class IScriptContext : public core::Object
{
public:
    using ServiceResolver = core::Function<void*(u64 typeId)>;

    ~IScriptContext() override;

    // Null detaches.
    virtual void SetErrorHandler(IScriptErrorHandler* handler) = 0;
    virtual core::ErrorCode Load(core::StringView source, core::StringView name,
                                 core::Span<ScriptSection const> sections) = 0;
    // By default: every class's source followed by "\n", loaded as one source
    // under the module's name; names, includes and bytecode are not used.
    virtual core::ErrorCode LoadBehaviorModule(core::Span<BehaviorModuleClass const> classes,
                                               core::StringView moduleName);
    // NotSupported by default.
    virtual core::ErrorCode LoadBlob(IScriptBlob& blob);
    virtual void SetGlobal(core::StringView name, core::Variant const& value) = 0;
    // Empty when absent.
    virtual core::Variant GetGlobal(core::StringView name) = 0;
    virtual bool HasFunction(core::StringView name) const = 0;
    // NotFound when the context has no matching function.
    virtual core::Result<core::Variant, core::ErrorCode> Call(core::StringView name, core::Span<core::Variant> args) = 0;
    // Null on failure.
    virtual core::RefPtr<ScriptObject> CreateInstance(core::StringView className,
                                                      core::Span<core::Variant> constructorArgs) = 0;

    // Replaces (and destroys) the resolver held before. With a stamp, the
    // service found last is given again without asking while the stamp keeps
    // the value it had before that question: the owner changes the stamp
    // whenever an answer of its resolver may change.
    void SetServiceResolver(ServiceResolver resolver, std::atomic<u64> const* stamp = nullptr);
    // The service of type T the context's owner lends it, or null; null
    // without asking anything when no resolver is set.
    template <class T>
    T* FindService() const
    {
        if (!m_serviceResolver)
            return nullptr;
        u64 const id = core::TypeOf<T>().id;
        if (void* const service = RememberedService(id))
            return static_cast<T*>(service);
        return static_cast<T*>(ResolveService(id));
    }
    // The service found last for `id` while the stamp still holds it, else
    // null (FindService then asks); a read without a call, for hot callers.
    void* RememberedService(u64 id) const noexcept
    {
        if (m_lastService != nullptr && m_lastServiceId == id &&
            m_lastServiceStamp == m_serviceStamp->load(std::memory_order_acquire))
            return m_lastService;
        return nullptr;
    }

private:
    void* ResolveService(u64 id) const;

    ServiceResolver m_serviceResolver;
    std::atomic<u64> const* m_serviceStamp = nullptr;
    // Set only with a stamp.
    mutable void* m_lastService = nullptr;
    mutable u64 m_lastServiceId = 0;
    mutable u64 m_lastServiceStamp = 0;
};

} // namespace foundation::script
