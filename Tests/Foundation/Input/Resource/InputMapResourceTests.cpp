// The input map asset loaded through a content database and the resource
// manager, in both envelope forms.
#include "Foundation/Content/Content.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Input/ActionRuntime.h"
#include "Foundation/Input/InputMapBuilders.h"
#include "Foundation/Input/Resource/InputMapResource.h"
#include "Foundation/Resource/ResourceModule.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Support/LogCapture.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace foundation::input
{
namespace
{

using namespace input::testing;
using foundation::testing::Text;
using shell::KeyCode;

enum class Form
{
    Xml,
    Binary,
};

// Author stores the map under this id and the tests bind by it, so no path is needed to load it.
core::Guid const kMapId{0x1234'5678'9abc'def0ull, 0x0fed'cba9'8765'4321ull};

// A resource manager over a database with the input module's factories, as
// a host installs them.
struct Loader
{
    // Members are initialized in the order they are declared, so opened has been moved into
    // database before manager is given *database. The factories are created from the service table
    // first and registered with the manager last.
    explicit Loader(std::unique_ptr<content::ContentDatabase> opened)
        : database(std::move(opened)), manager(core::DefaultAllocator(), *database, nullptr)
    {
        resource::ResourceModule const* const modules[] = {&kInputResourceModule};
        factories.Create({modules, 1}, core::DefaultAllocator(), services);
        factories.Register(manager);
    }

    // Declared first and so destroyed last, after the manager that was built over it.
    std::unique_ptr<content::ContentDatabase> database;
    resource::ResourceServiceTable services;
    // Outlives the manager that points at its factories.
    resource::ResourceFactorySet factories;
    resource::ResourceManager manager;
};

// Gives each test a temporary folder with a file system over it, and runs it once for each
// envelope form.
class InputMapAsset : public foundation::testing::TempFolderTest, public ::testing::WithParamInterface<Form>
{
protected:
    InputMapAsset() : TempFolderTest("input-map-asset") {}

    // The base goes first because the mount is opened on its folder. The module's types are
    // registered before any map is written or loaded, and doing so again for each test is allowed.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        kInputResourceModule.RegisterTypes();
        m_mount = std::make_unique<vfs::NativeFileSystem>(View(m_folder.c_str()), core::DefaultAllocator());
    }
    void TearDown() override
    {
        // The mount is closed before the base class takes down the folder it was opened on.
        m_mount.reset();
        TempFolderTest::TearDown();
    }

    // Each call opens a separate database on the same mount. A writer and a loader therefore share
    // nothing but the files, and a loaded map has really been read back.
    std::unique_ptr<content::ContentDatabase> OpenDatabase()
    {
        bool const xml = GetParam() == Form::Xml;
        return std::make_unique<content::ContentDatabase>(
            core::DefaultAllocator(), *m_mount, xml ? xml::XmlSerializerFactory() : core::BinarySerializerFactory(),
            xml ? core::StringView(u8".xasset") : core::StringView(u8".rasset"));
    }

    // The writing database ends with this function. Calling it again with another map replaces the
    // stored one, which the table of bindings below depends on. A failed assert leaves only this
    // function, not the test.
    void Author(InputMap const& map)
    {
        std::unique_ptr<content::ContentDatabase> writer = OpenDatabase();
        content::Group* group = writer->RootGroup()->CreateGroup(View("Input"));
        content::Instance* instance =
            group->CreateInstanceWithId(kMapId, View("Controls"), InputMapResource::StaticType());
        InputMapResource resource;
        resource.Map() = map;
        ASSERT_EQ(instance->WriteObject(resource), core::ErrorCode::Ok);
    }

    // Follows from what Author creates: group "Input", instance "Controls" and the extension
    // passed to the database.
    std::string EnvelopePath() const
    {
        return m_folder + (GetParam() == Form::Xml ? "/Input/Controls.xasset" : "/Input/Controls.rasset");
    }

    std::unique_ptr<vfs::NativeFileSystem> m_mount;
};

// Two sets with three actions between them. The tests below index into this order:
// sets[0].actions[1] is "Move" with its four keys, and sets[1].actions[0] is "Back".
InputMap Controls()
{
    return MakeMap({MakeSet("Gameplay", 2,
                            {MakeAction("Jump", {KeyBinding(KeyCode::Space), PadButton(shell::GamepadButton::South)}),
                             MakeAction("Move", {FourKeys(KeyCode::A, KeyCode::D, KeyCode::S, KeyCode::W)})}),
                    MakeSet("Menu", 0, {MakeAction("Back", {KeyBinding(KeyCode::Escape)})})});
}

TEST_P(InputMapAsset, LoadsThroughTheResourceManager)
{
    Author(Controls());
    Loader loader(OpenDatabase());

    resource::Proxy<InputMapResource> const loaded = loader.manager.Bind<InputMapResource>(kMapId);
    ASSERT_NE(loaded.Get(), nullptr);
    InputMap const& map = loaded.Get()->Map();
    ASSERT_EQ(map.sets.Size(), 2u);
    EXPECT_EQ(Text(map.sets[0].name), "Gameplay");
    EXPECT_EQ(map.sets[0].priority, 2);
    ASSERT_EQ(map.sets[0].actions.Size(), 2u);
    EXPECT_EQ(map.sets[0].actions[0].bindings[1].source, BindingSource::GamepadButton);
    EXPECT_EQ(map.sets[0].actions[1].bindings[0].posY, static_cast<u32>(KeyCode::W));

    // The runtime copies the sets, so the asset may go afterwards.
    ActionRuntime runtime;
    // Escape is bound only in the second set, so finding it after the factories are cleared shows
    // that the whole map was taken over.
    runtime.SetMap(map);
    loader.factories.Clear();
    EXPECT_TRUE(runtime.IsKeyBound(KeyCode::Escape));
}

TEST_P(InputMapAsset, AnotherVersionFailsToLoad)
{
    Author(Controls());
    std::string text;
    {
        // The inner block closes the file before it is opened again for writing.
        std::ifstream in(EnvelopePath(), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        text = content.str();
    }
    // The map's "version" where its two sets and the first set's name follow.
    bool const xml = GetParam() == Form::Xml;
    // The binary pattern is 20 bytes: version 2, set count 2, name length 8 and the 8 characters
    // of "Gameplay". The four version bytes alone could match elsewhere in the envelope, so the
    // longer run is searched for.
    std::string const stored =
        xml ? std::string("<u32 name=\"version\">2</u32>") : std::string("\x02\0\0\0\x02\0\0\0\x08\0\0\0Gameplay", 20);
    std::size_t const at = text.find(stored);
    ASSERT_NE(at, std::string::npos);
    if (xml)
        text[at + stored.find('2')] = '3';
    else
        text[at] = '\x03';
    // The temporary stream is closed at the end of this statement, so the database opened next
    // sees the complete file.
    std::ofstream(EnvelopePath(), std::ios::binary | std::ios::trunc) << text;

    Loader loader(OpenDatabase());
    resource::Proxy<InputMapResource> const loaded = loader.manager.Bind<InputMapResource>(kMapId);
    // A failed load still yields a handle. The proxy has no object to give, and the state on the
    // handle tells why.
    EXPECT_EQ(loaded.Get(), nullptr);
    ASSERT_NE(loaded.Handle(), nullptr);
    EXPECT_EQ(loaded.Handle()->State(), resource::ResourceState::Failed);
}

// A binding whose code is out of range for its source is reported but not removed or changed, and
// the map still loads. The table takes the last valid code of a source and one beyond it, for
// example axis 2 and axis 3 of the mouse.
TEST_P(InputMapAsset, BindingsToNoInputAreSaidOnceWithTheFirstAndKept)
{
    struct Case
    {
        BindingSource source;
        u32 code;
        bool names;
    };
    Case const cases[] = {
        {BindingSource::Key, shell::kKeyCodeCount - 1, true},
        {BindingSource::Key, shell::kKeyCodeCount, false},
        {BindingSource::MouseButton, shell::kMouseButtonCount - 1, true},
        {BindingSource::MouseButton, shell::kMouseButtonCount, false},
        {BindingSource::MouseAxis, 2, true},
        {BindingSource::MouseAxis, 3, false},
        {BindingSource::GamepadButton, shell::kGamepadButtonCount - 1, true},
        {BindingSource::GamepadButton, 0xFFFFFFFFu, false},
        {BindingSource::GamepadAxis, shell::kGamepadAxisCount - 1, true},
        {BindingSource::GamepadAxis, shell::kGamepadAxisCount, false},
        {BindingSource(10), 0, false},
    };
    for (Case const& c : cases)
    {
        InputMap map = Controls();
        // This is the only binding of "Back" in "Menu", the names the expected message carries.
        // The other bindings stay valid, so the count in it is 1.
        Binding& binding = map.sets[1].actions[0].bindings[0];
        binding.source = c.source;
        binding.code = c.code;
        Author(map);
        Loader loader(OpenDatabase());
        // Created just before the bind, so that it holds what loading says and nothing from
        // writing the map.
        foundation::testing::LogCapture log;
        resource::Proxy<InputMapResource> const loaded = loader.manager.Bind<InputMapResource>(kMapId);
        ASSERT_NE(loaded.Get(), nullptr);
        EXPECT_EQ(loaded.Get()->Map().sets[1].actions[0].bindings[0].code, c.code);
        std::vector<std::string> const said = log.Messages(core::LogLevel::Warning, "Input");
        std::string const expected = "input map 'Input/Controls': 1 of its bindings name no key, button or axis and "
                                     "never act (the first, of action 'Back' in set 'Menu', has source " +
                                     std::to_string(u32(c.source)) + " and code " + std::to_string(c.code) + ")";
        // The whole list is compared: a valid code must give no warning, and an invalid one
        // exactly one.
        EXPECT_EQ(said, c.names ? std::vector<std::string>{} : std::vector<std::string>{expected})
            << u32(c.source) << " " << c.code;
    }

    // Four keys count as one binding, named by its source.
    InputMap map = Controls();
    // Only posY is out of range, and one such key is enough to count the whole binding. With the
    // binding of "Back" below that makes 2. "Move" is named because its set comes first, and its
    // code is 0 because FourKeys doesn't set that field.
    map.sets[0].actions[1].bindings[0].posY = shell::kKeyCodeCount;
    map.sets[1].actions[0].bindings[0].code = shell::kKeyCodeCount + 1;
    Author(map);
    Loader loader(OpenDatabase());
    foundation::testing::LogCapture log;
    ASSERT_NE(loader.manager.Bind<InputMapResource>(kMapId).Get(), nullptr);
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Input"),
              std::vector<std::string>{"input map 'Input/Controls': 2 of its bindings name no key, button or axis and "
                                       "never act (the first, of action 'Move' in set 'Gameplay', has source 7 and "
                                       "code 0)"});
}

// The last argument turns the parameter into the suffix of the test's name, so a failure shows
// which form it came from.
INSTANTIATE_TEST_SUITE_P(BothForms, InputMapAsset, ::testing::Values(Form::Xml, Form::Binary),
                         [](::testing::TestParamInfo<Form> const& info)
                         { return info.param == Form::Xml ? "Xml" : "Binary"; });

// Checks the module on its own, with no database or manager: what it registers and what its one
// factory says about itself.
TEST(InputResourceModule, NamesItsTypeAndFactory)
{
    EXPECT_EQ(Text(kInputResourceModule.name), "input");
    kInputResourceModule.RegisterTypes();
    // A second registration must do no harm, as several hosts or tests in one process may each ask
    // for it.
    kInputResourceModule.RegisterTypes();
    core::TypeInfo const& type = InputMapResource::StaticType();
    EXPECT_STREQ(type.name, "InputMapResource");
    EXPECT_STREQ(type.typeNamespace, "rtti::input");
    EXPECT_EQ(type.base, &core::ISerializable::StaticType());
    // The addresses are compared, so the registry has to hold the very object StaticType returns
    // and not a copy.
    EXPECT_EQ(core::GlobalTypeRegistry().FindById(type.id), &type);
    EXPECT_EQ(core::GlobalTypeRegistry().DomainOf(type.id), core::kRuntimeTypeDomain);
    // Creates the object from its type description alone, which needs the type to be registered as
    // one that can be constructed. The new resource starts with an empty map.
    core::RefPtr<InputMapResource> made = core::CreateSerializableElement<InputMapResource>(type);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->Map().sets.IsEmpty());

    ASSERT_EQ(kInputResourceModule.Factories().Size(), 1u);
    resource::ResourceFactoryDesc const& desc = kInputResourceModule.Factories()[0];
    // Product and source are the same type, so the stored object is itself the resource and isn't
    // converted into another one.
    EXPECT_EQ(desc.productType(), &type);
    EXPECT_EQ(desc.sourceType(), &type);
    resource::ResourceServiceTable services;
    // The service table is empty here, so the factory must be able to do without any service.
    core::UniquePtr<resource::IResourceFactory> factory = desc.create(core::DefaultAllocator(), services);
    ASSERT_TRUE(factory);
    EXPECT_EQ(&factory->ProductType(), &type);
    EXPECT_EQ(&factory->CookedType(), &type);
    EXPECT_FALSE(factory->ReadsAuthoredRecord());
    EXPECT_FALSE(factory->SupportsAsync());
}

} // namespace
} // namespace foundation::input
