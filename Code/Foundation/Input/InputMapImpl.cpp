/*
 * Reads and writes input maps through one set of functions, so both directions share the same keys
 * in the same order. SerializeInputMap handles the version and then descends through Records: sets
 * hold actions, actions hold bindings, and the Field overloads pass each key followed by its
 * value. Errors are not returned but stay in the serializer, where Records and SerializeInputMap
 * look for them while reading.
 */
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Input/InputMap.h"

namespace foundation::input
{

namespace
{

using core::ScalarKind;
using core::SerializeMode;

template <typename T>
void Field(core::ISerializer& serializer, char const* key, T& value)
{
    serializer.Key(key);
    serializer.Scalar(&value, core::detail::ScalarKindOf<T>::kKind);
}

void Field(core::ISerializer& serializer, char const* key, core::String& value)
{
    serializer.Key(key);
    serializer.Text(value);
}

// This plain overload wins over the template, so the enum is passed as the u8 it is made of. The
// number read is not checked against the enumerators, so users of a binding must cope with unknown
// ones.
void Field(core::ISerializer& serializer, char const* key, BindingSource& value)
{
    serializer.Key(key);
    serializer.Scalar(&value, ScalarKind::U8);
}

// An array whose elements are their keys with no object around them. Reading
// grows the array with the elements that really arrive, each starting from
// the record's defaults, so that a damaged count fails on the first missing
// element instead of asking for memory it names.
template <typename T, typename Fields>
void Records(core::ISerializer& serializer, char const* key, core::Array<T>& items, Fields const& fields)
{
    serializer.Key(key);
    // Writing passes the real size; when reading, BeginArray replaces it with the stored count.
    u32 count = static_cast<u32>(items.Size());
    serializer.BeginArray(count);
    if (serializer.Mode() == SerializeMode::Read)
    {
        // Cleared even if the payload has already failed, so no old items remain after a read.
        items.Clear();
        if (serializer.IsPayloadOk())
        {
            items.Reserve(count < core::detail::kArrayReserveLimit ? count : core::detail::kArrayReserveLimit);
            for (u32 index = 0; index < count; ++index)
            {
                // The element is added before it is read, so after a failure the array still ends
                // with the partly read one.
                fields(items.EmplaceBack());
                if (!serializer.IsPayloadOk())
                    break;
            }
        }
    }
    else
    {
        for (T& item : items)
            fields(item);
    }
    serializer.EndArray();
}

void SerializeAction(core::ISerializer& serializer, Action& action)
{
    Field(serializer, "name", action.name);
    Field(serializer, "kind", action.kind);
    Field(serializer, "sensitivity", action.sensitivity);
    Field(serializer, "gravity", action.gravity);
    Field(serializer, "snap", action.snap);
    Field(serializer, "responseExponent", action.responseExponent);
    Field(serializer, "timeScale", action.timeScale);
    Field(serializer, "interaction", action.interaction);
    Field(serializer, "interactionSeconds", action.interactionSeconds);
    Records(serializer, "bindings", action.bindings,
            [&serializer](Binding& binding) { SerializeBinding(serializer, binding); });
}

void SerializeSet(core::ISerializer& serializer, ActionSet& set)
{
    Field(serializer, "name", set.name);
    Field(serializer, "priority", set.priority);
    Records(serializer, "actions", set.actions, [&serializer](Action& action) { SerializeAction(serializer, action); });
}

} // namespace

// The fields are stored whatever the source, so a Key binding carries its touch region too.
// Adding, removing or renaming one changes the stored form, which kInputMapVersion stands for.
void SerializeBinding(core::ISerializer& serializer, Binding& binding)
{
    Field(serializer, "source", binding.source);
    Field(serializer, "code", binding.code);
    Field(serializer, "modifiers", binding.modifiers);
    Field(serializer, "device", binding.device);
    Field(serializer, "deadZone", binding.deadZone);
    Field(serializer, "scale", binding.scale);
    Field(serializer, "invert", binding.invert);
    Field(serializer, "normalize", binding.normalize);
    Field(serializer, "negX", binding.negX);
    Field(serializer, "posX", binding.posX);
    Field(serializer, "negY", binding.negY);
    Field(serializer, "posY", binding.posY);
    Field(serializer, "regionX", binding.regionX);
    Field(serializer, "regionY", binding.regionY);
    Field(serializer, "regionW", binding.regionW);
    Field(serializer, "regionH", binding.regionH);
    Field(serializer, "stickRadius", binding.stickRadius);
}

void SerializeInputMap(core::ISerializer& serializer, InputMap& map)
{
    u32 version = kInputMapVersion;
    Field(serializer, "version", version);
    if (serializer.Mode() == SerializeMode::Read)
    {
        // A payload that has already failed keeps its own error instead of getting NotSupported.
        if (!serializer.IsPayloadOk())
            return;
        if (version != kInputMapVersion)
        {
            serializer.FailPayload(core::ErrorCode::NotSupported);
            return;
        }
    }
    Records(serializer, "sets", map.sets, [&serializer](ActionSet& set) { SerializeSet(serializer, set); });
}

} // namespace foundation::input
