// 100,000 binds of products that are already built, beside finds of the same
// Guids in an absl::flat_hash_map holding the same handles. Both sides hand
// back a counted reference to the handle, as a bind does.

#include "Foundation/Content/Content.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Resource/ResourceModule.h"
#include "PeerRatio.h"

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>
#include <algorithm>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace
{

using namespace foundation;
using core::Guid;
using core::RefPtr;

// Times 100,000 lookups of the same shuffled ids, once through ResourceManager::Bind and once
// through a flat hash map, and reports both as items per second. The shared Fixture is built on
// first use: for each id it adds an instance to the content database, binds it through the manager
// and keeps the returned handle in the map. Both timed loops then take a counted handle and drop
// it again, so one increment and one decrement are part of either cost.
constexpr int kProducts = 100000;
// Optimized builds take the median of five runs; the sanitizer build runs
// each case once, as the smoke test of the test build.
#ifdef NDEBUG
constexpr int kRepetitions = 5;
#else
constexpr int kRepetitions = 1;
#endif

class Mesh final : public core::Object
{
public:
    static core::TypeInfo const& StaticType()
    {
        static core::TypeInfo const info =
            core::MakeTypeInfo<Mesh>("Mesh", "rtti::bench", &core::Object::StaticType(), 0);
        return info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
};

// Empty on purpose: it only gives MakeTypeInfo a distinct C++ type for the cooked record, whose
// contents the factory never reads.
struct MeshRecordTag
{
};

core::TypeInfo const& MeshRecord()
{
    static core::TypeInfo const info = core::MakeTypeInfo<MeshRecordTag>("MeshSource", "rtti::bench", nullptr, 1);
    return info;
}

class MeshFactory final : public resource::IResourceFactory
{
public:
    core::TypeInfo const& ProductType() const override { return Mesh::StaticType(); }
    core::TypeInfo const& CookedType() const override { return MeshRecord(); }
    RefPtr<core::Object> Create(resource::ResourceManager&, content::Instance&) override
    {
        // The manager and the instance are ignored, so a product costs one allocation and depends
        // on no stored data.
        return RefPtr<core::Object>(core::MakeRef<Mesh>(core::DefaultAllocator()));
    }
};

class NoFiles final : public vfs::IFileSystem
{
public:
    core::UniquePtr<core::IStream> Open(core::StringView, core::sys::FileMode) override
    {
        return core::UniquePtr<core::IStream>();
    }
    bool Exists(core::StringView) override { return false; }
};

struct GuidHash
{
    std::size_t operator()(Guid const& guid) const
    {
        // Hashes both halves as a pair, so Guids that share one half still feed different input to
        // the hash.
        return absl::Hash<std::pair<core::u64, core::u64>>()({guid.high, guid.low});
    }
};

// 100,000 assets, each built once; the ids to bind in a scrambled order.
struct Fixture
{
    Fixture()
        : database(core::DefaultAllocator(), files, core::BinarySerializerFactory(), u8".rasset"),
          manager(core::DefaultAllocator(), database, nullptr)
    {
        manager.AddFactory(&factory);
        // The fixed seed repeats the same ids and order from run to run of one build.
        std::mt19937_64 random(15);
        for (int i = 0; i < kProducts; ++i)
        {
            Guid const id(random(), random());
            // The last two strings must match the namespace and name in MeshRecord, the type that
            // the factory gives as its cooked type.
            database.RootGroup()->AddInstance(id, u8"Mesh", u8"rtti::bench", u8"MeshSource");
            RefPtr<resource::ResourceHandle> const handle = manager.Bind(Mesh::StaticType(), id);
            // The map's reference lasts as long as the fixture, so dropping a handle in a timed
            // loop never takes its count to zero.
            peer.emplace(id, handle);
            ids.push_back(id);
        }
        std::shuffle(ids.begin(), ids.end(), random);
    }

    // Order matters: the database is constructed with files and the manager with the database.
    // Destruction runs backwards, so the map releases its handles before the manager goes, and the
    // manager goes before the factory it points to.
    NoFiles files;
    content::ContentDatabase database;
    MeshFactory factory;
    resource::ResourceManager manager;
    absl::flat_hash_map<Guid, RefPtr<resource::ResourceHandle>, GuidHash> peer;
    std::vector<Guid> ids;
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

void BindBuilt_Quoravel(benchmark::State& state)
{
    Fixture& fixture = TheFixture();
    core::TypeInfo const& type = Mesh::StaticType();
    for (auto _ : state)
    {
        for (Guid const& id : fixture.ids)
        {
            RefPtr<resource::ResourceHandle> handle = fixture.manager.Bind(type, id);
            benchmark::DoNotOptimize(handle.Get());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kProducts);
}
BENCHMARK(BindBuilt_Quoravel)->Name("BindBuilt100k/Quoravel")->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BindBuilt_Abseil(benchmark::State& state)
{
    Fixture& fixture = TheFixture();
    for (auto _ : state)
    {
        for (Guid const& id : fixture.ids)
        {
            auto const found = fixture.peer.find(id);
            // Every id was inserted by the fixture, so the null branch only guards the
            // dereference.
            RefPtr<resource::ResourceHandle> handle = found != fixture.peer.end() ? found->second : nullptr;
            benchmark::DoNotOptimize(handle.Get());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kProducts);
}
BENCHMARK(BindBuilt_Abseil)->Name("BindBuilt100k/AbseilFlat")->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

} // namespace

int main(int argc, char** argv)
{
    return quoravel::bench::RunWithPeerRatios(argc, argv);
}
