// The layered lookup: the primary answers, the fallback only through the
// fallthrough.

#include "ContentTestSupport.h"

#include <gtest/gtest.h>

namespace foundation::content::testing
{
namespace
{

// Two folders: "Cooked" holds Rock and Shared, "Content" holds Tree and
// Shared (each its own copy).
class LayeredDatabase : public ContentFolderTest
{
protected:
    // Writes both folders through short-lived databases, then lets Reopen build the ones the tests
    // use, so these know only what the files say.
    void SetUp() override
    {
        ContentFolderTest::SetUp();
        fs::create_directories(PathOf("Cooked"));
        fs::create_directories(PathOf("Content"));
        m_cookedMount =
            std::make_unique<vfs::NativeFileSystem>(View(PathOf("Cooked").string()), core::DefaultAllocator());
        m_sourceMount =
            std::make_unique<vfs::NativeFileSystem>(View(PathOf("Content").string()), core::DefaultAllocator());
        {
            std::unique_ptr<ContentDatabase> const cooked = Open(Form::Binary, m_cookedMount.get());
            Mesh rock = MakeMesh("cooked rock", 1);
            // Each copy has a label of its own, so LabelOf shows which layer an object was read
            // from.
            Mesh shared = MakeMesh("cooked shared", 2);
            Author(*cooked, "Rock", kRock, rock);
            Author(*cooked, "Props/Shared", kShared, shared);
            std::unique_ptr<ContentDatabase> const source = Open(Form::Xml, m_sourceMount.get());
            Mesh tree = MakeMesh("source tree", 3);
            Mesh sharedSource = MakeMesh("source shared", 4);
            Author(*source, "Tree", kTree, tree);
            Author(*source, "Props/Shared", kShared, sharedSource);
        }
        Reopen();
    }
    void TearDown() override
    {
        // Teardown runs against the direction of use: the layered database refers to both
        // databases, and they read through the mounts.
        m_layered.reset();
        m_cooked.reset();
        m_source.reset();
        m_cookedMount.reset();
        m_sourceMount.reset();
        ContentFolderTest::TearDown();
    }

    // Run after a test changes files on disk. The layered database goes first because it refers to
    // the databases about to be replaced; the new one has no fallthrough, so a test sets its own
    // afterwards.
    void Reopen()
    {
        m_layered.reset();
        m_cooked = Open(Form::Binary, m_cookedMount.get());
        m_source = Open(Form::Xml, m_sourceMount.get());
        m_layered = std::make_unique<LayeredContentDatabase>(*m_cooked, m_source.get());
    }

    // Casts without looking at the type, so it may only be given meshes or null.
    std::string LabelOf(RefPtr<core::ISerializable> const& object)
    {
        return object ? Text(static_cast<Mesh const&>(*object).label) : std::string("<none>");
    }

    static constexpr Guid kRock{1, 1};
    static constexpr Guid kTree{2, 2};
    // One id in both layers: the two Shared assets have the same guid and path but separate
    // envelopes.
    static constexpr Guid kShared{3, 3};

    std::unique_ptr<vfs::NativeFileSystem> m_cookedMount;
    std::unique_ptr<vfs::NativeFileSystem> m_sourceMount;
    std::unique_ptr<ContentDatabase> m_cooked;
    std::unique_ptr<ContentDatabase> m_source;
    std::unique_ptr<LayeredContentDatabase> m_layered;
};

TEST_F(LayeredDatabase, FallbackIsClosedWithoutAFallthrough)
{
    // The fallback was given and holds Tree, yet none of the three lookups finds it: without a
    // fallthrough the fallback stays shut.
    EXPECT_EQ(m_layered->GetInstance(kTree), nullptr);
    EXPECT_EQ(m_layered->GetInstance(core::StringView(u8"Tree")), nullptr);
    EXPECT_FALSE(m_layered->ReadObject(kTree));
    EXPECT_EQ(LabelOf(m_layered->ReadObject(kRock)), "cooked rock");
}

TEST_F(LayeredDatabase, PrimaryAnswersFirstAndTheFallbackFillsIn)
{
    m_layered->SetFallthrough([](core::StringView, core::StringView) { return true; });
    // Compares pointers: the lookup hands out the primary's own instance, not a copy or a wrapper.
    // The path lookup further down names core::StringView to pick that overload.
    EXPECT_EQ(m_layered->GetInstance(kShared), m_cooked->GetInstance(kShared));
    EXPECT_EQ(m_layered->GetInstance(core::StringView(u8"Props/Shared")), m_cooked->GetInstance(kShared));
    EXPECT_EQ(LabelOf(m_layered->ReadObject(kShared)), "cooked shared");
    EXPECT_EQ(m_layered->GetInstance(kTree), m_source->GetInstance(kTree));
    EXPECT_EQ(m_layered->GetInstance(core::StringView(u8"Tree")), m_source->GetInstance(kTree));
    EXPECT_EQ(LabelOf(m_layered->ReadObject(kTree)), "source tree");
}

TEST_F(LayeredDatabase, FallthroughSeesTheTypeAndCanBeCleared)
{
    std::vector<std::string> asked;
    m_layered->SetFallthrough(
        [&asked](core::StringView typeNamespace, core::StringView typeName)
        {
            asked.push_back(Text(typeNamespace) + "." + Text(typeName));
            return Text(typeName) == "Mesh";
        });
    EXPECT_NE(m_layered->GetInstance(kTree), nullptr);
    // One lookup of an asset the primary lacks asks the fallthrough once, with the type of the
    // fallback's asset.
    EXPECT_EQ(asked, (std::vector<std::string>{"rtti::tests.Mesh"}));

    // An empty function closes the fallback again, as if no fallthrough had ever been set.
    m_layered->SetFallthrough(LayeredContentDatabase::Fallthrough());
    EXPECT_EQ(m_layered->GetInstance(kTree), nullptr);
    EXPECT_FALSE(m_layered->ReadObject(kTree));
}

TEST_F(LayeredDatabase, UnreadablePrimaryIsNotReplacedByTheFallback)
{
    // The guid and the two type names take 16 + 15 + 8 = 39 bytes, so the first 40 keep the header
    // and break off in the data versions. After Reopen the asset is still listed, but its object
    // no longer reads.
    Put(PathOf("Cooked/Props/Shared.rasset"), Get(PathOf("Cooked/Props/Shared.rasset")).substr(0, 40));
    Reopen();
    m_layered->SetFallthrough([](core::StringView, core::StringView) { return true; });
    ASSERT_NE(m_layered->GetInstance(kShared), nullptr);
    // Holding the asset is enough for the primary to decide, so the failed read is passed on
    // instead of being hidden by a copy of other content.
    EXPECT_FALSE(m_layered->ReadObject(kShared));
    // The fallback's copy does read, so the null above is not due to a fault on that side.
    EXPECT_EQ(LabelOf(m_source->ReadObject(kShared)), "source shared");
}

TEST_F(LayeredDatabase, NullFallbackAnswersLikeThePrimary)
{
    // The fallthrough lets everything pass here, so only the missing fallback can be why Tree is
    // not found.
    LayeredContentDatabase alone(*m_cooked, nullptr);
    alone.SetFallthrough([](core::StringView, core::StringView) { return true; });
    EXPECT_EQ(alone.GetInstance(kRock), m_cooked->GetInstance(kRock));
    EXPECT_EQ(alone.GetInstance(kTree), nullptr);
    EXPECT_EQ(alone.GetInstance(core::StringView(u8"Tree")), nullptr);
    EXPECT_EQ(LabelOf(alone.ReadObject(kRock)), "cooked rock");
    EXPECT_FALSE(alone.ReadObject(kTree));
    EXPECT_EQ(alone.RootGroup(), m_cooked->RootGroup());
}

TEST_F(LayeredDatabase, RootIsThePrimaryTreeAlone)
{
    m_layered->SetFallthrough([](core::StringView, core::StringView) { return true; });
    Group* const root = m_layered->RootGroup();
    EXPECT_EQ(root, m_cooked->RootGroup());
    // The fallthrough takes every type, but it works on lookups through the layered database;
    // walking the primary's groups never reaches the fallback.
    EXPECT_EQ(root->GetInstance(u8"Tree"), nullptr);
    EXPECT_NE(root->GetInstance(u8"Rock"), nullptr);
}

TEST_F(LayeredDatabase, FallenFiltersAnyInstance)
{
    // Fallen returns the instance it is given if the fallthrough takes its type, and null
    // otherwise. Null stays null, and with no fallthrough nothing passes.
    EXPECT_EQ(m_layered->Fallen(nullptr), nullptr);
    // The instance comes from the primary on purpose: the filter looks at its type, not at the
    // layer it belongs to.
    Instance* const rock = m_cooked->GetInstance(kRock);
    EXPECT_EQ(m_layered->Fallen(rock), nullptr);
    m_layered->SetFallthrough([](core::StringView, core::StringView typeName) { return Text(typeName) != "Mesh"; });
    EXPECT_EQ(m_layered->Fallen(nullptr), nullptr);
    EXPECT_EQ(m_layered->Fallen(rock), nullptr);
    m_layered->SetFallthrough([](core::StringView, core::StringView) { return true; });
    EXPECT_EQ(m_layered->Fallen(rock), rock);
}

// Every combination of what the primary holds for an asset (nothing, a
// readable or an unreadable envelope), what the fallback holds (nothing, a
// mesh, an image), the fallthrough (none, everything, images only) and the
// fallback itself (given or null), held against a plain model of the lookup:
// the primary whatever its type, else the fallback's asset if the filter
// takes its type. By Guid, by path and through ReadObject.
class LayeredDatabaseModel : public ContentFolderTest
{
};

TEST_F(LayeredDatabaseModel, AnswersAsThePlainModelForEveryCombination)
{
    enum class Primary
    {
        None,
        Readable,
        Unreadable
    };
    enum class Fallback
    {
        None,
        Mesh,
        Image
    };
    // None leaves the fallthrough unset, which has to act like a filter that refuses everything.
    enum class Filter
    {
        None,
        All,
        ImagesOnly
    };

    fs::create_directories(PathOf("Cooked"));
    fs::create_directories(PathOf("Content"));
    vfs::NativeFileSystem cookedMount(View(PathOf("Cooked").string()), core::DefaultAllocator());
    vfs::NativeFileSystem sourceMount(View(PathOf("Content").string()), core::DefaultAllocator());

    // What each layer holds under one id and path. The model below works from this record, not
    // from the files.
    struct Asset
    {
        Primary primary;
        Fallback fallback;
        Guid id;
        std::string path;
    };
    std::vector<Asset> assets;
    {
        std::unique_ptr<ContentDatabase> const cooked = Open(Form::Binary, &cookedMount);
        std::unique_ptr<ContentDatabase> const source = Open(Form::Xml, &sourceMount);
        core::u64 next = 1;
        // Three primary states times three fallback states give nine assets, A1 to A9, with the
        // fallback changing fastest. A3 is only an image in the fallback; A8 is an unreadable
        // primary in front of a mesh.
        for (Primary primary : {Primary::None, Primary::Readable, Primary::Unreadable})
        {
            for (Fallback fallback : {Fallback::None, Fallback::Mesh, Fallback::Image})
            {
                Asset const asset{primary, fallback, Guid(next, next), "A" + std::to_string(next)};
                ++next;
                if (primary != Primary::None)
                {
                    Mesh mesh = MakeMesh(("primary " + asset.path).c_str(), 1);
                    Author(*cooked, asset.path, asset.id, mesh);
                    if (primary == Primary::Unreadable)
                    {
                        fs::path const file = PathOf("Cooked/" + asset.path + ".rasset");
                        // 45 bytes keep the 39-byte header and end within the data versions, so
                        // the primary lists the asset but cannot read it.
                        Put(file, Get(file).substr(0, 45));
                    }
                }
                if (fallback == Fallback::Mesh)
                {
                    Mesh mesh = MakeMesh(("fallback " + asset.path).c_str(), 2);
                    Author(*source, asset.path, asset.id, mesh);
                }
                else if (fallback == Fallback::Image)
                {
                    Picture picture;
                    // next has already moved on, so each image is one wider than its asset's
                    // number: A3 is 4 wide. As no two widths are equal, describe can tell the
                    // images apart.
                    picture.width = static_cast<core::u32>(next);
                    Author(*source, asset.path, asset.id, picture);
                }
                assets.push_back(asset);
            }
        }
    }
    // Opened after the authoring databases are gone and the files are cut, so both see the final
    // state of the folders.
    std::unique_ptr<ContentDatabase> const cooked = Open(Form::Binary, &cookedMount);
    std::unique_ptr<ContentDatabase> const source = Open(Form::Xml, &sourceMount);

    // Turns an object into text that names its type and content. Types are compared by address
    // before the cast, and anything that is neither null nor a mesh is taken for a Picture.
    auto const describe = [](RefPtr<core::ISerializable> const& object) -> std::string
    {
        if (!object)
            return "<none>";
        if (&object->GetType() == &Mesh::StaticType())
            return Text(static_cast<Mesh const&>(*object).label);
        return "image " + std::to_string(static_cast<Picture const&>(*object).width);
    };

    for (bool const withFallback : {false, true})
    {
        for (Filter const filter : {Filter::None, Filter::All, Filter::ImagesOnly})
        {
            // A new layered database for each pair of settings, so no fallthrough carries over.
            // With nine assets this makes 2 x 3 x 9 = 54 combinations.
            LayeredContentDatabase layered(*cooked, withFallback ? source.get() : nullptr);
            if (filter == Filter::All)
                layered.SetFallthrough([](core::StringView, core::StringView) { return true; });
            else if (filter == Filter::ImagesOnly)
                layered.SetFallthrough([](core::StringView typeNamespace, core::StringView typeName)
                                       { return Text(typeNamespace) == "rtti::image" && Text(typeName) == "Image"; });
            for (Asset const& asset : assets)
            {
                SCOPED_TRACE(asset.path + (withFallback ? " with" : " without") + " fallback, filter " +
                             std::to_string(int(filter)));
                // The model.
                bool const passes =
                    filter == Filter::All || (filter == Filter::ImagesOnly && asset.fallback == Fallback::Image);
                Instance* expected = nullptr;
                std::string read = "<none>";
                if (asset.primary != Primary::None)
                {
                    expected = cooked->GetInstance(asset.id);
                    if (asset.primary == Primary::Readable)
                        read = "primary " + asset.path;
                }
                else if (withFallback && asset.fallback != Fallback::None && passes)
                {
                    // For example A3, with a fallback and images only, expects the fallback's
                    // instance and "image 4"; A2 holds a mesh there and stays null.
                    expected = source->GetInstance(asset.id);
                    read = describe(source->GetInstance(asset.id)->ReadObject());
                    EXPECT_NE(read, "<none>");
                }

                EXPECT_EQ(layered.GetInstance(asset.id), expected);
                EXPECT_EQ(layered.GetInstance(View(asset.path)), expected);
                EXPECT_EQ(describe(layered.ReadObject(asset.id)), read);
            }
        }
    }
}

} // namespace
} // namespace foundation::content::testing
