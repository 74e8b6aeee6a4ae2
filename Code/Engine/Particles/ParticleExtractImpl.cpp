/*
 * Turns the live particles of visible effects into records for the render frame. ExtractRenderData
 * rewinds the scratch pools and walks the components; each system's render mode then picks
 * billboards, meshes, lights or trails. The packing code reads the particle streams, moves
 * local-space particles by m_entityWorld and widens a bounding box, and the records point straight
 * into pooled arrays. So m_entityWorld must be set for a component before its systems are packed,
 * and a pooled array must not change once a record refers to it.
 */
#include "Engine/Particles/ParticleComponents.h"
#include "Foundation/Core/Containers/Hash.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Materials/Pipeline.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Resource/ResourceHandle.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Texture/Resource/Texture.h"

#include <algorithm>
#include <cmath>

namespace engine::particles
{

namespace core = foundation::core;
namespace fparticles = foundation::particles;
namespace frender = foundation::render;
namespace scene = foundation::scene;
using core::Float3;
using core::Float4;
using core::Float4x4;
using fparticles::ParticleBlendMode;
using fparticles::ParticleRenderMode;
using fparticles::ParticleSpace;
using fparticles::ParticleSystem;

namespace
{

// Start value of an empty box: the minimum begins at +1e30 and the maximum at -1e30, so the first
// point widened in becomes both corners.
constexpr float kFar = 1e30f;
// Length of the insertion-sorted runs from which the merge passes start; up to 32 particles need
// no merge at all.
constexpr int kSortRun = 32;
// Cap on the lights one system adds per extraction; ExtractLights steps over particles when there
// are at least twice as many.
constexpr int kMaxLightsPerSystem = 200;
// The category the render core files transparent draws under.
constexpr core::u16 kTransparentCategory = 2;

void ExtractWiden(Float3& boundsMin, Float3& boundsMax, Float3 p)
{
    boundsMin = {std::min(boundsMin.x, p.x), std::min(boundsMin.y, p.y), std::min(boundsMin.z, p.z)};
    boundsMax = {std::max(boundsMax.x, p.x), std::max(boundsMax.y, p.y), std::max(boundsMax.z, p.z)};
}

// Only the colour channels are sRGB encoded; alpha is already linear and passes through unchanged.
Float4 ExtractLinear(Float4 c)
{
    return {core::SrgbToLinear(c.x), core::SrgbToLinear(c.y), core::SrgbToLinear(c.z), c.w};
}

// Vectors are rows here, so direction (1, 0, 0) becomes (e[0], e[1], e[2]), with the matrix's
// scale kept. No translation is added, since a direction has no place.
Float3 ExtractDirection(Float3 d, Float4x4 const& m)
{
    float const* const e = m.m;
    return {d.x * e[0] + d.y * e[4] + d.z * e[8], d.x * e[1] + d.y * e[5] + d.z * e[9],
            d.x * e[2] + d.y * e[6] + d.z * e[10]};
}

// The radius is half the box diagonal plus `extra`, which allows for geometry reaching past the
// points in the box. A box from (0, 0, 0) to (2, 4, 4) gives centre (1, 2, 2) and radius 3 plus
// `extra`. The box must hold at least one point, or its corners are still the inverted start
// values.
void ExtractSphere(frender::RenderData& record, Float3 boundsMin, Float3 boundsMax, float extra)
{
    Float3 const centre = (boundsMin + boundsMax) * 0.5f;
    record.boundsCenter = centre;
    record.boundsRadius = core::Length(boundsMax - centre) + extra;
}

// Hands out the pool's arrays in order and makes a new one only when all are taken. The pool holds
// pointers, so its growth does not move an array handed out earlier, and records into that array
// stay valid. A reused array comes back with its old contents, so callers resize and overwrite it
// or clear it.
template <class T>
core::Array<T>* ExtractAcquire(core::Array<core::UniquePtr<core::Array<T>>>& pool, core::u64& used,
                               core::IAllocator& allocator)
{
    // With two arrays in the pool and `used` at 2, a third is made; after a rewind to 0 the same
    // three are handed out again.
    if (used == pool.Size())
        pool.PushBack(core::MakeUnique<core::Array<T>>(allocator));
    return pool[used++].Get();
}

// The pools' array objects come from the scene's allocator.
core::IAllocator& ExtractPoolAllocator(scene::Scene* owner)
{
    return owner != nullptr ? owner->Allocator() : core::DefaultAllocator();
}

} // namespace

core::Array<ParticleBillboardInstance>* ParticleEffectComponentManager::AcquireScratch()
{
    return ExtractAcquire(m_billboardScratch, m_billboardScratchUsed, ExtractPoolAllocator(m_scene));
}

core::Array<Float4x4>* ParticleEffectComponentManager::AcquireXformScratch()
{
    return ExtractAcquire(m_transformScratch, m_transformScratchUsed, ExtractPoolAllocator(m_scene));
}

core::Array<Float4>* ParticleEffectComponentManager::AcquireTintScratch()
{
    return ExtractAcquire(m_tintScratch, m_tintScratchUsed, ExtractPoolAllocator(m_scene));
}

core::Array<TrailVertex>* ParticleEffectComponentManager::AcquireTrailScratch()
{
    return ExtractAcquire(m_trailScratch, m_trailScratchUsed, ExtractPoolAllocator(m_scene));
}

// The result is copied into each billboard instance. Stretched billboards also get 0 and are told
// apart by their nonzero stretch value.
float ParticleEffectComponentManager::OrientationMode(ParticleRenderMode mode)
{
    if (mode == ParticleRenderMode::HorizontalBillboard)
        return 2.0f;
    if (mode == ParticleRenderMode::VerticalBillboard)
        return 1.0f;
    return 0.0f;
}

// Takes the larger of width and height over the live particles. Callers add it to the bounding
// sphere, because their boxes cover particle centres only. Without a size stream it returns 0.5;
// with one but no live particles, 0.
float ParticleEffectComponentManager::LargestSize(ParticleSystem& system)
{
    fparticles::CPUStream<core::Float2>* const sizes = system.Streams().Sizes();
    if (sizes == nullptr)
        return 0.5f;
    int const n = system.AliveCount();
    float largest = 0.0f;
    for (int i = 0; i < n; ++i)
        largest = std::max(largest, std::max((*sizes)[i].x, (*sizes)[i].y));
    return largest;
}

// Looks in effectAsset rather than m_renderResources, and gives null if the asset or its texture
// is not resolved; the record then carries a null texture.
foundation::rhi::TextureView* ParticleEffectComponentManager::SystemTextureView(ParticleEffectComponent const& component,
                                                                              int systemIndex)
{
    fparticles::ParticleEffectResource const* const resource = component.effectAsset.Get();
    if (resource == nullptr)
        return nullptr;
    fparticles::TextureProxy const texture = resource->SystemTexture(systemIndex);
    foundation::texture::Texture* const product = texture.Get();
    return product != nullptr ? product->View() : nullptr;
}

core::u16 ParticleEffectComponentManager::MeshCategoryFor(foundation::materials::Material const* material)
{
    if (material == nullptr)
        return 0;
    // Blend values 0 and 1 map to the categories of the same number, and all others fall into the
    // transparent category 2.
    core::u8 const blend = core::u8(material->Pipeline().blend);
    return blend == 0 ? 0 : blend == 1 ? 1 : 2;
}

void ParticleEffectComponentManager::ExtractRenderData(frender::ExtractedScene& scene)
{
    foundation::profiler::ScopedProfile scope("Particles.Extract");
    // Rewinding lets this extraction overwrite the arrays of the last one. It happens once, before
    // the loop, because the records of all components must stay valid together; a rewind per
    // component would hand the first component's arrays to the second.
    m_billboardScratchUsed = 0;
    m_trailScratchUsed = 0;
    m_transformScratchUsed = 0;
    m_tintScratchUsed = 0;
    core::Span<scene::EntityHandle const> const owners = OwnerHandles();
    for (core::u32 i = 0; i < owners.Size(); ++i)
        if (ParticleEffectComponent* component = GetAt(i, owners[i]))
            ExtractComponent(*component, owners[i], scene);
}

void ParticleEffectComponentManager::ExtractComponent(ParticleEffectComponent& component, scene::EntityHandle entity,
                                                      frender::ExtractedScene& scene)
{
    // An instance exists only after an effect was attached or set, so a component still waiting
    // for its asset is passed over here.
    if (!component.visible || !component.m_instance)
        return;
    if (m_scene != nullptr)
    {
        // Inactive entities are not stepped either, so their frozen particles are hidden rather
        // than drawn in place.
        if (!m_scene->IsEffectivelyActive(entity))
            return;
        m_entityWorld = m_scene->GetWorldMatrix(entity);
    }
    else
    {
        m_entityWorld = Float4x4::Identity();
    }
    fparticles::ParticleEffect* const effect = component.m_instance->Effect();
    if (effect == nullptr)
        return;
    for (int systemIndex = 0; systemIndex < effect->SystemCount(); ++systemIndex)
    {
        ParticleSystem* const system = effect->GetSystem(systemIndex);
        if (system == nullptr)
            continue;
        switch (system->renderMode)
        {
        // Trail and mesh systems are called without a count test because they test it themselves;
        // the mesh path refreshes its material cache first, even with no live particles.
        case ParticleRenderMode::Trail:
            ExtractTrailSystem(*system, component, systemIndex, scene);
            break;
        case ParticleRenderMode::Mesh:
            ExtractMeshSystem(*system, component, entity, systemIndex, scene);
            break;
        case ParticleRenderMode::Light:
            // A light system is drawn as well as lit: its particles also become billboards. The
            // count test keeps empty boxes away from ExtractSphere.
            if (system->AliveCount() > 0)
            {
                ExtractLights(*system, component, scene);
                ExtractBillboards(*system, component, systemIndex, scene);
            }
            break;
        default:
            if (system->AliveCount() > 0)
                ExtractBillboards(*system, component, systemIndex, scene);
            break;
        }
    }
}

void ParticleEffectComponentManager::ExtractBillboards(ParticleSystem& system, ParticleEffectComponent& component,
                                                       int systemIndex, frender::ExtractedScene& scene)
{
    // Records tagged with another renderer's id would be read as its own.
    if (!m_hasBillboardRenderer)
        return;
    int const n = system.AliveCount();
    core::Array<ParticleBillboardInstance>* const scratch = AcquireScratch();
    // Sized up front because PackBillboards writes by index, and because the record keeps the
    // address, which later growth could change.
    scratch->Resize(core::usize(n));
    Float3 boundsMin{kFar, kFar, kFar};
    Float3 boundsMax{-kFar, -kFar, -kFar};
    // Alpha blending looks right only when farther particles are drawn first. Other blend modes
    // skip the cost of the sort and keep stream order.
    int const* const order = system.sortParticles && system.blendMode == ParticleBlendMode::Alpha
                                 ? BuildBackToFrontOrder(system)
                                 : nullptr;
    PackBillboards(system, scratch->Data(), boundsMin, boundsMax, order);
    ParticleBillboardRenderData* const record = scene.Add<ParticleBillboardRenderData>();
    // The packed array then simply stays taken until the next extraction rewinds the pool.
    if (record == nullptr)
        return;
    record->category = kTransparentCategory;
    record->rendererId = m_billboardRendererId;
    record->instances = scratch->Data();
    record->instanceCount = core::u32(n);
    record->texture = SystemTextureView(component, systemIndex);
    record->blendMode = system.blendMode;
    ExtractSphere(*record, boundsMin, boundsMax, LargestSize(system));
}

// Writes one instance per live particle, so `out` must have room for AliveCount() entries. A
// stream the system lacks is null and is replaced by a default: the origin, size 0.1, no rotation,
// white. Positions and the box are in world space, and the box is only widened, so the caller must
// start it empty.
void ParticleEffectComponentManager::PackBillboards(ParticleSystem& system, ParticleBillboardInstance* out,
                                                    Float3& boundsMin, Float3& boundsMax, int const* order)
{
    fparticles::ParticleStreamContainer& streams = system.Streams();
    fparticles::CPUStream<Float3>* const positions = streams.Positions();
    fparticles::CPUStream<core::Float2>* const sizes = streams.Sizes();
    fparticles::CPUStream<float>* const rotations = streams.Rotations();
    fparticles::CPUStream<Float4>* const colors = streams.Colors();
    fparticles::CPUStream<float>* const ages = streams.Ages();
    fparticles::CPUStream<float>* const lifetimes = streams.Lifetimes();
    fparticles::CPUStream<Float3>* const velocities = streams.Velocities();
    bool const local = system.simulationSpace == ParticleSpace::Local;
    bool const stretched = system.renderMode == ParticleRenderMode::StretchedBillboard;
    float const orientation = OrientationMode(system.renderMode);
    // A distance of 0 tells the reader of the instance that soft particles are off.
    float const soft = system.softParticles ? system.softDistance : 0.0f;
    fparticles::FlipbookSettings const& flipbook = system.flipbook;
    // A sheet of one cell has nothing to animate, and FrameUV needs an age. The product is taken
    // in 64 bits so that large column and row counts do not overflow: 4 by 1 is animated, 1 by 1
    // is not.
    bool const animated =
        flipbook.enabled && core::i64(flipbook.columns) * core::i64(flipbook.rows) >= 2 && ages != nullptr;
    int const n = system.AliveCount();
    for (int i = 0; i < n; ++i)
    {
        // `i` is the place in drawing order and `p` the particle shown there; each stream below
        // must be read at `p`, or a sorted particle would mix its data with another's.
        int const p = order != nullptr ? order[i] : i;
        ParticleBillboardInstance& instance = out[i];
        Float3 position = positions != nullptr ? (*positions)[p] : Float3{};
        if (local)
            position = core::TransformPoint(position, m_entityWorld);
        instance.position = position;
        instance.size = sizes != nullptr ? (*sizes)[p] : core::Float2{0.1f, 0.1f};
        instance.rotation = rotations != nullptr ? (*rotations)[p] : 0.0f;
        instance.orientation = orientation;
        instance.softDistance = soft;
        instance.color = colors != nullptr ? ExtractLinear((*colors)[p]) : Float4{1.0f, 1.0f, 1.0f, 1.0f};
        float ratio = 0.0f;
        // The test prevents a division by zero; without a usable lifetime the ratio stays 0. Age
        // 1.5 of lifetime 2 gives 0.75.
        if (ages != nullptr && lifetimes != nullptr && (*lifetimes)[p] > 0.0f)
            ratio = (*ages)[p] / (*lifetimes)[p];
        if (animated)
        {
            Float4 const cell = flipbook.FrameUV(ratio, (*ages)[p]);
            // FrameUV supplies the corner of the cell, and the size follows from the grid: 4
            // columns and 2 rows give cells of 0.25 by 0.5.
            instance.uvRect = {cell.x, cell.y, 1.0f / float(flipbook.columns), 1.0f / float(flipbook.rows)};
        }
        else
        {
            instance.uvRect = {0.0f, 0.0f, 1.0f, 1.0f};
        }
        Float3 axis;
        // A local velocity needs the entity's rotation and scale but not its translation, hence
        // ExtractDirection and not TransformPoint.
        if (stretched && velocities != nullptr)
            axis = local ? ExtractDirection((*velocities)[p], m_entityWorld) : (*velocities)[p];
        instance.stretchAxis = axis;
        instance.stretch = stretched ? 0.1f : 0.0f;
        ExtractWiden(boundsMin, boundsMax, position);
    }
}

// Sorts particle indices by falling distance from the camera: insertion sort on runs of 32, then
// bottom-up merging. Particles at equal distance keep their stream order, which avoids needless
// swaps between frames. The result lies in m_sortOrder, so it holds only until the next call and
// must be used before another system is sorted.
int const* ParticleEffectComponentManager::BuildBackToFrontOrder(ParticleSystem& system)
{
    foundation::profiler::ScopedProfile scope("Particles.Sort");
    int const n = system.AliveCount();
    fparticles::CPUStream<Float3>* const positions = system.Streams().Positions();
    if (positions == nullptr)
        return nullptr;
    bool const local = system.simulationSpace == ParticleSpace::Local;
    m_sortOrder.Resize(core::usize(n));
    m_sortKeys.Resize(core::usize(n));
    int* const order = m_sortOrder.Data();
    float* const keys = m_sortKeys.Data();
    for (int i = 0; i < n; ++i)
    {
        Float3 q = (*positions)[i];
        if (local)
            q = core::TransformPoint(q, m_entityWorld);
        order[i] = i;
        // Squared distance ranks the same as distance and saves the root. Keys stay indexed by
        // particle while only the indices in `order` move.
        keys[i] = core::LengthSquared(q - m_cameraPosition);
    }
    // For 70 particles the runs are 0 to 31, 32 to 63 and 64 to 69.
    for (int start = 0; start < n; start += kSortRun)
    {
        int const end = std::min(start + kSortRun, n);
        for (int i = start + 1; i < end; ++i)
        {
            int const moving = order[i];
            float const key = keys[moving];
            int j = i;
            // The strict comparison stops at an equal key, which keeps the sort stable: keys 4, 9,
            // 9 give the order 1, 2, 0.
            for (; j > start && keys[order[j - 1]] < key; --j)
                order[j] = order[j - 1];
            order[j] = moving;
        }
    }
    if (n > kSortRun)
    {
        if (m_sortMergeBuffer.Capacity() < core::usize(n))
            m_sortMergeBuffer.Reserve(core::usize(n));
        // Each pass merges neighbouring runs and doubles their length. With 70 particles, width 32
        // merges the first two runs and copies the third; width 64 merges 0 to 63 with 64 to 69,
        // and 128 >= 70 then ends the loop.
        for (int width = kSortRun;; width *= 2)
        {
            m_sortMergeBuffer.Resize(core::usize(n));
            int* const merged = m_sortMergeBuffer.Data();
            int out = 0;
            for (int j = 0; j < n; j += 2 * width)
            {
                int left = j;
                // Both ends are clipped to n. A last run without a partner gets an empty right
                // side and is copied unchanged.
                int const leftEnd = std::min(j + width, n);
                int right = leftEnd;
                int const rightEnd = std::min(j + 2 * width, n);
                // The right run goes first only when strictly farther, so ties take the left one
                // and stability survives the merge.
                while (left < leftEnd && right < rightEnd)
                    merged[out++] = keys[order[right]] > keys[order[left]] ? order[right++] : order[left++];
                while (left < leftEnd)
                    merged[out++] = order[left++];
                while (right < rightEnd)
                    merged[out++] = order[right++];
            }
            // Copied back after each pass, because the next pass and the caller both read from
            // m_sortOrder.
            std::copy(merged, merged + n, order);
            if (2 * width >= n)
                break;
        }
    }
    return m_sortOrder.Data();
}

// Makes one instanced mesh record for the system. The component's own mesh and material take
// precedence over those of the effect resource, each independently of the other, and without a
// mesh nothing is drawn.
void ParticleEffectComponentManager::ExtractMeshSystem(ParticleSystem& system, ParticleEffectComponent& component,
                                                       scene::EntityHandle entity, int systemIndex,
                                                       frender::ExtractedScene& scene)
{
    foundation::geometry::StaticMesh* mesh = component.mesh.Get();
    float scale = component.meshScale;
    if (mesh == nullptr)
    {
        // The scale goes with the mesh: the component's meshScale belongs to the component's mesh,
        // the system's to the effect's mesh.
        scale = system.meshScale;
        if (component.m_renderResources)
            mesh = component.m_renderResources->SystemMesh(systemIndex).Get();
    }
    foundation::materials::Material* material = component.material.Get();
    core::Array<core::RefPtr<foundation::materials::Material>>* slots = nullptr;
    if (material == nullptr && component.m_renderResources && systemIndex >= 0)
    {
        if (core::usize(systemIndex) >= component.m_materialCache.Size())
            component.m_materialCache.Resize(core::usize(systemIndex) + 1);
        // Taken only after the resize above, which may move the inner arrays and leave an earlier
        // reference dangling.
        core::Array<core::RefPtr<foundation::materials::Material>>& entry =
            component.m_materialCache[core::usize(systemIndex)];
        core::Array<fparticles::MaterialProxy> const& list =
            component.m_renderResources->SystemMaterials(systemIndex);
        entry.Resize(list.Size());
        // Filled afresh at each extraction, so materials that resolve or reload later are picked
        // up. The counted references keep alive the materials whose raw pointers go into the
        // record.
        for (core::usize k = 0; k < list.Size(); ++k)
            entry[k] = core::RefPtr<foundation::materials::Material>(list[k].Get());
        // Slot 0 doubles as the record's single material and alone decides the category, even when
        // other slots blend differently.
        if (!entry.IsEmpty())
        {
            slots = &entry;
            material = entry[0].Get();
        }
    }
    int const n = system.AliveCount();
    if (n < 1 || mesh == nullptr)
        return;
    core::Array<Float4x4>* const transforms = AcquireXformScratch();
    core::Array<Float4>* const tints = AcquireTintScratch();
    transforms->Resize(core::usize(n));
    tints->Resize(core::usize(n));
    Float3 boundsMin{kFar, kFar, kFar};
    Float3 boundsMax{-kFar, -kFar, -kFar};
    PackMeshTransforms(system, scale, transforms->Data(), tints->Data(), boundsMin, boundsMax);
    frender::MultiMeshRenderData* const record = scene.Add<frender::MultiMeshRenderData>();
    if (record == nullptr)
        return;
    record->category = MeshCategoryFor(material);
    record->rendererId = m_meshRendererId;
    record->mesh = mesh;
    record->material = material;
    // A single slot is already covered by record->material, so only two or more need a list.
    if (slots != nullptr && slots->Size() >= 2)
    {
        // The record lives one frame: the slot list goes into the frame arena.
        void* memory = scene.Arena().Allocate(sizeof(foundation::materials::Material*) * slots->Size(),
                                              alignof(foundation::materials::Material*));
        // If the arena has no memory, the record falls back to the material of slot 0 for the
        // whole mesh.
        if (memory != nullptr)
        {
            auto** list = static_cast<foundation::materials::Material**>(memory);
            for (core::usize k = 0; k < slots->Size(); ++k)
                list[k] = (*slots)[k].Get();
            record->materials = list;
            record->materialCount = core::u32(slots->Size());
        }
    }
    // Entity and system name the set; the scene serial keeps two scenes'
    // sets apart.
    core::u64 const local = (core::u64(entity.index) << 16) | core::u64(core::u32(systemIndex) & 0xFFFFu);
    core::u64 const serial = scene.SceneSerial();
    // The serial's hash seeds the hash of `local`, so both enter the key. Entity index 5 with
    // system 2 gives a `local` of 5 * 65536 + 2 = 327682; the low 16 bits hold the system, so
    // entities and systems do not overlap.
    core::u64 key = core::Fnv1a64(&serial, sizeof serial);
    key = core::Fnv1a64(&local, sizeof local, key);
    record->setKey = key;
    record->instances = transforms->Data();
    record->colors = tints->Data();
    record->instanceCount = core::u32(n);
    // One counter serves all records of this manager, and each record takes a new number because
    // its transforms are packed anew at every extraction.
    record->revision = ++m_meshDataVersion;
    ExtractSphere(*record, boundsMin, boundsMax, LargestSize(system) * scale);
}

// Both output arrays need AliveCount() entries. Each mesh is scaled uniformly by the x size times
// `meshScale`, so 0.5 and 2 give 1; the y size is not used. Missing streams fall back to defaults
// as in PackBillboards.
void ParticleEffectComponentManager::PackMeshTransforms(ParticleSystem& system, float meshScale, Float4x4* transforms,
                                                        Float4* tints, Float3& boundsMin, Float3& boundsMax)
{
    fparticles::ParticleStreamContainer& streams = system.Streams();
    fparticles::CPUStream<Float3>* const positions = streams.Positions();
    fparticles::CPUStream<core::Float2>* const sizes = streams.Sizes();
    fparticles::CPUStream<float>* const rotations = streams.Rotations();
    fparticles::CPUStream<Float3>* const axes = streams.Axes();
    fparticles::CPUStream<Float4>* const colors = streams.Colors();
    bool const local = system.simulationSpace == ParticleSpace::Local;
    int const n = system.AliveCount();
    for (int i = 0; i < n; ++i)
    {
        Float3 p = positions != nullptr ? (*positions)[i] : Float3{};
        float const s = (sizes != nullptr ? (*sizes)[i].x : 0.1f) * meshScale;
        core::Quaternion rotation = core::Quaternion::Identity;
        if (rotations != nullptr)
        {
            Float3 axis = axes != nullptr ? (*axes)[i] : Float3{0.0f, 1.0f, 0.0f};
            float const lengthSquared = core::LengthSquared(axis);
            // The rotation needs an axis of unit length. One no longer than 0.001 cannot be
            // normalized reliably and becomes the Y axis; (0, 0, 2) has squared length 4 and is
            // scaled by 0.5 to (0, 0, 1).
            axis = lengthSquared <= 1e-6f ? Float3{0.0f, 1.0f, 0.0f} : axis * (1.0f / std::sqrt(lengthSquared));
            rotation = core::Quaternion::FromAxisAngle(axis, (*rotations)[i]);
        }
        Float4x4 const m = core::Transform(p, rotation, Float3{s, s, s}).ToMatrix();
        if (local)
        {
            // With row vectors the left matrix applies first: the particle's own transform, then
            // the entity's. `p` is moved separately because the bounds need its world position.
            transforms[i] = m * m_entityWorld;
            p = core::TransformPoint(p, m_entityWorld);
        }
        else
        {
            transforms[i] = m;
        }
        tints[i] = colors != nullptr ? ExtractLinear((*colors)[i]) : Float4{1.0f, 1.0f, 1.0f, 1.0f};
        ExtractWiden(boundsMin, boundsMax, p);
    }
}

// Adds point lights for at most 200 live particles, straight into the scene and without a scratch
// array. Unlike billboards, particles without a position stream give no light.
void ParticleEffectComponentManager::ExtractLights(ParticleSystem& system, ParticleEffectComponent& component,
                                                   frender::ExtractedScene& scene)
{
    fparticles::CPUStream<Float3>* const positions = system.Streams().Positions();
    fparticles::CPUStream<Float4>* const colors = system.Streams().Colors();
    if (positions == nullptr)
        return;
    int const n = system.AliveCount();
    if (n <= 0)
        return;
    core::u32 const maxLights = core::u32(std::min(n, kMaxLightsPerSystem));
    // The stride thins out large systems: 500 particles give stride 2 and lights at 0, 2, 4 up to
    // 398, where the cap ends the loop. With 350 the stride is 1 and the first 200 are lit.
    core::u32 stride = core::u32(n) / (maxLights >= 2 ? maxLights : 1u);
    if (stride == 0)
        stride = 1;
    bool const local = system.simulationSpace == ParticleSpace::Local;
    core::u32 added = 0;
    for (core::u32 i = 0; i < core::u32(n) && added < maxLights; i += stride, ++added)
    {
        frender::GpuLight light;
        Float3 position = (*positions)[int(i)];
        light.position = local ? core::TransformPoint(position, m_entityWorld) : position;
        light.range = component.lightRange;
        Float4 const color = colors != nullptr ? ExtractLinear((*colors)[int(i)]) : Float4{1.0f, 1.0f, 1.0f, 1.0f};
        light.color = {color.x, color.y, color.z};
        // Alpha dims the light, so a particle fading out takes its light with it: alpha 0.5 at
        // lightIntensity 4 gives 2.
        light.intensity = color.w * component.lightIntensity;
        // A point light shines in all directions, so the direction and the cone cosines are mere
        // fillers.
        light.direction = {0.0f, -1.0f, 0.0f};
        light.type = core::u32(frender::LightType::Point);
        light.cosInner = 1.0f;
        light.cosOuter = 1.0f;
        light.shadowIndex = -1.0f;
        light.shadowStrength = 1.0f;
        scene.AddLight(light);
    }
}

// Builds a camera-facing ribbon for each live particle from its ring of recorded points, two
// triangles per pair of neighbouring points, and puts the ribbons of the whole system into one
// vertex list and one record.
void ParticleEffectComponentManager::ExtractTrailSystem(ParticleSystem& system, ParticleEffectComponent& component,
                                                        int systemIndex, frender::ExtractedScene& scene)
{
    int const maxPoints = system.TrailMaxPoints();
    int const alive = system.AliveCount();
    // One point makes no segment. The billboard renderer is needed as well, because trail records
    // are tagged with its id.
    if (maxPoints < 2 || alive < 1 || !m_hasBillboardRenderer)
        return;
    core::Span<fparticles::ParticleTrailState const> const states = system.TrailStates();
    core::Span<fparticles::TrailPoint const> const points = system.TrailPoints();
    float const now = system.TotalTime();
    // The lower limit avoids a division by zero when the trail lifetime is 0.
    float const fadeScale = 1.0f / std::max(0.001f, system.trail.lifetime);
    bool const local = system.simulationSpace == ParticleSpace::Local;
    core::Array<TrailVertex>* const vertices = AcquireTrailScratch();
    // Vertices are appended rather than written by index, so leftovers of an earlier extraction
    // must go first.
    vertices->Clear();
    Float3 boundsMin{kFar, kFar, kFar};
    Float3 boundsMax{-kFar, -kFar, -kFar};
    float const w0 = system.trail.widthStart;
    float const w1 = system.trail.widthEnd;
    // The state list may be shorter than the live count; particles beyond it get no trail.
    int const particles = std::min(alive, int(states.Size()));
    for (int t = 0; t < particles; ++t)
    {
        fparticles::ParticleTrailState const& state = states[core::usize(t)];
        int const c = std::min(maxPoints, state.count);
        if (c < 2)
            continue;
        // Each particle owns maxPoints consecutive slots, so particle 3 with 8 points per trail
        // starts at slot 24.
        core::usize const base = core::usize(t) * core::usize(maxPoints);
        for (int j = 1; j < c; ++j)
        {
            // Walks backward from the head of the ring. The second modulo lifts negative results
            // into range: with 8 slots, head 1 and j = 3, the slots are -1 and -2, which become 7
            // and 6.
            int const ringA = ((state.head - (j - 1)) % maxPoints + maxPoints) % maxPoints;
            int const ringB = ((state.head - j) % maxPoints + maxPoints) % maxPoints;
            // Ends this trail rather than read past the end of the point list.
            if (base + core::usize(std::max(ringA, ringB)) >= points.Size())
                break;
            fparticles::TrailPoint const& pointA = points[base + core::usize(ringA)];
            fparticles::TrailPoint const& pointB = points[base + core::usize(ringB)];
            Float3 const a = local ? core::TransformPoint(pointA.position, m_entityWorld) : pointA.position;
            Float3 const b = local ? core::TransformPoint(pointB.position, m_entityWorld) : pointB.position;
            Float3 const d = a - b;
            // Points closer than 0.0001 give no reliable direction. Skipping the pair does not
            // shift the widths of later segments, which depend on j alone.
            if (core::LengthSquared(d) < 1e-8f)
                continue;
            Float3 const dir = core::Normalized(d);
            // The side vector is perpendicular both to the segment and to the line from the camera
            // to its middle, which turns the ribbon's flat face to the viewer. A segment seen
            // end-on gives a cross product near zero and is left out.
            Float3 const toMid = core::Normalized((a + b) * 0.5f - m_cameraPosition);
            Float3 side = core::Cross(dir, toMid);
            if (core::LengthSquared(side) < 1e-8f)
                continue;
            side = core::Normalized(side);
            // Each end fades by its own age, limited to 0 to 1. With a trail lifetime of 2, a
            // point 0.5 old keeps 1 - 0.5 * 0.5 = 0.75 of its alpha.
            float const fadeA = std::clamp(1.0f - (now - pointA.time) * fadeScale, 0.0f, 1.0f);
            float const fadeB = std::clamp(1.0f - (now - pointB.time) * fadeScale, 0.0f, 1.0f);
            // Width follows the place in the trail, not the age, and is halved because it is laid
            // off to both sides. With 5 points, widths 1 to 0 and j = 2, hA is 0.375 and hB is
            // 0.25. The span is at least 1, as c is at least 2.
            float const span = float(c - 1);
            float const hA = (w0 + (float(j - 1) / span) * (w1 - w0)) * 0.5f;
            float const hB = (w0 + (float(j) / span) * (w1 - w0)) * 0.5f;
            Float4 colA = ExtractLinear(pointA.color);
            colA.w *= fadeA;
            Float4 colB = ExtractLinear(pointB.color);
            colB.w *= fadeB;
            Float3 const aPlus = a + side * hA;
            Float3 const aMinus = a - side * hA;
            Float3 const bPlus = b + side * hB;
            Float3 const bMinus = b - side * hB;
            // The two triangles share the edge from aMinus to bPlus and wind the same way. The
            // texture is sampled across the ribbon only: v is 0 on the plus side and 1 on the
            // minus side, while u stays at 0.5.
            vertices->PushBack(TrailVertex{aPlus, {0.5f, 0.0f}, colA});
            vertices->PushBack(TrailVertex{aMinus, {0.5f, 1.0f}, colA});
            vertices->PushBack(TrailVertex{bPlus, {0.5f, 0.0f}, colB});
            vertices->PushBack(TrailVertex{aMinus, {0.5f, 1.0f}, colA});
            vertices->PushBack(TrailVertex{bMinus, {0.5f, 1.0f}, colB});
            vertices->PushBack(TrailVertex{bPlus, {0.5f, 0.0f}, colB});
            // The ribbon's edges are widened in, not the recorded points, so the box already
            // includes the width.
            ExtractWiden(boundsMin, boundsMax, aPlus);
            ExtractWiden(boundsMin, boundsMax, aMinus);
            ExtractWiden(boundsMin, boundsMax, bPlus);
            ExtractWiden(boundsMin, boundsMax, bMinus);
        }
    }
    // Short or degenerate trails may leave no triangle at all; the box is then still inverted and
    // must not reach ExtractSphere.
    if (vertices->IsEmpty())
        return;
    ParticleTrailRenderData* const record = scene.Add<ParticleTrailRenderData>();
    if (record == nullptr)
        return;
    record->category = kTransparentCategory;
    record->rendererId = m_billboardRendererId;
    // The address is taken only after the last push, since growth while appending may move the
    // vertices.
    record->vertices = vertices->Data();
    record->vertexCount = core::u32(vertices->Size());
    record->texture = SystemTextureView(component, systemIndex);
    record->blendMode = system.blendMode;
    ExtractSphere(*record, boundsMin, boundsMax, w0);
}

} // namespace engine::particles
