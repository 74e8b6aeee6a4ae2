#pragma once
// Compiled modules kept as files in a folder, one per compile request (the
// compiler, the source, the entry point, the stage, the target and every
// option), so a later start skips the compiler. An entry also lists each
// include the compile read with a hash of its text, and serves only while
// the resolver still returns the same texts. Unreadable or damaged files
// count as absent and are written again.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Threading/Mutex.h"
#include "Foundation/Shaders/Compiler.h"

namespace foundation::shaders
{

class ShaderCompileCache
{
public:
    struct Include
    {
        String name;
        bool found = false;
        u64 textHash = 0;
    };

    struct Key
    {
        u64 name = 0;
        u64 check = 0;
    };

    ShaderCompileCache() = default;
    // Waits for every entry handed to the writer to be in its file.
    ~ShaderCompileCache();
    ShaderCompileCache(ShaderCompileCache const&) = delete;
    ShaderCompileCache& operator=(ShaderCompileCache const&) = delete;

    // Empty: the cache is off.
    void SetFolder(StringView folder);
    bool Enabled() const noexcept { return !m_folder.IsEmpty(); }

    static Key MakeKey(StringView compilerName, StringView source, StringView entryPoint, ShaderStage stage,
                       ShaderTarget target, CompileOptions const& options) noexcept;

    // The module's bytes when the entry exists, is whole and every include it
    // lists still resolves to the text it was compiled from.
    bool Load(Key const& key, IShaderIncludeResolver& resolver, core::Array<u8>& code) const;
    // Failures to write are quiet: the next start compiles again. The file is
    // written on a thread of the cache's own (a write and its sync took a
    // millisecond and more each, on the caller's path), in the order stored;
    // a Load of an entry still being written waits for it.
    void Store(Key const& key, core::Span<Include const> includes, core::Span<u8 const> code) const;

    String PathFor(Key const& key) const;

private:
    struct Writer;

    // Made at the first Store; `m_writerMutex` guards its making, as stores
    // may come from several threads.
    Writer* EnsureWriter() const;
    void WaitForWrite(String const& path) const;

    String m_folder;
    mutable core::Mutex m_writerMutex;
    mutable Writer* m_writer = nullptr;
};

// Serves the compile through another resolver and notes what it returned.
class RecordingIncludeResolver final : public IShaderIncludeResolver
{
public:
    // A null resolver finds nothing.
    explicit RecordingIncludeResolver(IShaderIncludeResolver* inner) : m_inner(inner) {}
    bool LoadInclude(StringView name, String& text) override;
    core::Span<ShaderCompileCache::Include const> Includes() const noexcept
    {
        return core::Span<ShaderCompileCache::Include const>(m_includes.Data(), m_includes.Size());
    }

private:
    IShaderIncludeResolver* m_inner;
    core::Array<ShaderCompileCache::Include> m_includes;
};

} // namespace foundation::shaders
