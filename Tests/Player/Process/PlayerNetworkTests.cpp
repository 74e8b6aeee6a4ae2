// Two built players on loopback: copies of the sample whose game scripts
// host and join (the player has no flag for either), with a networked cube
// prefab of the sample's Cube mesh that the host spawns and moves. A client
// process takes one shot, so the shot before the spawn comes from the first
// client and the shot after the cube stopped from a second one that joins
// later and receives the cube with the session's state. All three draw at the
// lowest level: the checks look at where the cube is, not how it is lit, and
// the three processes share the machine.
#include "Engine/Composition/Composition.h"
#include "Engine/Render/MeshComponent.h"
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Content/Group.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Image/DecodedPng.h"
#include "Foundation/Net/Replication/NetworkComponents.h"
#include "Foundation/Scene/Resource/PrefabAsset.h"
#include "Foundation/Scene/Resource/PrefabCapture.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script/Resource/ScriptClassSource.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Player/Process/CookedGameScript.h"
#include "Player/Process/PlayerProcess.h"
#include "Player/Support/CookedQualityLevels.h"
#include "Player/Support/PlayerTestSupport.h"
#include "Support/BuiltFiles.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <regex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace engine::player::testing
{
namespace
{

namespace core = foundation::core;
namespace fs = std::filesystem;
using foundation::testing::View;

// The sample's Cube mesh and material and the prefab the copies gain.
char const* const kNetCubeMesh = "f4dd6413-32dc-4869-a3f4-33aef34d0c5d";
char const* const kNetCubeMaterial = "50ae77d5-b126-43ec-8da9-549ad2efb019";
char const* const kNetCubePrefab = "7c0be5a1-3f2d-4e8b-9a61-5d2c4b8e0f17";

core::Guid NetGuid(char const* text)
{
    core::Guid id;
    EXPECT_TRUE(core::Guid::TryParse(View(text), id)) << text;
    return id;
}

// Bound to 127.0.0.1 for UDP, or TCP when `stream`; -1 when taken.
int NetBind(int port, bool stream)
{
    int const socket = ::socket(AF_INET, stream ? SOCK_STREAM : SOCK_DGRAM, 0);
    if (socket < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        ::close(socket);
        return -1;
    }
    return socket;
}

// A UDP port that is free with the TCP port above it, where the host's
// browser gateway listens.
int NetFreePortPair()
{
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        int const probe = NetBind(0, false);
        if (probe < 0)
            return 0;
        sockaddr_in bound{};
        socklen_t size = sizeof bound;
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&bound), &size);
        int const port = ntohs(bound.sin_port);
        ::close(probe);
        if (port >= 65535)
            continue;
        int const gateway = NetBind(port + 1, true);
        if (gateway < 0)
            continue;
        ::close(gateway);
        return port;
    }
    return 0;
}

class PlayerNetworkTest : public foundation::testing::TempFolderTest
{
protected:
    PlayerNetworkTest() : TempFolderTest("player-network") {}

    ProcessResult Run(std::vector<std::string> arguments, double timeoutSeconds)
    {
        ProcessRequest setup;
        setup.arguments = std::move(arguments);
        setup.arguments.insert(setup.arguments.end(), {"--quality", "Lowest"});
        setup.workingDirectory = m_folder;
        setup.environment.emplace("XDG_DATA_HOME", m_folder + "/user");
        setup.timeoutSeconds = timeoutSeconds;
        return RunProcess(::foundation::testing::BuiltFile(QUORAVEL_PLAYER), setup);
    }

    // A copy of the sample (its sun steady, the lowest level offered too) with
    // the prefab and `script` as its cooked game script.
    std::string NetCopy(std::string const& name, std::string const& script)
    {
        std::string const target = m_folder + "/" + name;
        CopyStarterSampleWithASteadyLamp(target);
        CookQualityLevels(target, {LowestQuality()});
        WriteCookedGameScript(target, m_folder + "/cook-script", script);
        WritePrefab(target);
        return target;
    }

private:
    // "NetCube": the Cube mesh with the sample's material, a network
    // identity naming this prefab and a networked transform, captured from
    // a scene with every manager and authored as XML under Content/Prefabs.
    void WritePrefab(std::string const& game)
    {
        engine::RegisterAllSceneComponentReflection();
        foundation::scene::Scene scene(core::DefaultAllocator(), u8"NetCube");
        engine::AddAllSceneManagers(scene);
        foundation::scene::EntityHandle const cube = scene.CreateEntity(u8"NetCube");
        auto* meshes = scene.GetSystem<engine::render::MeshComponentManager>();
        auto* identities = scene.GetSystem<foundation::net::NetworkComponentManager>();
        auto* transforms = scene.GetSystem<foundation::net::NetworkedTransformComponentManager>();
        ASSERT_TRUE(meshes != nullptr && identities != nullptr && transforms != nullptr);
        engine::render::MeshComponent& mesh = meshes->Add(cube);
        mesh.mesh.SetGuid(NetGuid(kNetCubeMesh));
        mesh.materials.PushBack(foundation::resource::Ref<foundation::materials::Material>(NetGuid(kNetCubeMaterial)));
        identities->Add(cube).prefab = NetGuid(kNetCubePrefab);
        transforms->Add(cube);
        core::MemoryStream payload(core::DefaultAllocator());
        ASSERT_EQ(foundation::scene::CapturePrefab(scene, cube, payload, foundation::scene::SceneStreamEncoding::Xml),
                  core::ErrorCode::Ok);

        std::string const author = m_folder + "/author-prefab";
        fs::remove_all(author);
        fs::create_directories(author);
        {
            foundation::vfs::NativeFileSystem mount(View(author), core::DefaultAllocator());
            foundation::content::ContentDatabase database(core::DefaultAllocator(), mount,
                                                          foundation::xml::XmlSerializerFactory(), u8".xasset");
            foundation::content::Instance* asset =
                database.RootGroup()->CreateGroup(u8"Prefabs")->CreateInstanceWithId(
                    NetGuid(kNetCubePrefab), u8"NetCube", foundation::scene::PrefabDocument::StaticType());
            ASSERT_NE(asset, nullptr);
            foundation::scene::PrefabDocument document;
            document.name = core::String(u8"NetCube");
            ASSERT_EQ(asset->WriteObject(document), core::ErrorCode::Ok);
            ASSERT_EQ(asset->WriteData(u8"scene",
                                       core::Span<std::byte const>(payload.Bytes().Data(), payload.Bytes().Size()),
                                       foundation::content::StreamEncoding::Data),
                      core::ErrorCode::Ok);
        }
        fs::copy(author + "/Prefabs", game + "/Content/Prefabs", fs::copy_options::recursive);
    }
};

// The host spawns the cube at (3, 0.5, 0.5) when the first client asks
// (for player -5, which makes the server its owner),
// slides it to (1.5, 0.5, 2.5), nearer the camera, over 20 updates and tells
// that client; it ends when the second client leaves.
char const* const kNetHostScript = R"as(int leaves = 0;
int moving = -1;
int target = 0;
Entity cube;
void joined(int player) { Log::info("host saw player " + player + " join"); }
void left(int player) {
    Log::info("host saw player " + player + " leave");
    if (++leaves == 2) run::requestExit(0);
}
void go(int sender) {
    target = sender;
    cube = Net::spawnFor(-5, Guid("PREFAB"), 3.0f, 0.5f, 0.5f);
    Log::info("host spawned the cube: " + (cube.isValid() ? "valid" : "invalid") + ", mine " + (Net::isMine(cube) ? "yes" : "no"));
    moving = 0;
}
class Game {
    void launch() {
        Net::onJoin(@joined);
        Net::onLeave(@left);
        Net::on("go", @go);
        Log::info("host listening " + (Net::startServer(PORT) ? "yes" : "no"));
    }
    void update(float dt) {
        if (moving < 0 || moving >= 20) return;
        moving++;
        cube.setPosition(3.0f - 1.5f * moving / 20.0f, 0.5f, 0.5f + 2.0f * moving / 20.0f);
        if (moving == 20) { Log::info("host stopped the cube"); Net::rpcTo(target, "stopped"); }
    }
}
)as";

// The first client (ASKS true) asks for the cube once its shot at frame 30
// is behind it and ends when told the cube stopped; both log every place
// they see the cube at, in tenths of a metre.
char const* const kNetClientScript = R"as(int frames = 0;
bool sent = false;
float seen = -100.0f;
void stopped(int sender) {
    Log::info("client heard stopped from " + sender);
    if (ASKS) run::requestExit(0);
}
class Game {
    void launch() {
        Net::on("stopped", @stopped);
        Log::info("client connecting " + (Net::connect("127.0.0.1", PORT) ? "yes" : "no"));
    }
    void update(float dt) {
        frames++;
        Entity cube = run::currentScene().find("NetCube");
        float moved = cube.isValid() ? cube.position().x - seen : 0.0f;
        if (moved > 0.25f || moved < -0.25f) {
            seen = cube.position().x;
            Log::info("client saw the cube at x " + int(seen * 10.0f) + (Net::isMine(cube) ? " (mine)" : " (not mine)"));
        }
        if (ASKS && !sent && frames > 45 && Net::localPlayer() > 0) {
            sent = true;
            Log::info("client " + Net::localPlayer() + " asks for the cube");
            Net::rpc("go");
        }
    }
}
)as";

std::string NetFill(std::string text, int port, bool asks)
{
    text = std::regex_replace(text, std::regex("PREFAB"), kNetCubePrefab);
    text = std::regex_replace(text, std::regex("ASKS"), asks ? "true" : "false");
    return std::regex_replace(text, std::regex("PORT"), std::to_string(port));
}

struct NetBox
{
    int x0, y0, x1, y1;
};
// Inside the cube where it stops, (1.5, 0.5, 2.5), and inside where it was
// spawned, (3, 0.5, 0.5), clear of the first in the start camera's view.
NetBox const kNetStopped{760, 440, 850, 500};
NetBox const kNetSpawned{880, 340, 930, 410};

// The mean difference of two 1280 x 720 shots over a box, per channel.
double NetDifference(foundation::testing::DecodedPng const& a, foundation::testing::DecodedPng const& b,
                     NetBox const& box)
{
    long sum = 0;
    long count = 0;
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x)
            for (int c = 0; c < 3; ++c, ++count)
            {
                std::size_t const at = (std::size_t(y) * 1280 + std::size_t(x)) * 4 + std::size_t(c);
                sum += std::abs(int(a.pixels[at]) - int(b.pixels[at]));
            }
    return double(sum) / double(count);
}

// The places a client logged the cube at, in tenths of a metre.
std::vector<int> NetSeen(std::string const& output)
{
    std::vector<int> seen;
    std::regex const line("client saw the cube at x (-?[0-9]+) \\(not mine\\)");
    for (std::sregex_iterator at(output.begin(), output.end(), line), end; at != end; ++at)
        seen.push_back(std::stoi((*at)[1].str()));
    return seen;
}

TEST_F(PlayerNetworkTest, TheHostsSpawnedCubeMovesOnItsClientAndALaterClientSeesItWhereItStopped)
{
    int const port = NetFreePortPair();
    ASSERT_GT(port, 0);
    std::string const host = NetCopy("Host", NetFill(kNetHostScript, port, false));
    std::string const first = NetCopy("First", NetFill(kNetClientScript, port, true));
    std::string const later = NetCopy("Later", NetFill(kNetClientScript, port, false));

    // The host's own timer is a backstop: it ends when the second client leaves.
    ProcessResult hosted;
    std::thread hosting([&] { hosted = Run({host, "--exit-after", "240"}, 280.0); });
    // Listening once its UDP port is taken.
    bool listening = false;
    for (auto const start = std::chrono::steady_clock::now();
         !listening && std::chrono::steady_clock::now() - start < std::chrono::seconds(150);)
    {
        int const probe = NetBind(port, false);
        listening = probe < 0;
        if (probe >= 0)
        {
            ::close(probe);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    ProcessResult asked;
    ProcessResult joined;
    if (listening)
    {
        asked = Run({first, "--screenshot", "before.png", "--screenshot-frame", "30", "--exit-after", "200"}, 220.0);
        joined = Run({later, "--screenshot", "after.png", "--screenshot-frame", "40", "--screenshot-exit",
                      "--exit-after", "200"},
                     220.0);
    }
    hosting.join();
    std::string const hostLog = hosted.output + hosted.errors;
    std::string const firstLog = asked.output + asked.errors;
    std::string const laterLog = joined.output + joined.errors;
    ASSERT_TRUE(listening) << hostLog;
    EXPECT_EQ(hosted.exitCode, 0) << hostLog;
    EXPECT_EQ(asked.exitCode, 0) << firstLog;
    EXPECT_EQ(joined.exitCode, 0) << laterLog;

    EXPECT_TRUE(Holds(hostLog, "host listening yes")) << hostLog;
    EXPECT_TRUE(Holds(firstLog, "client 1 asks for the cube")) << firstLog;
    EXPECT_TRUE(Holds(hostLog, "host saw player 1 join")) << hostLog;
    EXPECT_TRUE(Holds(hostLog, "host spawned the cube: valid, mine yes")) << hostLog;
    EXPECT_TRUE(Holds(hostLog, "host stopped the cube")) << hostLog;
    EXPECT_TRUE(Holds(firstLog, "client heard stopped from 0")) << firstLog;
    EXPECT_TRUE(Holds(hostLog, "host saw player 2 join")) << hostLog;
    EXPECT_TRUE(Holds(hostLog, "host saw player 1 leave")) << hostLog;
    EXPECT_TRUE(Holds(hostLog, "host saw player 2 leave")) << hostLog;

    // Moving on the first client: several places, right to left, ending
    // short of or at the host's last one.
    std::vector<int> const moving = NetSeen(firstLog);
    ASSERT_GE(moving.size(), 3u) << firstLog;
    EXPECT_TRUE(std::is_sorted(moving.rbegin(), moving.rend())) << firstLog;
    EXPECT_GE(moving.front(), 28) << firstLog;
    // A slow machine's client may log its last place a step short of it.
    EXPECT_LT(moving.back(), moving.front()) << firstLog;
    EXPECT_GE(moving.back(), 15) << firstLog;
    // The later client gets it where it stopped.
    std::vector<int> const stopped = NetSeen(laterLog);
    ASSERT_FALSE(stopped.empty()) << laterLog;
    EXPECT_EQ(stopped.back(), 15) << laterLog;

    foundation::testing::DecodedPng const before = foundation::testing::DecodePng(m_folder + "/before.png");
    foundation::testing::DecodedPng const after = foundation::testing::DecodePng(m_folder + "/after.png");
    ASSERT_TRUE(before.loaded && after.loaded) << firstLog << laterLog;
    ASSERT_EQ(before.width, 1280);
    ASSERT_EQ(after.width, 1280);
    ASSERT_EQ(before.channels, 4);
    ASSERT_EQ(after.channels, 4);
    // Where it stopped the ground gave way to the cube; where it was
    // spawned the ground is as it was.
    EXPECT_GE(NetDifference(before, after, kNetStopped), 15.0) << "where it stopped";
    EXPECT_LE(NetDifference(before, after, kNetSpawned), 3.0) << "where it was spawned";
}

} // namespace
} // namespace engine::player::testing
