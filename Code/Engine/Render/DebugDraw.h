#pragma once
// How game scripts draw debug lines, shapes and text into a scene for one
// frame: the scene's "debugDraw" property yields a DebugDraw that forwards
// each call to the render subsystem's list for that scene, which is emptied
// every frame. Without the scene, a script call or a render subsystem the
// calls draw nothing.
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Scene/SceneTable.h"
#include "Foundation/Script.Facades/SceneFacades.h"

namespace foundation::render::debug
{
class DebugDraw;
}

namespace engine::render
{

class DebugDraw
{
public:
    using f32 = foundation::core::f32;
    using Float3 = foundation::core::Float3;
    using Color = foundation::core::Color;
    using Text = foundation::core::BasicString<char8_t>;

    static constexpr f32 kArrowHeadSize = 0.1f;
    static constexpr int kSphereSegments = 24;

    constexpr DebugDraw() = default;
    explicit DebugDraw(foundation::scene::WeakSceneRef scene) noexcept : m_scene(scene) {}

    // The getter of the scene property "debugDraw".
    static DebugDraw ForScene(foundation::script::Scene const& scene);

    void line(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1, f32 r, f32 g, f32 b) const;
    void ray(f32 x, f32 y, f32 z, f32 dx, f32 dy, f32 dz, f32 r, f32 g, f32 b) const;
    void arrow(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1, f32 r, f32 g, f32 b) const;
    void sphere(f32 x, f32 y, f32 z, f32 radius, f32 r, f32 g, f32 b) const;
    void cross(f32 x, f32 y, f32 z, f32 size, f32 r, f32 g, f32 b) const;
    void text(f32 x, f32 y, f32 z, Text label, f32 r, f32 g, f32 b) const;
    void line(Float3 from, Float3 to, Color color) const;
    void line(Float3 from, Float3 to, Color color, bool overlay) const;
    void ray(Float3 origin, Float3 direction, Color color) const;
    void ray(Float3 origin, Float3 direction, Color color, bool overlay) const;
    void wireBox(Float3 min, Float3 max, Color color) const;
    void wireBox(Float3 min, Float3 max, Color color, bool overlay) const;
    void wireSphere(Float3 center, f32 radius, Color color) const;
    void cross(Float3 center, f32 size, Color color) const;
    void cross(Float3 center, f32 size, Color color, bool overlay) const;
    void arrow(Float3 start, Float3 end, Color color) const;
    void arrow(Float3 start, Float3 end, Color color, f32 headSize) const;
    void text(Float3 worldPosition, Text label, Color color) const;
    void screenText(f32 x, f32 y, Text label, Color color) const;
    void screenText(f32 x, f32 y, Text label, Color color, f32 scale) const;

    // The scene's list, or null when the scene is gone or no script call of
    // a run with a render subsystem is under way.
    foundation::render::debug::DebugDraw* TargetList() const;
    foundation::scene::WeakSceneRef SceneRef() const noexcept { return m_scene; }

private:
    foundation::scene::WeakSceneRef m_scene;
};

// "DebugDraw" in "rtti::engine::render": the twenty methods with their
// parameter names (overloads as entries of their own) and a default
// constructor; once per process.
void RttiRegisterValue_DebugDraw();

} // namespace engine::render
