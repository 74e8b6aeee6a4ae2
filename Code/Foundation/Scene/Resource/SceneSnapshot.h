#pragma once
// A scene's state kept in memory as a binary scene stream in the expanded
// layout (every live entity, prefab members included, with each instance's
// state record and the systems' settings), to put the scene back exactly as
// it was later.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Memory/Allocator.h"

namespace foundation::resource
{
class ResourceManager;
}

namespace foundation::scene
{

class Scene;

class SceneSnapshot
{
public:
    explicit SceneSnapshot(core::IAllocator& allocator) : m_bytes(allocator) {}

    // Made with the scene's allocator; empty when the scene did not write.
    static core::UniquePtr<SceneSnapshot> Capture(Scene& scene);

    // Destroys every root of the scene, drops its prefab instance states and
    // its binary-kept unresolved records (the snapshot brings them back), and
    // reads the snapshot in; resources are resolved when a manager is given.
    // Refused with InvalidArgument, changing nothing, while the scene defers
    // destruction: the old entities would still hold the Guids being read.
    // A failed read returns its error and keeps what was read.
    core::ErrorCode Restore(Scene& scene, resource::ResourceManager* manager) const;

    core::Span<core::u8 const> Bytes() const noexcept { return {m_bytes.Data(), m_bytes.Size()}; }

private:
    core::Array<core::u8> m_bytes;
};

} // namespace foundation::scene
