// The checks a manifest passes before the host considers it, as one table:
// ids, version texts, engine compatibility, part kinds and dependencies, and
// that only the first failing rule is told.
#include "Foundation/Runtime/Plugins/PluginHost.h"
#include "Foundation/Runtime/Plugins/PluginTestSupport.h"

#include <gtest/gtest.h>
#include <string>

namespace foundation::runtime
{
namespace
{

using testing::ManifestFields;
using testing::Text;

struct CheckCase
{
    ManifestFields manifest;
    char const* hostVersion;
    // Empty: every rule holds.
    char const* error;
};

CheckCase const kCases[] = {
    // Engine compatibility.
    {{.engineVersion = "0.1"}, "0.1.0", ""},
    {{.engineVersion = "0.1.1"}, "0.1.0", "plugin 'alpha' needs engine 0.1.1; this engine is 0.1.0"},
    {{.engineVersion = "0.2.0"}, "0.1.5", "plugin 'alpha' needs engine 0.2.0; this engine is 0.1.5"},
    {{.engineVersion = "0.1.0"}, "0.1.5", ""},
    {{.engineVersion = "1.2"}, "1.3.0", ""},
    {{.engineVersion = "1.4"}, "1.3.9", "plugin 'alpha' needs engine 1.4; this engine is 1.3.9"},
    {{.engineVersion = "2.0"}, "1.9", "plugin 'alpha' needs engine 2.0; this engine is 1.9"},
    {{.engineVersion = "1.0"}, "2.0", "plugin 'alpha' needs engine 1.0; this engine is 2.0"},
    {{.engineVersion = "0.1"}, "0.1.x", "plugin 'alpha' needs engine 0.1; this engine is 0.1.x"},
    // Version texts.
    {{.version = "1.4294967295"}, "0.1.0", ""},
    {{.version = "01.2"}, "0.1.0", ""},
    {{.version = "1.4294967296"}, "0.1.0", "plugin 'alpha': version '1.4294967296' is not major.minor[.patch]"},
    {{.version = "1.99999999999999999999"},
     "0.1.0",
     "plugin 'alpha': version '1.99999999999999999999' is not major.minor[.patch]"},
    {{.version = "1.2.3.4"}, "0.1.0", "plugin 'alpha': version '1.2.3.4' is not major.minor[.patch]"},
    {{.version = "1"}, "0.1.0", "plugin 'alpha': version '1' is not major.minor[.patch]"},
    {{.version = "1..2"}, "0.1.0", "plugin 'alpha': version '1..2' is not major.minor[.patch]"},
    {{.version = "1.2."}, "0.1.0", "plugin 'alpha': version '1.2.' is not major.minor[.patch]"},
    {{.version = " 1.2"}, "0.1.0", "plugin 'alpha': version ' 1.2' is not major.minor[.patch]"},
    {{.version = "-1.2"}, "0.1.0", "plugin 'alpha': version '-1.2' is not major.minor[.patch]"},
    {{.version = ""}, "0.1.0", "plugin 'alpha': version '' is not major.minor[.patch]"},
    {{.engineVersion = "0.1+"}, "0.1.0", "plugin 'alpha': engineVersion '0.1+' is not major.minor[.patch]"},
    // Ids.
    {{.id = "Alpha"},
     "0.1.0",
     "plugin id 'Alpha' is not lower case letters, digits and underscores starting with a letter"},
    {{.id = "1alpha"},
     "0.1.0",
     "plugin id '1alpha' is not lower case letters, digits and underscores starting with a letter"},
    {{.id = "_alpha"},
     "0.1.0",
     "plugin id '_alpha' is not lower case letters, digits and underscores starting with a letter"},
    {{.id = "al-pha"},
     "0.1.0",
     "plugin id 'al-pha' is not lower case letters, digits and underscores starting with a letter"},
    {{.id = ""}, "0.1.0", "plugin id '' is not lower case letters, digits and underscores starting with a letter"},
    {{.id = "a_1"}, "0.1.0", ""},
    // Part kinds.
    {{.parts = {"Engine", "Editor", "Engine"}}, "0.1.0", "plugin 'alpha': part 'Engine' is listed twice"},
    {{.parts = {"engine"}},
     "0.1.0",
     "plugin 'alpha': unknown part kind 'engine' (Engine, Pipeline, Tooling or Editor)"},
    {{.parts = {}, .platforms = {}}, "0.1.0", ""},
    // Dependencies.
    {{.dependsOn = {{"alpha", "1.0"}}}, "0.1.0", "plugin 'alpha': dependency 'alpha' is not another plugin's id"},
    {{.dependsOn = {{"Net", "1.0"}}}, "0.1.0", "plugin 'alpha': dependency 'Net' is not another plugin's id"},
    {{.dependsOn = {{"net", ""}}}, "0.1.0", "plugin 'alpha': dependency 'net' version '' is not major.minor[.patch]"},
    {{.dependsOn = {{"net", "1.2"}, {"ui", "x"}}},
     "0.1.0",
     "plugin 'alpha': dependency 'ui' version 'x' is not major.minor[.patch]"},
    // Only the first failing rule is told.
    {{.version = "1", .parts = {"engine"}}, "0.1.0", "plugin 'alpha': version '1' is not major.minor[.patch]"},
};

TEST(PluginManifestCheckTests, TheFirstFailingRuleGivesTheSentence)
{
    for (CheckCase const& entry : kCases)
    {
        core::UniquePtr<PluginManifest> manifest = testing::MakeManifest(entry.manifest);
        core::String error = testing::S("untouched");
        bool const passed = CheckPluginManifest(*manifest, testing::View(entry.hostVersion), error);
        std::string const label = Text(manifest->id) + " " + Text(manifest->version) + " needing " +
                                  Text(manifest->engineVersion) + " on " + entry.hostVersion;
        EXPECT_EQ(passed, *entry.error == 0) << label;
        EXPECT_EQ(Text(error), *entry.error == 0 ? "untouched" : entry.error) << label;
    }
}

} // namespace
} // namespace foundation::runtime
