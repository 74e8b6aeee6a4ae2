#pragma once
// The Starter sample's folder and whole-file reads, for the tests that
// generate its GUI assets and compare the checked-in ones; the writing of
// GUI documents into either envelope form and their loading back.
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Content/Group.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Gui/Resources/GuiResources.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Support/CookedAssets.h"
#include "Support/StdText.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>

namespace engine::gui::testing
{

inline std::string StarterSampleFolder()
{
    char const* source = std::getenv("QUORAVEL_TEST_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/Samples/Starter";
}

inline std::string StarterFileText(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

inline std::string StarterText8(foundation::core::BasicStringView<char8_t> text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

inline foundation::core::Guid StarterGuid(char8_t const* text)
{
    foundation::core::Guid id;
    EXPECT_TRUE(foundation::core::Guid::TryParse(text, id)) << StarterText8(text);
    return id;
}

// The content database over a folder: XML assets (Content) or binary (Cooked).
inline std::unique_ptr<foundation::content::ContentDatabase> StarterDatabase(foundation::vfs::IFileSystem& files,
                                                                             bool xml)
{
    return std::make_unique<foundation::content::ContentDatabase>(
        foundation::core::DefaultAllocator(), files,
        xml ? foundation::xml::XmlSerializerFactory() : foundation::core::BinarySerializerFactory(),
        xml ? foundation::core::StringView(u8".xasset") : foundation::core::StringView(u8".rasset"));
}

struct StarterDocument
{
    char8_t const* id;
    char8_t const* name;
    char8_t const* markup;
};

// Each document as a GuiDocumentSource under UI/ of the folder.
inline void WriteStarterDocuments(std::string const& folder, bool xml, std::initializer_list<StarterDocument> documents)
{
    std::filesystem::create_directories(folder);
    foundation::vfs::NativeFileSystem files(::foundation::testing::View(folder), foundation::core::DefaultAllocator());
    std::unique_ptr<foundation::content::ContentDatabase> database = StarterDatabase(files, xml);
    foundation::content::Group* group = database->RootGroup()->CreateGroup(u8"UI");
    for (StarterDocument const& entry : documents)
    {
        foundation::gui::GuiDocumentSource document;
        document.markup = foundation::core::BasicString<char8_t>(entry.markup);
        foundation::content::Instance* instance =
            group->CreateInstanceWithId(StarterGuid(entry.id), entry.name, document.GetType());
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(instance->WriteObject(document), foundation::core::ErrorCode::Ok);
    }
}

// The sample's assets in one form, loaded through a resource manager with
// the GUI's factories.
struct StarterGuiAssets
{
    explicit StarterGuiAssets(bool xml)
        : files(::foundation::testing::View(StarterSampleFolder() + (xml ? "/Content" : "/Cooked")),
                foundation::core::DefaultAllocator()),
          loader(StarterDatabase(files, xml), {&foundation::gui::kGuiResourceModule}, services)
    {
    }

    foundation::vfs::NativeFileSystem files;
    foundation::resource::ResourceServiceTable services;
    ::foundation::testing::AssetLoader loader;
};

} // namespace engine::gui::testing
