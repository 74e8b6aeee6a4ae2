/*
 * Turns a compile request into a file name plus a check word, and keeps the compiled bytes in that
 * file together with the includes they depend on. Store lays the entry out in memory on the
 * caller's thread and queues it for one writer thread; Load waits until no pending write has its
 * path, then reads the file and verifies it from front to back. The order of the Put calls in
 * Store and of the reads in Load is the file format, so the two must change together. One mutex
 * guards the making of the writer, the writer's own guards its queue, current path and stop flag.
 */
#include "Foundation/Core/Containers/Hash.h"
#include "Foundation/Core/IO/FileHelpers.h"
#include "Foundation/Core/Threading/ConditionVariable.h"
#include "Foundation/Core/Threading/Thread.h"
#include "Foundation/Shaders/System/CompileCache.h"

#include <cstring>

namespace foundation::shaders
{

namespace
{

// Load compares these four bytes before anything else, so a change of the file layout needs a new
// value here to make it reject the files already on disk.
constexpr u8 kCacheMagic[4] = {'Q', 'S', 'C', '1'};
// The file name comes from the first hash.
struct KeyHasher : core::Fnv1a64Pair
{
    void Text(StringView text) noexcept { Fnv1a64Pair::Text(text.Data(), text.Size()); }
};

u64 TextHash(StringView text) noexcept
{
    return core::Fnv1a64(text.Data(), text.Size());
}

// The eight bytes go out in the machine's own order and Reader::Word takes them back the same way,
// so an entry suits machines of one byte order.
void PutWord(core::Array<std::byte>& out, u64 value)
{
    std::byte bytes[8];
    std::memcpy(bytes, &value, sizeof value);
    for (std::byte byte : bytes)
        out.PushBack(byte);
}

void PutBytes(core::Array<std::byte>& out, void const* data, usize size)
{
    auto const* bytes = static_cast<std::byte const*>(data);
    for (usize i = 0; i < size; ++i)
        out.PushBack(bytes[i]);
}

// Reads forward and refuses to run past the end.
struct Reader
{
    std::byte const* at;
    usize left;

    bool Word(u64& value) noexcept
    {
        // Tested before anything moves, so a failed read leaves both the position and the caller's
        // value as they were.
        if (left < sizeof value)
            return false;
        std::memcpy(&value, at, sizeof value);
        at += sizeof value;
        left -= sizeof value;
        return true;
    }
    bool Take(usize size, std::byte const*& data) noexcept
    {
        // The size may come from a damaged file. Comparing it with what is left, instead of adding
        // it to the pointer, keeps a huge value from overflowing. The returned pointer aims into
        // the reader's buffer and lasts no longer than that.
        if (left < size)
            return false;
        data = at;
        at += size;
        left -= size;
        return true;
    }
};

} // namespace

struct ShaderCompileCache::Writer
{
    struct Entry
    {
        String path;
        core::Array<std::byte> bytes;
    };

    // Guards the queue, the path being written and the stop flag. It is not held during the file
    // write itself.
    core::Mutex mutex;
    core::ConditionVariable wake;
    core::ConditionVariable written;
    core::Array<Entry> queue;
    // The path of the entry being written, empty between writes.
    String writing;
    bool stop = false;
    core::Thread thread;

    static void Write(Entry const& entry)
    {
        (void)core::WriteCacheFile(entry.path.View(), {entry.bytes.Data(), entry.bytes.Size()},
                                   core::DefaultAllocator());
    }

    // The writer thread's loop. The stop flag is looked at only when the queue is empty, so a stop
    // request still lets the remaining entries reach their files.
    void Run()
    {
        mutex.Lock();
        for (;;)
        {
            if (queue.IsEmpty())
            {
                if (stop)
                    break;
                // Waiting gives up the mutex, and the loop then tests the queue and the flag
                // again, so a wake-up without work does no harm.
                wake.Wait(mutex);
                continue;
            }
            Entry entry = static_cast<Entry&&>(queue[0]);
            queue.RemoveAt(0);
            // Set under the same lock that took the entry off the queue. Otherwise Pending could
            // look in between, find the path in neither place and let a Load read too early.
            writing = entry.path;
            // Storing threads can add entries while the slow file write runs.
            mutex.Unlock();
            Write(entry);
            mutex.Lock();
            writing.Clear();
            // Several loads may be waiting for different paths, so all of them are woken and each
            // checks its own.
            written.NotifyAll();
        }
        mutex.Unlock();
    }

    // Needs the writer's mutex held by the caller, as it reads both the current path and the
    // queue.
    bool Pending(String const& path) const
    {
        if (!writing.IsEmpty() && writing.View() == path.View())
            return true;
        for (Entry const& entry : queue)
        {
            if (entry.path.View() == path.View())
                return true;
        }
        return false;
    }
};

ShaderCompileCache::~ShaderCompileCache()
{
    if (m_writer == nullptr)
        return;
    {
        // Setting the flag under the mutex keeps it from falling between the writer's test of the
        // flag and its wait, where the notification would be lost and the join would hang.
        core::MutexLock const lock(m_writer->mutex);
        m_writer->stop = true;
        m_writer->wake.NotifyOne();
    }
    // The thread uses the Writer's members until it ends, so the join has to come before the
    // delete.
    m_writer->thread.Join();
    core::DefaultAllocator().Delete(m_writer);
}

ShaderCompileCache::Writer* ShaderCompileCache::EnsureWriter() const
{
    core::MutexLock const lock(m_writerMutex);
    if (m_writer == nullptr)
    {
        Writer* writer = core::DefaultAllocator().New<Writer>();
        if (writer == nullptr)
            return nullptr;
        // The pointer is published only once the thread is known to run. After a failure it stays
        // null, so the next Store tries again.
        writer->thread = core::Thread([writer] { writer->Run(); });
        // Without a thread of its own the cache writes on the caller's, as it always did.
        if (!writer->thread.IsJoinable())
        {
            core::DefaultAllocator().Delete(writer);
            return nullptr;
        }
        m_writer = writer;
    }
    return m_writer;
}

void ShaderCompileCache::WaitForWrite(String const& path) const
{
    Writer* writer = nullptr;
    {
        // Only the pointer is copied under this lock. Holding it through the wait below would
        // block other threads' stores in EnsureWriter. The writer, once made, lives until the
        // cache is destroyed.
        core::MutexLock const lock(m_writerMutex);
        writer = m_writer;
    }
    if (writer == nullptr)
        return;
    core::MutexLock const lock(writer->mutex);
    // Any finished write wakes this thread, so it checks again whether its own path is still
    // pending.
    while (writer->Pending(path))
        writer->written.Wait(writer->mutex);
}

void ShaderCompileCache::SetFolder(StringView folder)
{
    m_folder = String(folder);
}

// Whatever can change the compiled result has to be hashed here, or Load could return a module
// built with another setting. The order of the calls is part of the key, so reordering them
// orphans the existing files.
ShaderCompileCache::Key ShaderCompileCache::MakeKey(StringView compilerName, StringView source, StringView entryPoint,
                                                    ShaderStage stage, ShaderTarget target,
                                                    CompileOptions const& options) noexcept
{
    KeyHasher hasher;
    hasher.Text(compilerName);
    hasher.Text(source);
    hasher.Text(entryPoint);
    hasher.Word(u64(stage));
    hasher.Word(u64(target));
    hasher.Text(options.shaderModel);
    hasher.Text(options.targetEnv);
    hasher.Word(options.optimization);
    hasher.Word(options.debugInfo);
    hasher.Word(options.rowMajor);
    // The count goes in ahead of the items to keep neighbouring lists apart: one define A=B with
    // no include directories gives 1, A, B, 0, while no defines and the directories A and B give
    // 0, 2, A, B.
    hasher.Word(options.defines.Size());
    for (ShaderDefine const& define : options.defines)
    {
        hasher.Text(define.name);
        hasher.Text(define.value);
    }
    hasher.Word(options.includeDirs.Size());
    for (StringView const& directory : options.includeDirs)
        hasher.Text(directory);
    hasher.Word(options.bindingShiftB);
    hasher.Word(options.bindingShiftT);
    hasher.Word(options.bindingShiftS);
    hasher.Word(options.bindingShiftU);
    hasher.Word(options.shiftSpaces);
    hasher.Word(options.preserveInterface);
    hasher.Text(options.sourceName);
    hasher.Word(options.effectRegisters.Size());
    for (ShaderEffectRegister const& effect : options.effectRegisters)
    {
        hasher.Text(effect.name);
        hasher.Word(effect.index);
    }
    return Key{hasher.name, hasher.check};
}

// Sixteen hex digits, highest first, so a name of 0x1F ends in "/000000000000001f.spv". The check
// word is not part of the path; two keys with equal names share a file, and the later write wins.
String ShaderCompileCache::PathFor(Key const& key) const
{
    static constexpr char8_t kDigits[] = u8"0123456789abcdef";
    String path(m_folder.View());
    path.PushBack(u8'/');
    for (int shift = 60; shift >= 0; shift -= 4)
        path.PushBack(kDigits[(key.name >> shift) & 0xF]);
    path.Append(StringView(u8".spv"));
    return path;
}

bool ShaderCompileCache::Load(Key const& key, IShaderIncludeResolver& resolver, core::Array<u8>& code) const
{
    if (!Enabled())
        return false;
    String const path = PathFor(key);
    WaitForWrite(path);
    core::Result<core::Array<std::byte>, core::ErrorCode> file = core::ReadFile(path.View(), core::DefaultAllocator());
    if (!file)
        return false;
    core::Array<std::byte> const& bytes = file.Value();
    Reader reader{bytes.Data(), bytes.Size()};
    std::byte const* magic = nullptr;
    u64 check = 0;
    u64 includeCount = 0;
    // The check word tells apart requests whose first hashes collide on one file name.
    if (!reader.Take(sizeof kCacheMagic, magic) || std::memcmp(magic, kCacheMagic, sizeof kCacheMagic) != 0 ||
        !reader.Word(check) || check != key.check || !reader.Word(includeCount))
        return false;
    String text;
    for (u64 i = 0; i < includeCount; ++i)
    {
        u64 found = 0;
        u64 textHash = 0;
        u64 nameSize = 0;
        std::byte const* name = nullptr;
        // A damaged count or name size ends here at the latest, since each round uses up at least
        // 24 bytes of the file.
        if (!reader.Word(found) || !reader.Word(textHash) || !reader.Word(nameSize) || !reader.Take(nameSize, name))
            return false;
        text.Clear();
        StringView const includeName(reinterpret_cast<char8_t const*>(name), usize(nameSize));
        bool const foundNow = resolver.LoadInclude(includeName, text);
        // An include that was missing at compile time must still be missing: one that has since
        // appeared could change the result just as an edit would.
        if (foundNow != (found != 0) || (foundNow && TextHash(text.View()) != textHash))
            return false;
    }
    u64 codeSize = 0;
    u64 codeHash = 0;
    std::byte const* codeBytes = nullptr;
    // The code must be whole 32-bit words, match its hash and be followed by nothing, so truncated
    // files and files with extra bytes are both refused.
    if (!reader.Word(codeSize) || codeSize == 0 || codeSize % 4 != 0 || !reader.Take(codeSize, codeBytes) ||
        !reader.Word(codeHash) || reader.left != 0 || core::Fnv1a64(codeBytes, usize(codeSize)) != codeHash)
        return false;
    // The caller's array is first touched here, after the last check, so a false return leaves it
    // unchanged.
    code.Clear();
    code.Resize(usize(codeSize));
    std::memcpy(code.Data(), codeBytes, usize(codeSize));
    return true;
}

void ShaderCompileCache::Store(Key const& key, core::Span<Include const> includes, core::Span<u8 const> code) const
{
    if (!Enabled() || code.Size() == 0)
        return;
    // Layout: magic, check, include count, the includes, code size, code, code hash. With no
    // includes and 8 bytes of code that is 4 + 8 + 8 + 8 + 8 + 8 = 44 bytes.
    core::Array<std::byte> bytes;
    PutBytes(bytes, kCacheMagic, sizeof kCacheMagic);
    PutWord(bytes, key.check);
    PutWord(bytes, includes.Size());
    for (Include const& include : includes)
    {
        PutWord(bytes, include.found ? 1 : 0);
        PutWord(bytes, include.textHash);
        PutWord(bytes, include.name.Size());
        PutBytes(bytes, include.name.Data(), include.name.Size());
    }
    PutWord(bytes, code.Size());
    PutBytes(bytes, code.Data(), code.Size());
    PutWord(bytes, core::Fnv1a64(code.Data(), code.Size()));
    // The entry owns its path and bytes, so the caller's spans need not outlive this call.
    Writer::Entry entry{PathFor(key), static_cast<core::Array<std::byte>&&>(bytes)};
    Writer* const writer = EnsureWriter();
    if (writer == nullptr)
    {
        Writer::Write(entry);
        return;
    }
    core::MutexLock const lock(writer->mutex);
    writer->queue.PushBack(static_cast<Writer::Entry&&>(entry));
    writer->wake.NotifyOne();
}

bool RecordingIncludeResolver::LoadInclude(StringView name, String& text)
{
    bool const found = m_inner != nullptr && m_inner->LoadInclude(name, text);
    ShaderCompileCache::Include include;
    include.name = String(name);
    include.found = found;
    // A missing include gets hash 0, and the text is not looked at. For a found one this must be
    // the same hash Load computes.
    include.textHash = found ? TextHash(text.View()) : 0;
    // Repeated requests for one name are recorded again each time, and Load then resolves each
    // record.
    m_includes.PushBack(static_cast<ShaderCompileCache::Include&&>(include));
    return found;
}

} // namespace foundation::shaders
