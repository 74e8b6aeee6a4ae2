#pragma once
// A resource manager over an empty content database in a temporary folder:
// its binds hand out handles whose products never arrive, which tests fill
// in themselves when they need a product behind a handle.
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Resource/ResourceManager.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <filesystem>
#include <memory>
#include <string>

namespace foundation::testing
{

class EmptyResources
{
public:
    EmptyResources() : m_folder(MakeTemporaryFolder("empty-resources"))
    {
        m_mount = std::make_unique<vfs::NativeFileSystem>(View(m_folder), core::DefaultAllocator());
        m_database = std::make_unique<content::ContentDatabase>(core::DefaultAllocator(), *m_mount,
                                                                xml::XmlSerializerFactory(), u8".xasset");
        m_manager = std::make_unique<resource::ResourceManager>(core::DefaultAllocator(), *m_database, nullptr);
    }
    ~EmptyResources()
    {
        m_manager.reset();
        m_database.reset();
        m_mount.reset();
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    EmptyResources(EmptyResources const&) = delete;
    EmptyResources& operator=(EmptyResources const&) = delete;

    resource::ResourceManager& Manager() { return *m_manager; }

private:
    std::string m_folder;
    std::unique_ptr<vfs::NativeFileSystem> m_mount;
    std::unique_ptr<content::ContentDatabase> m_database;
    std::unique_ptr<resource::ResourceManager> m_manager;
};

} // namespace foundation::testing
