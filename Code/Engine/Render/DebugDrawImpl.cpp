/*
 * Turns script calls into draw calls on the render subsystem's debug list for one scene. A
 * DebugDraw holds no more than a weak scene reference; each drawing call asks TargetList() for the
 * list at that moment and does nothing when it gets null. Overloads taking separate colour numbers
 * build an opaque Color, while the short forms of the Color overloads forward to a longer one with
 * the default filled in. RttiRegisterValue_DebugDraw() makes the methods known to reflection by
 * name.
 */
#include "Engine/Render/DebugDraw.h"
#include "Engine/Render/RenderSubsystem.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Render/Debug/DebugDraw.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script/ScriptCallScope.h"

namespace engine::render
{

namespace fscript = foundation::script;
using List = foundation::render::debug::DebugDraw;
using Float3 = DebugDraw::Float3;
using Color = DebugDraw::Color;
using Text = DebugDraw::Text;
using f32 = DebugDraw::f32;

namespace
{

// The overloads with separate r, g and b have no alpha parameter, so full alpha is supplied here.
Color Opaque(f32 r, f32 g, f32 b)
{
    return Color{r, g, b, 1.0f};
}

// Passes the characters on by pointer and length. The label parameters are taken by value, so the
// characters stay alive until the draw call has returned.
List::Text View(Text const& text)
{
    return List::Text(text.Data(), text.Size());
}

} // namespace

// Does no lookup, so it succeeds even where drawing is impossible; that shows later as a null
// TargetList().
DebugDraw DebugDraw::ForScene(fscript::Scene const& scene)
{
    return DebugDraw(scene.SceneRef());
}

// Walks from the weak scene reference to the current script context, to its RenderScriptBinding
// and on to the subsystem, giving null at the first link that is absent. The result is looked up
// for each call and not stored, so a script that keeps its DebugDraw does not hold on to an old
// list.
List* DebugDraw::TargetList() const
{
    foundation::scene::Scene* scene = m_scene.Get();
    if (scene == nullptr)
        return nullptr;
    // The context belongs to the script call under way, so engine code that calls a drawing method
    // outside of one draws nothing.
    fscript::IScriptContext* context = fscript::detail::CurrentScriptContextSlot();
    if (context == nullptr)
        return nullptr;
    // A binding can exist while its subsystem pointer is null, so both are tested before the
    // dereference below.
    RenderScriptBinding* binding = context->FindService<RenderScriptBinding>();
    if (binding == nullptr || binding->subsystem == nullptr)
        return nullptr;
    return &binding->subsystem->DebugScene(*scene);
}

// The closing false is the overlay flag; the forms with separate numbers do not offer it, and
// scripts that want an overlay use the Float3 overload.
void DebugDraw::line(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1, f32 r, f32 g, f32 b) const
{
    if (List* list = TargetList())
        list->DrawLine(Float3{x0, y0, z0}, Float3{x1, y1, z1}, Opaque(r, g, b), false);
}

// dx, dy, dz are a direction from the origin and not an end point: from (1, 0, 0) with (0, 2, 0)
// the ray heads along +Y, not towards (0, 2, 0).
void DebugDraw::ray(f32 x, f32 y, f32 z, f32 dx, f32 dy, f32 dz, f32 r, f32 g, f32 b) const
{
    if (List* list = TargetList())
        list->DrawRay(Float3{x, y, z}, Float3{dx, dy, dz}, Opaque(r, g, b), false);
}

// Unlike ray(), the second triple is the point where the arrow ends.
void DebugDraw::arrow(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1, f32 r, f32 g, f32 b) const
{
    if (List* list = TargetList())
        list->DrawArrow(Float3{x0, y0, z0}, Float3{x1, y1, z1}, Opaque(r, g, b), kArrowHeadSize, false);
}

// The script name is `sphere`, but it draws the same wire sphere as wireSphere(), with the same
// segment count.
void DebugDraw::sphere(f32 x, f32 y, f32 z, f32 radius, f32 r, f32 g, f32 b) const
{
    if (List* list = TargetList())
        list->DrawWireSphere(Float3{x, y, z}, radius, Opaque(r, g, b), kSphereSegments, false);
}

void DebugDraw::cross(f32 x, f32 y, f32 z, f32 size, f32 r, f32 g, f32 b) const
{
    if (List* list = TargetList())
        list->DrawCross(Float3{x, y, z}, size, Opaque(r, g, b), false);
}

// The position is in the scene's world, as in the Float3 overload; text has no overlay choice in
// either form.
void DebugDraw::text(f32 x, f32 y, f32 z, Text label, f32 r, f32 g, f32 b) const
{
    if (List* list = TargetList())
        list->DrawText3D(Float3{x, y, z}, View(label), Opaque(r, g, b));
}

// Forwards to the overload with the flag, so the null test stays in one place; the other short
// forms below do the same.
void DebugDraw::line(Float3 from, Float3 to, Color color) const
{
    line(from, to, color, false);
}

void DebugDraw::line(Float3 from, Float3 to, Color color, bool overlay) const
{
    if (List* list = TargetList())
        list->DrawLine(from, to, color, overlay);
}

void DebugDraw::ray(Float3 origin, Float3 direction, Color color) const
{
    ray(origin, direction, color, false);
}

void DebugDraw::ray(Float3 origin, Float3 direction, Color color, bool overlay) const
{
    if (List* list = TargetList())
        list->DrawRay(origin, direction, color, overlay);
}

void DebugDraw::wireBox(Float3 min, Float3 max, Color color) const
{
    wireBox(min, max, color, false);
}

// The box is given by two opposite corners and not by a centre and a size.
void DebugDraw::wireBox(Float3 min, Float3 max, Color color, bool overlay) const
{
    if (List* list = TargetList())
        list->DrawWireBox(min, max, color, overlay);
}

// Both the segment count and the overlay flag are fixed here, since this method has no longer
// overload.
void DebugDraw::wireSphere(Float3 center, f32 radius, Color color) const
{
    if (List* list = TargetList())
        list->DrawWireSphere(center, radius, color, kSphereSegments, false);
}

void DebugDraw::cross(Float3 center, f32 size, Color color) const
{
    cross(center, size, color, false);
}

void DebugDraw::cross(Float3 center, f32 size, Color color, bool overlay) const
{
    if (List* list = TargetList())
        list->DrawCross(center, size, color, overlay);
}

void DebugDraw::arrow(Float3 start, Float3 end, Color color) const
{
    arrow(start, end, color, kArrowHeadSize);
}

// The fourth argument is a head size, where line(), ray(), wireBox() and cross() take the overlay
// flag. In C++ a bool passed here compiles and becomes a size of 1.0 or 0.0.
void DebugDraw::arrow(Float3 start, Float3 end, Color color, f32 headSize) const
{
    if (List* list = TargetList())
        list->DrawArrow(start, end, color, headSize, false);
}

void DebugDraw::text(Float3 worldPosition, Text label, Color color) const
{
    if (List* list = TargetList())
        list->DrawText3D(worldPosition, View(label), color);
}

void DebugDraw::screenText(f32 x, f32 y, Text label, Color color) const
{
    screenText(x, y, label, color, 1.0f);
}

// x and y are a position on the screen, so neither the camera nor the scene's world space moves
// this text. The short form passes a scale of 1.
void DebugDraw::screenText(f32 x, f32 y, Text label, Color color, f32 scale) const
{
    if (List* list = TargetList())
        list->DrawScreenText(x, y, View(label), color, scale);
}

// Overloads share one reflected name and are told apart by their parameters, so a new C++ overload
// stays unknown to reflection until it gets its own entry here.
void RttiRegisterValue_DebugDraw()
{
    static bool const once = []
    {
        using Self = DebugDraw;
        // The casts pick one overload each, as the address of an overloaded method is ambiguous.
        // `sphere` and `wireSphere` have a single form and need none; giving either a second
        // overload would require a cast here. The names after the method name follow the order of
        // its parameters, and the static keeps the data alive after the lambda returns.
        static foundation::core::TypeData data =
            foundation::core::TypeBuilder<DebugDraw>("DebugDraw", "rtti::engine::render")
                .Method<static_cast<void (Self::*)(f32, f32, f32, f32, f32, f32, f32, f32, f32) const>(&Self::line)>(
                    "line", "x0", "y0", "z0", "x1", "y1", "z1", "r", "g", "b")
                .Method<static_cast<void (Self::*)(f32, f32, f32, f32, f32, f32, f32, f32, f32) const>(&Self::ray)>(
                    "ray", "x", "y", "z", "dx", "dy", "dz", "r", "g", "b")
                .Method<static_cast<void (Self::*)(f32, f32, f32, f32, f32, f32, f32, f32, f32) const>(&Self::arrow)>(
                    "arrow", "x0", "y0", "z0", "x1", "y1", "z1", "r", "g", "b")
                .Method<&Self::sphere>("sphere", "x", "y", "z", "radius", "r", "g", "b")
                .Method<static_cast<void (Self::*)(f32, f32, f32, f32, f32, f32, f32) const>(&Self::cross)>(
                    "cross", "x", "y", "z", "size", "r", "g", "b")
                .Method<static_cast<void (Self::*)(f32, f32, f32, Text, f32, f32, f32) const>(&Self::text)>(
                    "text", "x", "y", "z", "label", "r", "g", "b")
                .Method<static_cast<void (Self::*)(Float3, Float3, Color) const>(&Self::line)>("line", "from", "to",
                                                                                             "color")
                .Method<static_cast<void (Self::*)(Float3, Float3, Color, bool) const>(&Self::line)>(
                    "line", "from", "to", "color", "overlay")
                .Method<static_cast<void (Self::*)(Float3, Float3, Color) const>(&Self::ray)>("ray", "origin",
                                                                                            "direction", "color")
                .Method<static_cast<void (Self::*)(Float3, Float3, Color, bool) const>(&Self::ray)>(
                    "ray", "origin", "direction", "color", "overlay")
                .Method<static_cast<void (Self::*)(Float3, Float3, Color) const>(&Self::wireBox)>("wireBox", "min",
                                                                                                "max", "color")
                .Method<static_cast<void (Self::*)(Float3, Float3, Color, bool) const>(&Self::wireBox)>(
                    "wireBox", "min", "max", "color", "overlay")
                .Method<&Self::wireSphere>("wireSphere", "center", "radius", "color")
                .Method<static_cast<void (Self::*)(Float3, f32, Color) const>(&Self::cross)>("cross", "center", "size",
                                                                                           "color")
                .Method<static_cast<void (Self::*)(Float3, f32, Color, bool) const>(&Self::cross)>(
                    "cross", "center", "size", "color", "overlay")
                .Method<static_cast<void (Self::*)(Float3, Float3, Color) const>(&Self::arrow)>("arrow", "start", "end",
                                                                                              "color")
                .Method<static_cast<void (Self::*)(Float3, Float3, Color, f32) const>(&Self::arrow)>(
                    "arrow", "start", "end", "color", "headSize")
                .Method<static_cast<void (Self::*)(Float3, Text, Color) const>(&Self::text)>("text", "worldPosition",
                                                                                           "label", "color")
                .Method<static_cast<void (Self::*)(f32, f32, Text, Color) const>(&Self::screenText)>(
                    "screenText", "x", "y", "label", "color")
                .Method<static_cast<void (Self::*)(f32, f32, Text, Color, f32) const>(&Self::screenText)>(
                    "screenText", "x", "y", "label", "color", "scale")
                .Constructor<>()
                .Build();
        // Runs after Build(), as it works on the finished type info.
        foundation::core::FillInternedRecord<DebugDraw>(data.info);
        return true;
    }();
    (void)once;
}

} // namespace engine::render
