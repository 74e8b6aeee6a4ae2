#pragma once
// A content database in a temporary folder for the scene-asset tests: assets
// are instances of the root group with their "scene" data stream on disk.
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Content/Group.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace foundation::scene::testing
{

class SceneContentTest : public foundation::testing::TempFolderTest
{
protected:
    SceneContentTest() : TempFolderTest("scene-content") {}

    void SetUp() override
    {
        TempFolderTest::SetUp();
        mount = std::make_unique<vfs::NativeFileSystem>(foundation::testing::View(m_folder), core::DefaultAllocator());
        database = std::make_unique<content::ContentDatabase>(core::DefaultAllocator(), *mount,
                                                              xml::XmlSerializerFactory(), u8".xasset");
    }

    void TearDown() override
    {
        database.reset();
        mount.reset();
        TempFolderTest::TearDown();
    }

    // An asset of the given record type whose "scene" stream holds `bytes`
    // (none when `bytes` is null).
    content::Instance* AddAsset(char8_t const* name, core::Guid const& id, char8_t const* typeName,
                                std::string const* bytes, char8_t const* typeNamespace = u8"rtti::scene")
    {
        content::Instance* instance = database->RootGroup()->AddInstance(id, name, typeNamespace, typeName);
        if (instance != nullptr && bytes != nullptr)
        {
            EXPECT_EQ(instance->WriteData(u8"scene", foundation::testing::Bytes(*bytes), content::StreamEncoding::Data),
                      core::ErrorCode::Ok);
        }
        return instance;
    }

    std::unique_ptr<vfs::NativeFileSystem> mount;
    std::unique_ptr<content::ContentDatabase> database;
};

} // namespace foundation::scene::testing
