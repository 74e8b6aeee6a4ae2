/*
 * Reduces everything that shapes a module's build to a pair of 64-bit hashes and remembers up to
 * 256 such pairs, in memory and in a file. TrialKeyFor hashes the library, the engine's interface
 * and the sources; TrialRecorded looks the resulting key up and RecordTrial adds it, rewriting the
 * file. The two share one process-wide record behind a mutex, and the first of them to run after a
 * file is named loads it. Until SetTrialRecordFile gets a path that is not empty, no key is made,
 * found or kept.
 */
#include "Foundation/Script.AngelScript/AngelScriptTrialRecord.h"

#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Hash.h"
#include "Foundation/Core/IO/FileHelpers.h"
#include "Foundation/Core/Threading/Mutex.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"

#include <angelscript.h>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

namespace foundation::script::angelscript
{

using core::u64;
using core::usize;

namespace
{

// ReadRecord treats a file that starts with any other bytes as empty, so changing these discards
// the records already on disk.
constexpr char kMagic[8] = {'Q', 'V', 'T', 'R', 'I', 'A', 'L', '1'};
// A project builds a handful of modules; a record of many more only keeps
// the keys of sources long since edited.
constexpr usize kMostKeys = 256;

struct KeyHasher : core::Fnv1a64Pair
{
    // A null text goes in with length 0, since strlen must not see a null pointer.
    void Text(char const* text) noexcept { Fnv1a64Pair::Text(text, text != nullptr ? std::strlen(text) : 0); }
    void Text(core::StringView text) noexcept { Fnv1a64Pair::Text(text.Data(), text.Size()); }
    void Function(asIScriptFunction const* function) noexcept
    {
        // The three flags ask for the object name, the namespace and the parameter names.
        // Parameter names count because a script can pass arguments by name.
        Text(function != nullptr ? function->GetDeclaration(true, true, true) : nullptr);
    }
    // The file a function was loaded from, as it stands on disk: a rebuilt
    // library or back end is another compiler.
    void FileHolding(void const* function) noexcept
    {
        Dl_info info{};
        link_map* object = nullptr;
        // The link map gives the path of the loaded object that holds the address. When it can't
        // be found, a zero word stands in and a key is still made, without the file's identity.
        if (dladdr1(function, &info, reinterpret_cast<void**>(&object), RTLD_DL_LINKMAP) == 0 || object == nullptr)
        {
            Word(0);
            return;
        }
        // The program itself has no name of its own in the map; its argv[0]
        // need not lead to it from here.
        char const* path = object->l_name != nullptr && object->l_name[0] != '\0' ? object->l_name : "/proc/self/exe";
        struct stat file = {};
        if (stat(path, &file) != 0)
        {
            Word(0);
            return;
        }
        // The file's contents are not read. Path, device, inode, size and the modification time to
        // the nanosecond stand for them, so a file merely touched also gives a new key, which
        // costs one trial.
        Text(path);
        Word(u64(file.st_dev));
        Word(u64(file.st_ino));
        Word(u64(file.st_size));
        Word(u64(file.st_mtim.tv_sec));
        Word(u64(file.st_mtim.tv_nsec));
    }
};

// Members are hashed in the engine's index order, so the same type registered in another order
// gives another key.
void HashType(KeyHasher& hasher, asITypeInfo const* type)
{
    hasher.Text(type->GetNamespace());
    hasher.Text(type->GetName());
    hasher.Word(type->GetFlags());
    hasher.Word(type->GetSize());
    hasher.Word(u64(type->GetTypeId()));
    for (AngelScript::asUINT i = 0; i < type->GetFactoryCount(); ++i)
        hasher.Function(type->GetFactoryByIndex(i));
    for (AngelScript::asUINT i = 0; i < type->GetBehaviourCount(); ++i)
    {
        // The kind of behaviour is hashed beside its declaration, so the same signature registered
        // for another role changes the key.
        AngelScript::asEBehaviours behaviour = AngelScript::asBEHAVE_CONSTRUCT;
        asIScriptFunction const* function = type->GetBehaviourByIndex(i, &behaviour);
        hasher.Word(u64(behaviour));
        hasher.Function(function);
    }
    for (AngelScript::asUINT i = 0; i < type->GetMethodCount(); ++i)
        hasher.Function(type->GetMethodByIndex(i, false));
    for (AngelScript::asUINT i = 0; i < type->GetPropertyCount(); ++i)
        hasher.Text(type->GetPropertyDeclaration(i, true));
}

// Each list is preceded by its count, which makes the boundary between two lists part of the key.
// The order of the calls here is part of it too.
void HashInterface(KeyHasher& hasher, asIScriptEngine const& engine)
{
    for (AngelScript::asUINT i = 0; i < AngelScript::asEP_LAST_PROPERTY; ++i)
        hasher.Word(engine.GetEngineProperty(AngelScript::asEEngineProp(i)));
    hasher.Word(engine.GetObjectTypeCount());
    for (AngelScript::asUINT i = 0; i < engine.GetObjectTypeCount(); ++i)
        HashType(hasher, engine.GetObjectTypeByIndex(i));
    hasher.Word(engine.GetEnumCount());
    for (AngelScript::asUINT i = 0; i < engine.GetEnumCount(); ++i)
    {
        asITypeInfo const* type = engine.GetEnumByIndex(i);
        hasher.Text(type->GetNamespace());
        hasher.Text(type->GetName());
        for (AngelScript::asUINT v = 0; v < type->GetEnumValueCount(); ++v)
        {
            int value = 0;
            hasher.Text(type->GetEnumValueByIndex(v, &value));
            // A negative enum value is sign-extended: -1 goes in as 64 set bits, the same in every
            // run.
            hasher.Word(u64(value));
        }
    }
    hasher.Word(engine.GetTypedefCount());
    for (AngelScript::asUINT i = 0; i < engine.GetTypedefCount(); ++i)
    {
        asITypeInfo const* type = engine.GetTypedefByIndex(i);
        hasher.Text(type->GetNamespace());
        hasher.Text(type->GetName());
        hasher.Word(u64(type->GetTypedefTypeId()));
    }
    hasher.Word(engine.GetFuncdefCount());
    for (AngelScript::asUINT i = 0; i < engine.GetFuncdefCount(); ++i)
        hasher.Function(engine.GetFuncdefByIndex(i)->GetFuncdefSignature());
    hasher.Word(engine.GetGlobalFunctionCount());
    for (AngelScript::asUINT i = 0; i < engine.GetGlobalFunctionCount(); ++i)
        hasher.Function(engine.GetGlobalFunctionByIndex(i));
    hasher.Word(engine.GetGlobalPropertyCount());
    for (AngelScript::asUINT i = 0; i < engine.GetGlobalPropertyCount(); ++i)
    {
        char const* name = nullptr;
        char const* space = nullptr;
        int typeId = 0;
        bool constant = false;
        // Only name, namespace, type and constness are asked for. The property's address is left
        // out because it can differ between runs that register the same interface.
        engine.GetGlobalPropertyByIndex(i, &name, &space, &typeId, &constant);
        hasher.Text(space);
        hasher.Text(name);
        hasher.Word(u64(typeId));
        hasher.Word(constant ? 1 : 0);
    }
}

// The mutex guards the other three fields. The keys run from oldest to newest, and `read` means a
// load was tried since the path was last set, whether or not it succeeded.
struct Record
{
    core::Mutex mutex;
    core::String file;
    bool read = false;
    core::Array<TrialKey> keys;
};

Record& TheRecord()
{
    static Record record;
    return record;
}

// The caller holds the record's mutex. The flag is set before the file is opened, so a missing or
// refused file is not tried again until a path is set anew.
void ReadRecord(Record& record)
{
    record.read = true;
    record.keys.Clear();
    auto bytes = core::ReadFile(record.file.View(), core::DefaultAllocator());
    if (!bytes.HasValue())
        return;
    core::Array<std::byte> const& content = bytes.Value();
    usize const size = content.Size();
    // A valid file is 8 bytes of magic and then whole 16-byte keys: two keys make 40 bytes, and
    // the full 256 make 4104. The test for a short file comes first, because the subtractions
    // after it would wrap and memcmp would read past the end.
    if (size < sizeof kMagic || (size - sizeof kMagic) % sizeof(TrialKey) != 0 ||
        (size - sizeof kMagic) / sizeof(TrialKey) > kMostKeys ||
        std::memcmp(content.Data(), kMagic, sizeof kMagic) != 0)
        return;
    for (usize at = sizeof kMagic; at < size; at += sizeof(TrialKey))
    {
        TrialKey key;
        std::memcpy(&key, content.Data() + at, sizeof key);
        record.keys.PushBack(key);
    }
}

void WriteRecord(Record const& record)
{
    core::Array<std::byte> bytes;
    bytes.Resize(sizeof kMagic + record.keys.Size() * sizeof(TrialKey));
    std::memcpy(bytes.Data(), kMagic, sizeof kMagic);
    // An empty array may have no storage, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (!record.keys.IsEmpty())
        std::memcpy(bytes.Data() + sizeof kMagic, record.keys.Data(), record.keys.Size() * sizeof(TrialKey));
    // A record lost only costs a trial.
    (void)core::WriteCacheFile(record.file.View(), {bytes.Data(), bytes.Size()}, core::DefaultAllocator());
}

bool Holds(Record const& record, TrialKey const& key)
{
    for (TrialKey const& kept : record.keys)
    {
        if (kept == key)
            return true;
    }
    return false;
}

} // namespace

void SetTrialRecordFile(core::StringView path)
{
    // The new path drops the keys of the old file from memory, so they can't be written into the
    // new one. Naming the same path again forces a fresh read.
    Record& record = TheRecord();
    core::MutexLock const lock(record.mutex);
    record.file = core::String(path);
    record.read = false;
    record.keys.Clear();
}

bool TrialKeyFor(asIScriptModule* module, core::Span<ScriptSection const> sources, bool includesBlanked, TrialKey& key)
{
    {
        // The lock covers only this check, as the hashing below doesn't touch the record. The path
        // may change before the key is used, which is why the look-up and the recording check it
        // again.
        Record& record = TheRecord();
        core::MutexLock const lock(record.mutex);
        if (record.file.IsEmpty())
            return false;
    }
    asIScriptEngine* engine = module != nullptr ? module->GetEngine() : nullptr;
    // The module being built is itself the one that is counted.
    if (engine == nullptr || engine->GetModuleCount() != 1)
        return false;
    KeyHasher hasher;
    hasher.Text(asGetLibraryVersion());
    hasher.Text(asGetLibraryOptions());
    hasher.FileHolding(reinterpret_cast<void const*>(&AngelScript::asCreateScriptEngine));
    hasher.FileHolding(reinterpret_cast<void const*>(&TrialKeyFor));
    HashInterface(hasher, *engine);
    hasher.Text(AngelScriptCoroutineModulePrelude());
    hasher.Word(includesBlanked ? 1 : 0);
    hasher.Word(sources.Size());
    for (ScriptSection const& section : sources)
    {
        hasher.Text(section.name);
        hasher.Text(section.text);
    }
    key = TrialKey{hasher.name, hasher.check};
    return true;
}

bool TrialRecorded(TrialKey const& key)
{
    Record& record = TheRecord();
    core::MutexLock const lock(record.mutex);
    if (record.file.IsEmpty())
        return false;
    if (!record.read)
        ReadRecord(record);
    return Holds(record, key);
}

void RecordTrial(TrialKey const& key)
{
    Record& record = TheRecord();
    core::MutexLock const lock(record.mutex);
    if (record.file.IsEmpty())
        return;
    if (!record.read)
        ReadRecord(record);
    if (Holds(record, key))
        return;
    // At 256 keys the oldest goes before the new one is added, so the file never outgrows the
    // limit that ReadRecord accepts. A key already held returned above, keeping its place and
    // causing no write.
    if (record.keys.Size() >= kMostKeys)
        record.keys.RemoveAt(0);
    record.keys.PushBack(key);
    WriteRecord(record);
}

} // namespace foundation::script::angelscript
