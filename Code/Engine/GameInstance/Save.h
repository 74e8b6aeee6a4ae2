#pragma once
// The script class Save: static methods that read and write the save store of
// the run whose script is calling. Without a running script, or in a run
// without a store, every method gives its neutral answer.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/Text/String.h"

namespace engine::runtime
{

class RunSave;

class Save final : public foundation::core::Object
{
public:
    using String = foundation::core::BasicString<char8_t>;

    // "Save" in "rtti::engine::runtime".
    static foundation::core::TypeInfo const& StaticType();
    foundation::core::TypeInfo const& GetType() const override { return StaticType(); }

    // The store of the run whose script is being called, or null.
    static RunSave* Resolve();

    // Setters, remove and clear mark the store changed only when they changed
    // something; nothing reaches the disk before flush.
    static bool has(String key);
    static void remove(String key);
    static void clear();
    static int getInt(String key, int fallback);
    static void setInt(String key, int value);
    // An int is read as a float too.
    static float getFloat(String key, float fallback);
    static void setFloat(String key, float value);
    static bool getBool(String key, bool fallback);
    static void setBool(String key, bool value);
    static String getString(String key, String fallback);
    static void setString(String key, String value);
    static foundation::core::Array<float> getFloats(String key);
    static void setFloats(String key, foundation::core::Array<float> values);
    static bool flush();
};

// Once per process: the save values' type, arrays of floats, Save in the
// type registry and "Save" among the script facade names.
void RegisterSaveScriptFacade();

} // namespace engine::runtime
