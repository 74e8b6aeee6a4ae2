#include "Foundation/Core/Reflection/Fixtures/PluginProbe.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Threading/DynamicLibrary.h"
#include "Support/BuiltFiles.h"

#include <gtest/gtest.h>

namespace foundation::core
{
namespace
{

using reflection_plugin::PluginProbe;

struct ProbeHolder
{
    i32 lead = 0;
    PluginProbe probe;
};

template <class F>
F Symbol(DynamicLibrary const& library, char const* name)
{
    return reinterpret_cast<F>(sys::LibrarySymbol(library.NativeHandle(), name));
}

// The plugin is loaded before this unit names the probe, so the plugin
// interns its record first.
TEST(CrossModule, PluginAndHostShareTheRecordOfANativeType)
{
    DynamicLibrary plugin(
        reinterpret_cast<char8_t const*>(::foundation::testing::BuiltFile(QUORAVEL_FIXTURE_REFLECTION_PLUGIN)));
    ASSERT_TRUE(plugin.IsLoaded());
    auto signature = Symbol<QuoravelProbeSignatureFunction>(plugin, "QuoravelProbeSignature");
    auto record = Symbol<QuoravelProbeRecordFunction>(plugin, "QuoravelProbeRecord");
    auto arrayRecord = Symbol<QuoravelProbeRecordFunction>(plugin, "QuoravelProbeArrayRecord");
    auto value = Symbol<QuoravelProbeValueFunction>(plugin, "QuoravelProbeValue");
    ASSERT_NE(signature, nullptr);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(arrayRecord, nullptr);
    ASSERT_NE(value, nullptr);

    TypeInfo const* pluginRecord = record();
    EXPECT_EQ(signature(), detail::kSignatureId<PluginProbe>);
    EXPECT_EQ(pluginRecord, &TypeOf<PluginProbe>());
    EXPECT_EQ(pluginRecord->id, detail::kSignatureId<PluginProbe>);
    // Its texts are the core library's, not literals of the plugin's image.
    EXPECT_EQ(pluginRecord->name, detail::kPlaceholderName);
    EXPECT_EQ(pluginRecord->typeNamespace, detail::kPlaceholderNamespace);

    // A table attached by the host is seen through the plugin's record.
    RegisterArrayType<PluginProbe>();
    EXPECT_EQ(arrayRecord(), &TypeOf<Array<PluginProbe>>());
    EXPECT_NE(arrayRecord()->container, nullptr);

    {
        // The plugin's value operations are its own copy: the exact-type test
        // falls back to the type id.
        Variant fromPlugin;
        value(&fromPlugin, 41);
        ASSERT_TRUE(fromPlugin.Is<PluginProbe>());
        EXPECT_FALSE(fromPlugin.Is<i32>());
        EXPECT_EQ(static_cast<PluginProbe const*>(fromPlugin.Data())->first, 41);
        Variant copy = fromPlugin;
        EXPECT_TRUE(copy.Is<PluginProbe>());

        // A member setter recorded here does not know the plugin's operations
        // and still stores the plugin's value.
        static TypeData const holder =
            TypeBuilder<ProbeHolder>("ProbeHolder", "rtti::tests").Property<&ProbeHolder::probe>("probe").Build();
        ASSERT_FALSE(fromPlugin.HasOpsOf<PluginProbe>());
        ProbeHolder target;
        EXPECT_EQ(holder.properties[0].set(Instance(&target, &holder.info), fromPlugin), detail::kStatusOk);
        EXPECT_EQ(target.probe.first, 41);
        EXPECT_EQ(target.probe.second, 0.5f);
    }

    plugin.Unload();
    // The placeholder the plugin made reads after the plugin is gone.
    EXPECT_STREQ(TypeOf<PluginProbe>().name, "<value>");
    EXPECT_STREQ(TypeOf<PluginProbe>().typeNamespace, "");
}

} // namespace
} // namespace foundation::core
