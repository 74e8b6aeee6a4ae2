#pragma once
// A game's start script replaced by other AngelScript text: the player runs
// it from Cooked/, so it goes there as a binary envelope made in a folder of
// its own.
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Content/Group.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Script/Resource/ScriptClassSource.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Support/StdText.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace engine::player::testing
{

// The Starter sample's start script asset.
inline constexpr char kStarterGameScript[] = "0489c64d-03c2-4484-af36-9d6ec6c3f929";

// `script` (class Game) as the game's start script; `cook` is emptied and used
// to make the envelope.
inline void WriteCookedGameScript(std::string const& game, std::string const& cook, std::string const& script)
{
    namespace core = foundation::core;
    std::filesystem::remove_all(cook);
    std::filesystem::create_directories(cook);
    {
        foundation::vfs::NativeFileSystem mount(foundation::testing::View(cook), core::DefaultAllocator());
        foundation::content::ContentDatabase database(core::DefaultAllocator(), mount, core::BinarySerializerFactory(),
                                                      u8".rasset");
        core::Guid id;
        ASSERT_TRUE(core::Guid::TryParse(foundation::testing::View(kStarterGameScript), id));
        foundation::content::Instance* asset = database.RootGroup()->CreateGroup(u8"Scripts")->CreateInstanceWithId(
            id, u8"Game", foundation::script::ScriptClassSource::StaticType());
        ASSERT_NE(asset, nullptr);
        foundation::script::ScriptClassSource document;
        document.language = core::String(u8"angelscript");
        document.className = core::String(u8"Game");
        document.sourceName = core::String(u8"Scripts/Game.as");
        document.source = core::String(foundation::testing::View(script));
        ASSERT_EQ(asset->WriteObject(document), core::ErrorCode::Ok);
    }
    std::filesystem::copy_file(cook + "/Scripts/Game.rasset", game + "/Cooked/Scripts/Game.rasset",
                               std::filesystem::copy_options::overwrite_existing);
}

} // namespace engine::player::testing
