// Building a model from its cooked record: 8 static meshes of 2,000 vertices
// and 6,000 indices each and 8 PBR materials, read as binary envelopes from a
// folder (warm in the page cache). Quoravel binds the model through a
// resource manager with the geometry, model and material factories, which
// bind every mesh and material and record them as dependencies. The floor
// does the same reading and building by hand: each envelope read through the
// content database, each mesh filled from its record, each material laid out
// by MaterialFromSource, with no manager, handles or dependency edges. The
// manager is made and destroyed, and the products released, outside the
// timed part on both sides.
#include "Foundation/Content/Content.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Geometry/Resource/MeshFactory.h"
#include "Foundation/Materials/BuiltinMaterials.h"
#include "Foundation/Materials/Resource/MaterialFactory.h"
#include "Foundation/Model/Resource/ModelFactory.h"
#include "Foundation/Resource/ResourceFactorySet.h"
#include "Foundation/Resource/ResourceManager.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "PeerRatio.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using core::Guid;
using core::RefPtr;

// Must be at least 1, since BuildModel_Quoravel looks at the mesh in slot kMeshes - 1.
constexpr core::u32 kMeshes = 8;
constexpr core::u32 kMaterials = 8;
constexpr core::u32 kVertices = 2000;
constexpr core::u32 kIndices = 6000;
// The first word tells the kinds apart, 1 for the model, 2 for meshes and 3 for materials, so ids
// of different kinds cannot collide even where their second words agree.
Guid const kModel(0xBE7C'0000'0000'0001ull, 1);

Guid MeshId(core::u32 i)
{
    return Guid(0xBE7C'0000'0000'0002ull, i + 1);
}

Guid MaterialId(core::u32 i)
{
    return Guid(0xBE7C'0000'0000'0003ull, i + 1);
}

// Borrows the string's bytes without a copy, so the text has to outlive the view.
core::StringView View(std::string const& text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

// Lays the vertices on a grid 50 wide and 40 deep at height seed: vertex 123 lands at (23, seed,
// 2). The seed also shifts the indices, so the meshes differ in content but not in size.
geometry::StaticMeshSource MeshRecord(core::u32 seed)
{
    geometry::StaticMeshSource record;
    // Sized in full before the pointer below is taken, because a later resize could move the
    // bytes.
    record.vertexBlob.Resize(kVertices * sizeof(geometry::StaticMeshVertex));
    auto* vertices = reinterpret_cast<geometry::StaticMeshVertex*>(record.vertexBlob.Data());
    for (core::u32 i = 0; i < kVertices; ++i)
    {
        vertices[i] = geometry::StaticMeshVertex();
        vertices[i].position = core::Float3(float(i % 50), float(seed), float(i / 50));
    }
    // Steps of 7 wrap at the vertex count: with seed 0, i = 285 gives 1995 and i = 286 gives 2002
    // % 2000 = 2. As 7 and 2000 share no factor, the 6,000 indices use each vertex exactly three
    // times.
    for (core::u32 i = 0; i < kIndices; ++i)
        record.indexData.PushBack((i * 7 + seed) % kVertices);
    // The four arrays run in parallel with one entry per submesh; here a single submesh covers all
    // the indices.
    record.subStart.PushBack(0);
    record.subCount.PushBack(core::i32(kIndices));
    record.subMaterial.PushBack(0);
    record.subPrim.PushBack(0);
    return record;
}

// A project folder with the model's assets, removed at exit.
struct Assets
{
    // Each step needs the ones before it: the folder, the file system over it, the database over
    // those files, the records, and last the factories.
    Assets()
    {
        char const* base = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp.
        std::string pattern = std::string(base != nullptr && base[0] != 0 ? base : "/tmp") + "/model-bench-XXXXXX";
        // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, zero-terminated
        // copy; afterwards the buffer holds the real folder name.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        folder = mkdtemp(buffer.data()) != nullptr ? std::string(buffer.data()) : std::string();
        files = std::make_unique<vfs::NativeFileSystem>(View(folder), core::DefaultAllocator());
        model::RegisterModelResourceTypes();
        database = std::make_unique<content::ContentDatabase>(core::DefaultAllocator(), *files,
                                                              core::BinarySerializerFactory(), u8".rasset");
        content::Group* const group = database->RootGroup()->CreateGroup(u8"Model");
        model::ModelManifestSource manifest;
        for (core::u32 i = 0; i < kMeshes; ++i)
        {
            geometry::StaticMeshSource mesh = MeshRecord(i);
            std::string const name = "Mesh" + std::to_string(i);
            group->CreateInstanceWithId(MeshId(i), View(name), mesh.GetType())->WriteObject(mesh);
            // This array and the two below grow together, so entry i describes the same mesh in
            // each.
            manifest.meshGuids.PushBack(MeshId(i));
            manifest.meshSkinned.PushBack(0);
            model::ModelMeshMaterialSlots slots;
            // Mesh i uses material i % 8, so with eight of each every mesh has its own; with more
            // meshes than materials they would share.
            slots.slots.PushBack(core::i32(i % kMaterials));
            manifest.meshMaterialSlots.PushBack(slots);
        }
        for (core::u32 i = 0; i < kMaterials; ++i)
        {
            RefPtr<materials::Material> const pbr =
                materials::CreatePBR(u8"Rock", core::Float4(0.5f, 0.5f, 0.5f, 1.0f), 0.0f, 0.5f, u8"forward");
            materials::MaterialSource material;
            // The material object is just the means of filling the record. What gets stored is the
            // description that MaterialFromSource turns back into a material in the floor case.
            materials::MaterialSource::FromMaterial(*pbr, Guid(), material);
            std::string const name = "Material" + std::to_string(i);
            group->CreateInstanceWithId(MaterialId(i), View(name), material.GetType())->WriteObject(material);
            manifest.materialGuids.PushBack(MaterialId(i));
        }
        // Written after both loops, when its id lists are complete.
        group->CreateInstanceWithId(kModel, u8"Model", manifest.GetType())->WriteObject(manifest);
        resource::ResourceModule const* const modules[] = {
            &geometry::kGeometryResourceModule, &model::kModelResourceModule, &materials::kMaterialsResourceModule};
        resource::NoResourceServices none;
        // The 3 is the length of modules and must follow it when a module is added.
        factories.Create({modules, 3}, core::DefaultAllocator(), none);
    }

    // Takes things down in the reverse of their making: the database refers to the file system, so
    // it goes first, and the folder is removed once nothing uses it.
    ~Assets()
    {
        factories.Clear();
        database.reset();
        files.reset();
        // With an error code remove_all reports failure instead of throwing out of the destructor;
        // a folder that cannot be deleted is left behind.
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    std::string folder;
    std::unique_ptr<vfs::NativeFileSystem> files;
    std::unique_ptr<content::ContentDatabase> database;
    resource::ResourceFactorySet factories;
};

// Made on the first call and destroyed at normal exit, so both cases read the same records.
Assets& TheAssets()
{
    static Assets assets;
    return assets;
}

// Returns the record if its type is T or derives from it, otherwise a null pointer. The callers'
// static_cast to T rests on this test.
template <class T>
RefPtr<core::ISerializable> Read(content::ContentDatabase& database, Guid const& id)
{
    RefPtr<core::ISerializable> record = database.GetInstance(id)->ReadObject();
    return record && core::IsSameOrDerivedFrom(&record->GetType(), T::StaticType()) ? record
                                                                                    : RefPtr<core::ISerializable>();
}

void BuildModel_Quoravel(benchmark::State& state)
{
    Assets& assets = TheAssets();
    for (auto _ : state)
    {
        state.PauseTiming();
        // A fresh manager in every round, so that no round starts with products an earlier one has
        // already bound.
        auto manager = std::make_unique<resource::ResourceManager>(core::DefaultAllocator(), *assets.database, nullptr);
        assets.factories.Register(*manager);
        state.ResumeTiming();
        resource::Proxy<model::ModelResource> const built = manager->Bind<model::ModelResource>(kModel);
        benchmark::DoNotOptimize(built.Get());
        state.PauseTiming();
        // Checked while the clock stands still: the model must exist and its last mesh slot must
        // be filled, or the case is reported as an error instead of a time.
        if (built.Get() == nullptr || built.Get()->meshes[kMeshes - 1] == nullptr)
            state.SkipWithError("the model did not build");
        manager.reset();
        state.ResumeTiming();
    }
}

void BuildModel_Floor(benchmark::State& state)
{
    Assets& assets = TheAssets();
    // Outside the loop because clear keeps the capacity, so the vector grows in the first round
    // and not in the later ones.
    std::vector<RefPtr<core::Object>> products;
    for (auto _ : state)
    {
        // Keeps the manifest alive: the reference below points into this record while the loops
        // read its id lists.
        RefPtr<core::ISerializable> const record = Read<model::ModelManifestSource>(*assets.database, kModel);
        auto const& manifest = static_cast<model::ModelManifestSource const&>(*record);
        for (Guid const& id : manifest.meshGuids)
        {
            RefPtr<core::ISerializable> const mesh = Read<geometry::StaticMeshSource>(*assets.database, id);
            RefPtr<geometry::StaticMesh> product = core::MakeRef<geometry::StaticMesh>(core::DefaultAllocator());
            static_cast<geometry::StaticMeshSource const&>(*mesh).FillStatic(*product);
            // Held as Object so that meshes and materials share one list, which keeps them alive
            // until the untimed clear.
            products.push_back(RefPtr<core::Object>(product));
        }
        for (Guid const& id : manifest.materialGuids)
        {
            RefPtr<core::ISerializable> const material = Read<materials::MaterialSource>(*assets.database, id);
            auto const& source = static_cast<materials::MaterialSource const&>(*material);
            products.push_back(RefPtr<core::Object>(
                materials::MaterialFromSource(core::DefaultAllocator(), source, source.shaderName.View())));
        }
        benchmark::DoNotOptimize(products.data());
        state.PauseTiming();
        // One product per id in the manifest makes 8 + 8 = 16; a manifest that came back short
        // would show here.
        if (products.size() != kMeshes + kMaterials)
            state.SkipWithError("the pieces did not build");
        products.clear();
        state.ResumeTiming();
    }
}

#ifdef NDEBUG
// Optimised builds repeat seven times and report aggregates. Debug builds run once, and as 1 > 1
// is false, that single run is reported itself.
constexpr int kRepetitions = 7;
#else
constexpr int kRepetitions = 1;
#endif

BENCHMARK(BuildModel_Quoravel)
    ->Name("BuildModel/Quoravel")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(kRepetitions > 1);
BENCHMARK(BuildModel_Floor)
    ->Name("BuildModel/floor")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(kRepetitions > 1);

} // namespace

int main(int argc, char** argv)
{
    // Writes the records before the harness starts, not inside whichever case asks for them first.
    TheAssets();
    return quoravel::bench::RunWithPeerRatios(argc, argv);
}
