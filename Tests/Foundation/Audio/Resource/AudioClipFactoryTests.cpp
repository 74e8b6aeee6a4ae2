// The clip record through both serializer forms, and clips built from assets
// of either envelope form: in memory, streamed, the data streams that give no
// clip, and the decode stage on a task-pool worker.
#include "Foundation/Audio/Resource/AudioBusLayoutResource.h"
#include "Foundation/Audio/Resource/AudioClipFactory.h"
#include "Foundation/Audio/Resource/AudioClipSource.h"
#include "Foundation/Audio/Resource/SoundCue.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Support/CookedAssets.h"
#include "Support/StoredRecords.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace foundation::audio
{
namespace
{

using ::foundation::testing::AssetLoader;
using ::foundation::testing::Form;

// A stored record of another type.
class NotAClipSource final : public core::ISerializable
{
public:
    // The function-local static gives the type a single TypeInfo with a stable address; types are
    // compared by that address in the tests below.
    static core::TypeInfo const& StaticType()
    {
        static core::TypeInfo const info =
            core::MakeTypeInfo<NotAClipSource>("NotAClipSource", "rtti::tests", &core::ISerializable::StaticType(), 0);
        return info;
    }
    core::TypeInfo const& GetType() const override { return StaticType(); }
    // Writes a key, "channels", that a clip record has too. The record is thus not refused for
    // lacking every known key, but for its type.
    void Serialize(core::ISerializer& serializer) override
    {
        serializer.Key("channels");
        serializer.Scalar(&channels, core::ScalarKind::U32);
    }
    core::u32 channels = 2;
};

// A record whose values differ from the defaults in nearly every field, so a field lost on the way
// shows. The numbers agree with each other: 88200 frames at 44100 Hz are 2 seconds, and the loop
// of 100 to 8000 lies within them.
AudioClipSource FilledSource()
{
    AudioClipSource source;
    source.channels = 2;
    source.sampleRate = 44100;
    source.frameCount = 88200;
    source.durationSeconds = 2.0f;
    source.gain = 0.5f;
    source.loop = true;
    source.loopStartFrame = 100;
    source.loopEndFrame = 8000;
    source.stream = false;
    source.keepCompressed = true;
    source.containerExtension = core::String(u8"ogg");
    return source;
}

// Runs each test for one envelope form and keeps alive the loaders that its clips came from.
class AudioClipAsset : public ::foundation::testing::CookedAssetTest
{
protected:
    // The base fixture is set up first, then the types are registered, before any test authors or
    // loads an asset. NotAClipSource needs both registries: one knows the type, the other can make
    // an instance of it.
    void SetUp() override
    {
        CookedAssetTest::SetUp();
        kAudioResourceModule.RegisterTypes();
        core::GlobalTypeRegistry().Register(NotAClipSource::StaticType(), core::kRuntimeTypeDomain);
        core::RegisterSerializable<NotAClipSource>(core::GlobalSerializableRegistry());
    }

    // Loads an asset synchronously through a real resource manager; an empty pointer means that no
    // clip was built. The database is opened anew on each call, so assets authored just before are
    // found.
    core::RefPtr<AudioClip> Build(core::Guid const& id)
    {
        // Streamed clips read their instance, so each loader stays.
        m_loaders.push_back(std::make_unique<AssetLoader>(OpenDatabase(), std::initializer_list<resource::ResourceModule const*>{&kAudioResourceModule}, m_services));
        core::RefPtr<resource::ResourceHandle> const handle =
            m_loaders.back()->manager.Bind(AudioClip::StaticType(), id);
        core::Object* const product = handle ? handle->Get() : nullptr;
        if (product == nullptr)
            return {};
        // Checked before the static_cast below, which does not verify the type itself.
        EXPECT_TRUE(core::IsSameOrDerivedFrom(&product->GetType(), AudioClip::StaticType()));
        return core::RefPtr<AudioClip>(static_cast<AudioClip*>(product));
    }

    void TearDown() override
    {
        // The loaders own databases opened on the fixture's content, so they go before the base
        // fixture is torn down.
        m_loaders.clear();
        CookedAssetTest::TearDown();
    }

    // Declared before the loaders that are given it, so it is destroyed after them.
    resource::ResourceServiceTable m_services;
    std::vector<std::unique_ptr<AssetLoader>> m_loaders;
};

TEST_P(AudioClipAsset, TheRecordRoundTripsWithItsKeysInOrder)
{
    // Goes through the serializer alone, without an envelope or database, so a failure here points
    // at the record's own Serialize.
    AudioClipSource source = FilledSource();
    std::vector<core::u8> const bytes = ::foundation::testing::WriteRecord(GetParam(), source);
    AudioClipSource read;
    ASSERT_EQ(::foundation::testing::ReadRecord(GetParam(), bytes, read), core::ErrorCode::Ok);
    EXPECT_EQ(read.channels, 2u);
    EXPECT_EQ(read.sampleRate, 44100u);
    EXPECT_EQ(read.frameCount, 88200u);
    EXPECT_EQ(read.durationSeconds, 2.0f);
    EXPECT_EQ(read.gain, 0.5f);
    EXPECT_TRUE(read.loop);
    EXPECT_EQ(read.loopStartFrame, 100u);
    EXPECT_EQ(read.loopEndFrame, 8000u);
    EXPECT_FALSE(read.stream);
    EXPECT_TRUE(read.keepCompressed);
    EXPECT_EQ(::foundation::testing::Text(read.containerExtension.View()), "ogg");
    EXPECT_EQ(AudioClipSource::StaticType().dataVersion, 0u);
    EXPECT_STREQ(AudioClipSource::StaticType().name, "AudioClipSource");

    // Only the XML form is searched as text for its key names.
    if (GetParam() == Form::Xml)
    {
        std::string const text = ::foundation::testing::TextOf(bytes);
        // Each search starts where the last key was found, so a key that comes too early is
        // reported as missing. The quotes make the match whole: "loop" does not match inside
        // "loopStartFrame".
        usize at = 0;
        for (char const* key : {"channels", "sampleRate", "frameCount", "durationSeconds", "gain", "loop",
                                "loopStartFrame", "loopEndFrame", "stream", "keepCompressed", "containerExtension"})
        {
            usize const found = text.find(std::string("\"") + key + "\"", at);
            ASSERT_NE(found, std::string::npos) << key << " missing or out of order in " << text;
            at = found;
        }
    }
}

TEST_P(AudioClipAsset, BuildsClipsFromTheRecordAndTheData)
{
    // One asset and the outcome expected of it. withData tells a missing data stream from one that
    // is present but empty.
    struct Row
    {
        char const* name;
        bool stream;
        bool withData;
        std::vector<core::u8> data;
        core::usize shortRead; // 0: reads whole
        bool built;
    };
    // Thirteen bytes that begin like a RIFF file but hold no playable sound. Building must still
    // succeed, as the encoded bytes are stored and not decoded at this stage.
    std::vector<core::u8> const bytes = {'R', 'I', 'F', 'F', 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // An in-memory clip needs its data whole and non-empty. A streamed one is built even without
    // data; the lack shows only when its stream is opened.
    Row const rows[] = {
        {"InMemory", false, true, bytes, 0, true},
        {"StreamedWithoutData", true, false, {}, 0, true},
        {"StreamedWithData", true, true, bytes, 0, true},
        {"WithoutData", false, false, {}, 0, false},
        {"EmptyData", false, true, {}, 0, false},
        {"ShortData", false, true, bytes, 5, false},
    };
    // Counts up so that each row gets an asset id of its own.
    core::u64 low = 1;
    for (Row const& row : rows)
    {
        core::Guid const id{0xA0D1'0000'0000'0000ull, low++};
        AudioClipSource source = FilledSource();
        source.stream = row.stream;
        if (row.withData)
            Author(id, row.name, source, {{"data", row.data}});
        else
            Author(id, row.name, source);
        // Makes the mount deliver only 5 of the 13 bytes for this stream. It is set before Build,
        // which does the reading; a partial read must give no clip, not a shortened one.
        if (row.shortRead != 0)
            m_mount->shortReads[StreamPath(row.name, "data", content::StreamEncoding::Data)] = row.shortRead;
        core::RefPtr<AudioClip> const clip = Build(id);
        ASSERT_EQ(static_cast<bool>(clip), row.built) << row.name;
        // Rows that expect no clip end here; the assertion above has already confirmed that none
        // was built.
        if (!clip)
            continue;
        EXPECT_EQ(clip->channels, 2u) << row.name;
        EXPECT_EQ(clip->sampleRate, 44100u);
        EXPECT_EQ(clip->frameCount, 88200u);
        EXPECT_EQ(clip->durationSeconds, 2.0f);
        EXPECT_EQ(clip->gain, 0.5f);
        EXPECT_TRUE(clip->loop);
        EXPECT_EQ(clip->loopStartFrame, 100u);
        EXPECT_EQ(clip->loopEndFrame, 8000u);
        EXPECT_TRUE(clip->keepCompressed);
        EXPECT_EQ(clip->stream, row.stream);
        if (row.stream)
        {
            // A streamed clip holds no encoded bytes itself, even when the asset has a data
            // stream.
            EXPECT_TRUE(clip->EncodedBytes().Size() == 0) << row.name;
            ASSERT_TRUE(clip->streamSource) << row.name;
            core::UniquePtr<core::IStream> first = clip->streamSource->OpenStream();
            // The source object exists either way; opening it gives nothing when the asset has no
            // data.
            ASSERT_EQ(static_cast<bool>(first), row.withData) << row.name;
            if (!first)
                continue;
            // Each opening reads on its own.
            core::UniquePtr<core::IStream> second = clip->streamSource->OpenStream();
            ASSERT_TRUE(second);
            char head[4] = {};
            // Reading 4 bytes from the first stream must leave the second at position 0; a shared
            // position would show 4.
            EXPECT_EQ(first->Read(head, 4), 4u);
            EXPECT_EQ(second->Tell(), 0);
            EXPECT_EQ(first->Size(), static_cast<core::i64>(bytes.size()));
            continue;
        }
        // The in-memory case is the reverse: no stream source, and a byte-for-byte copy of the
        // data.
        EXPECT_FALSE(clip->streamSource) << row.name;
        ASSERT_EQ(clip->EncodedBytes().Size(), bytes.size()) << row.name;
        for (core::usize i = 0; i < bytes.size(); ++i)
            EXPECT_EQ(static_cast<core::u8>(clip->EncodedBytes()[i]), bytes[i]) << i;
    }
}

// An untouched record must play at its natural level. A gain default of 0 would make such clips
// silent.
TEST_P(AudioClipAsset, ADefaultRecordGivesUnitGainAndNoLoopRegion)
{
    core::Guid const id{0xA0D1'0000'0000'0100ull, 1};
    AudioClipSource source;
    Author(id, "Default", source, {{"data", {1, 2, 3}}});
    core::RefPtr<AudioClip> const clip = Build(id);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->gain, 1.0f);
    EXPECT_FALSE(clip->loop);
    EXPECT_EQ(clip->loopStartFrame, 0u);
    EXPECT_EQ(clip->loopEndFrame, 0u);
    EXPECT_FALSE(clip->stream);
}

// Calls the factory directly instead of through Build, so that both entry points, BuildClip and
// DecodeStage, are seen to refuse the record.
TEST_P(AudioClipAsset, ARecordOfAnotherTypeGivesNoClip)
{
    core::Guid const id{0xA0D1'0000'0000'0200ull, 1};
    NotAClipSource other;
    Author(id, "Other", other, {{"data", {1, 2, 3}}});
    AudioClipFactory factory(core::DefaultAllocator());
    // Kept in a local for the whole test, as the instance below belongs to this database.
    std::unique_ptr<content::ContentDatabase> database = OpenDatabase();
    // The asset itself must be found; otherwise the refusals below would prove nothing about its
    // type.
    content::Instance* const instance = database->GetInstance(id);
    ASSERT_NE(instance, nullptr);
    EXPECT_FALSE(factory.BuildClip(*instance));
    EXPECT_FALSE(factory.DecodeStage(*instance));
}

// A record file cut short at any byte is no record, so no clip is built from
// it; only a cut of an XML envelope that drops nothing but trailing blanks
// still reads.
TEST_P(AudioClipAsset, ARecordCutShortAtAnyByteGivesNoClip)
{
    core::Guid const id{0xA0D1'0000'0000'0300ull, 1};
    AudioClipSource source = FilledSource();
    // Author returns the envelope's path relative to the fixture's folder, so the two are joined
    // to reach the file.
    std::filesystem::path const envelope =
        std::filesystem::path(m_folder) / Author(id, "Cut", source, {{"data", {1, 2, 3}}});
    std::string whole;
    {
        // The inner scope closes the file before the loop starts rewriting it.
        std::ifstream in(envelope, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(whole.empty());
    AudioClipFactory factory(core::DefaultAllocator());
    // Runs up to and including the full length, so the last round proves that the rewritten file
    // still loads when nothing is cut.
    for (std::size_t length = 0; length <= whole.size(); ++length)
    {
        {
            // Leaving the scope flushes and closes the file; otherwise the database opened below
            // could see an older or partial state.
            std::ofstream out(envelope, std::ios::binary | std::ios::trunc);
            out.write(whole.data(), std::streamsize(length));
        }
        // An XML file that ends in one newline reads at full length and at one byte less. The
        // binary form has no such slack, and only its full length counts.
        bool const reads = length == whole.size() || (CurrentForm() == Form::Xml &&
                                                      whole.find_first_not_of(" \t\r\n", length) == std::string::npos);
        // A cut envelope may not even list the asset.
        std::unique_ptr<content::ContentDatabase> database = OpenDatabase();
        // A null instance is an accepted outcome for a cut file and counts as no clip.
        content::Instance* const instance = database->GetInstance(id);
        core::RefPtr<AudioClip> const clip =
            instance != nullptr ? factory.BuildClip(*instance) : core::RefPtr<AudioClip>();
        if (reads)
        {
            // A cut that still reads must give the complete record and data, not one with fields
            // left at their defaults.
            ASSERT_TRUE(clip) << "cut at " << length << " of " << whole.size();
            EXPECT_EQ(clip->frameCount, 88200u);
            EXPECT_EQ(clip->loopEndFrame, 8000u);
            EXPECT_EQ(clip->EncodedBytes().Size(), 3u);
        }
        else
        {
            EXPECT_FALSE(clip) << "cut at " << length << " of " << whole.size();
        }
    }
}

TEST_P(AudioClipAsset, BindsAsynchronouslyThroughTheDecodeStage)
{
    core::Guid const id{0xA0D1'0000'0000'0300ull, 1};
    AudioClipSource source = FilledSource();
    Author(id, "Async", source, {{"data", {9, 8, 7, 6}}});
    // Declared before the loader that uses it, so the workers outlive the loader.
    core::TaskPool pool(core::DefaultAllocator(), 2);
    AssetLoader loader(OpenDatabase(), {&kAudioResourceModule}, m_services, &pool);
    core::RefPtr<resource::ResourceHandle> const handle = loader.manager.BindAsync(AudioClip::StaticType(), id);
    // The limit turns a load that never finishes into a failed assertion below instead of a test
    // that hangs.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (handle->State() == resource::ResourceState::Pending && std::chrono::steady_clock::now() < deadline)
    {
        // The manager is pumped from this thread until the handle leaves Pending; the short sleep
        // leaves the workers time to run.
        loader.manager.Pump(0.002);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Covers both ways to fail: a load that ended in another state and one still pending at the
    // deadline.
    ASSERT_EQ(handle->State(), resource::ResourceState::Ready);
    auto* const clip = static_cast<AudioClip*>(handle->Get());
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->EncodedBytes().Size(), 4u);
    EXPECT_EQ(static_cast<core::u8>(clip->EncodedBytes()[3]), 6u);
    EXPECT_EQ(clip->gain, 0.5f);

    // A second factory, apart from the loader's, to check what it reports about itself: it
    // supports asynchronous loading and maps AudioClipSource to AudioClip.
    AudioClipFactory factory(core::DefaultAllocator());
    EXPECT_TRUE(factory.SupportsAsync());
    EXPECT_FALSE(factory.ReadsAuthoredRecord());
    EXPECT_EQ(&factory.ProductType(), &AudioClip::StaticType());
    EXPECT_EQ(&factory.CookedType(), &AudioClipSource::StaticType());
    core::RefPtr<core::Object> const passed(clip);
    // The decode stage already yields the finished clip, so finalizing hands back the very same
    // object and not a copy.
    EXPECT_EQ(factory.FinalizeStage(loader.manager, passed).Get(), clip);
}

// Each TEST_P above runs twice, once with XML and once with binary envelopes, and FormName names
// the runs.
INSTANTIATE_TEST_SUITE_P(Forms, AudioClipAsset, ::testing::Values(Form::Xml, Form::Binary),
                         ::foundation::testing::FormName);

TEST(AudioResourceModule, OffersTheClipLayoutAndCueFactories)
{
    EXPECT_EQ(::foundation::testing::Text(kAudioResourceModule.name), "audio");
    struct Row
    {
        core::TypeInfo const& product;
        core::TypeInfo const& source;
    };
    // In the order of the module's factory list, since the loop below compares by index; a factory
    // added or moved there needs the same change here.
    Row const rows[] = {
        {AudioClip::StaticType(), AudioClipSource::StaticType()},
        {AudioBusLayoutResource::StaticType(), AudioBusLayoutSource::StaticType()},
        {SoundCue::StaticType(), SoundCueSource::StaticType()},
    };
    ASSERT_EQ(kAudioResourceModule.Factories().Size(), 3u);
    // Registration comes before the loop, which looks up both types of each row in the global
    // registries.
    RegisterAudioResource();
    for (usize i = 0; i < 3; ++i)
    {
        resource::ResourceFactoryDesc const& desc = kAudioResourceModule.Factories()[i];
        // Compared by address: the factory must return the type's one TypeInfo, not merely one
        // with an equal name.
        EXPECT_EQ(desc.productType(), &rows[i].product) << i;
        EXPECT_EQ(desc.sourceType(), &rows[i].source) << i;
        EXPECT_NE(core::GlobalTypeRegistry().FindById(rows[i].product.id), nullptr) << i;
        EXPECT_NE(core::GlobalTypeRegistry().FindById(rows[i].source.id), nullptr) << i;
        // A serializer can make an empty record of each source type.
        core::RefPtr<core::ISerializable> const made = core::GlobalSerializableRegistry().Create(rows[i].source.id);
        ASSERT_TRUE(made) << i;
        // The record made from the id must report exactly the source type, so an id tied to the
        // wrong class is caught.
        EXPECT_EQ(&made->GetType(), &rows[i].source) << i;
    }
}

} // namespace
} // namespace foundation::audio
