// libFuzzer target of the scene stream's records: the input is a scene
// stream header followed by an array "instances" of prefab instance records
// and an array "states" of prefab state records, in the XML or the binary
// form. Beyond "no crash, no sanitizer report", what reads without failure
// must write back in the same form and read again: to the same records in
// the binary form, to as many records in the XML form (whose text values
// the XML layer may normalise).

#include "../../Foundation/Scene/Support/TestComponents.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{

using namespace foundation;
using scene::Scene;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

struct Records
{
    core::Array<core::UniquePtr<Scene::PendingPrefabInstance>> instances;
    core::Array<core::UniquePtr<Scene::PrefabInstanceState>> states;
};

bool ReadRecords(core::ISerializer& serializer, Scene& scene, bool xml, Records& out)
{
    if (!scene::detail::ReadSceneStreamHeader(serializer))
        return false;
    core::u32 count = 0;
    serializer.Key("instances");
    serializer.BeginArray(count);
    if (scene::detail::CheckPrefabRecordCount(serializer, count, "instances"))
    {
        for (core::u32 i = 0; i < count && serializer.IsPayloadOk(); ++i)
        {
            out.instances.PushBack(core::MakeUnique<Scene::PendingPrefabInstance>(core::DefaultAllocator()));
            scene::detail::ReadPrefabRecord(serializer, scene, *out.instances.Back(), xml);
        }
    }
    serializer.EndArray();
    serializer.Key("states");
    serializer.BeginArray(count);
    if (scene::detail::CheckPrefabRecordCount(serializer, count, "states"))
    {
        for (core::u32 i = 0; i < count && serializer.IsPayloadOk(); ++i)
        {
            out.states.PushBack(core::MakeUnique<Scene::PrefabInstanceState>(core::DefaultAllocator()));
            scene::detail::ReadPrefabStateRecord(serializer, *out.states.Back());
        }
    }
    serializer.EndArray();
    return serializer.IsPayloadOk();
}

void WriteRecords(core::ISerializer& serializer, Scene& scene, bool xml, Records& records)
{
    scene::detail::WriteSceneStreamHeader(serializer);
    core::u32 count = static_cast<core::u32>(records.instances.Size());
    serializer.Key("instances");
    serializer.BeginArray(count);
    for (auto& instance : records.instances)
        scene::detail::WritePrefabRecord(serializer, scene, *instance, xml);
    serializer.EndArray();
    count = static_cast<core::u32>(records.states.Size());
    serializer.Key("states");
    serializer.BeginArray(count);
    for (auto& state : records.states)
        scene::detail::WritePrefabStateRecord(serializer, *state);
    serializer.EndArray();
}

template <class T>
bool SameArray(core::Array<T> const& a, core::Array<T> const& b)
{
    if (a.Size() != b.Size())
        return false;
    return a.Size() == 0 || std::memcmp(a.Data(), b.Data(), a.Size() * sizeof(T)) == 0;
}

bool SameOps(core::Array<Scene::PendingPrefabComponentOp> const& a,
             core::Array<Scene::PendingPrefabComponentOp> const& b)
{
    if (a.Size() != b.Size())
        return false;
    for (core::usize i = 0; i < a.Size(); ++i)
    {
        if (!(a[i].src == b[i].src) || !(a[i].type == b[i].type) || a[i].op != b[i].op ||
            !SameArray(a[i].data, b[i].data))
            return false;
    }
    return true;
}

bool SameRecords(Records const& a, Records const& b)
{
    if (a.instances.Size() != b.instances.Size() || a.states.Size() != b.states.Size())
        return false;
    for (core::usize i = 0; i < a.instances.Size(); ++i)
    {
        Scene::PendingPrefabInstance const& x = *a.instances[i];
        Scene::PendingPrefabInstance const& y = *b.instances[i];
        if (!(x.prefab == y.prefab) || !(x.parent == y.parent) || !(x.rootLive == y.rootLive) ||
            !(x.owner == y.owner) || !(x.nestedSrcRoot == y.nestedSrcRoot) || !(x.nextSibling == y.nextSibling) ||
            x.placement != y.placement || std::memcmp(&x.transform, &y.transform, sizeof(core::Transform)) != 0 ||
            !SameArray(x.memberSrc, y.memberSrc) || !SameArray(x.memberLive, y.memberLive) ||
            !SameArray(x.destroyed, y.destroyed) || !SameArray(x.transformOverrideSrc, y.transformOverrideSrc) ||
            !SameArray(x.transformOverrides, y.transformOverrides) || !SameOps(x.componentOps, y.componentOps))
            return false;
    }
    for (core::usize i = 0; i < a.states.Size(); ++i)
    {
        Scene::PrefabInstanceState const& x = *a.states[i];
        Scene::PrefabInstanceState const& y = *b.states[i];
        if (!(x.prefab == y.prefab) || !(x.root == y.root) || !(x.owner == y.owner) ||
            !(x.nestedSrcRoot == y.nestedSrcRoot) || !SameArray(x.memberSrc, y.memberSrc) ||
            !SameArray(x.memberLive, y.memberLive) || !SameArray(x.baselineTransforms, y.baselineTransforms) ||
            x.baselines.Size() != y.baselines.Size())
            return false;
        for (core::usize j = 0; j < x.baselines.Size(); ++j)
            if (!(x.baselines[j].src == y.baselines[j].src) || !(x.baselines[j].type == y.baselines[j].type) ||
                !SameArray(x.baselines[j].data, y.baselines[j].data))
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static bool const quiet = []
    {
        core::GlobalLogger().SetMinLevel(core::LogLevel::Off);
        return true;
    }();
    (void)quiet;

    Scene scene(core::DefaultAllocator(), u8"fuzz");
    scene.AddSystem<scene::testing::TagManager>();
    scene::detail::ByteViewStream stream(data, size);
    scene::detail::SceneStreamReader reader;
    core::ISerializer* serializer = reader.Open(stream);
    if (serializer == nullptr)
        return 0;
    bool const xml = reader.Encoding() == scene::SceneStreamEncoding::Xml;
    Records first;
    if (!ReadRecords(*serializer, scene, xml, first))
        return 0;

    std::string written;
    if (xml)
    {
        xml::XmlSerializer writer(core::DefaultAllocator());
        WriteRecords(writer, scene, xml, first);
        Require(writer.IsOk());
        core::BasicString<char8_t> text;
        writer.GetOutput(text);
        written.assign(reinterpret_cast<char const*>(text.Data()), text.Size());
    }
    else
    {
        core::MemoryStream memory(core::DefaultAllocator());
        core::BinarySerializer writer(memory, core::SerializeMode::Write);
        WriteRecords(writer, scene, xml, first);
        Require(writer.IsOk());
        written.assign(reinterpret_cast<char const*>(memory.Bytes().Data()), memory.Bytes().Size());
    }
    scene::detail::ByteViewStream again(written.data(), written.size());
    scene::detail::SceneStreamReader secondReader;
    core::ISerializer* second = secondReader.Open(again);
    Require(second != nullptr);
    Require(secondReader.Encoding() == reader.Encoding());
    Records reread;
    bool const rereadOk = ReadRecords(*second, scene, xml, reread);
    if (!xml)
    {
        Require(rereadOk);
        Require(SameRecords(first, reread));
    }
    else if (rereadOk)
    {
        Require(reread.instances.Size() == first.instances.Size());
        Require(reread.states.Size() == first.states.Size());
    }
    return 0;
}
