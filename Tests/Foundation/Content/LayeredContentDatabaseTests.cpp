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
        m_layered.reset();
        m_cooked.reset();
        m_source.reset();
        m_cookedMount.reset();
        m_sourceMount.reset();
        ContentFolderTest::TearDown();
    }

    void Reopen()
    {
        m_layered.reset();
        m_cooked = Open(Form::Binary, m_cookedMount.get());
        m_source = Open(Form::Xml, m_sourceMount.get());
        m_layered = std::make_unique<LayeredContentDatabase>(*m_cooked, m_source.get());
    }

    std::string LabelOf(RefPtr<core::ISerializable> const& object)
    {
        return object ? Text(static_cast<Mesh const&>(*object).label) : std::string("<none>");
    }

    static constexpr Guid kRock{1, 1};
    static constexpr Guid kTree{2, 2};
    static constexpr Guid kShared{3, 3};

    std::unique_ptr<vfs::NativeFileSystem> m_cookedMount;
    std::unique_ptr<vfs::NativeFileSystem> m_sourceMount;
    std::unique_ptr<ContentDatabase> m_cooked;
    std::unique_ptr<ContentDatabase> m_source;
    std::unique_ptr<LayeredContentDatabase> m_layered;
};

TEST_F(LayeredDatabase, FallbackIsClosedWithoutAFallthrough)
{
    EXPECT_EQ(m_layered->GetInstance(kTree), nullptr);
    EXPECT_EQ(m_layered->GetInstance(core::StringView(u8"Tree")), nullptr);
    EXPECT_FALSE(m_layered->ReadObject(kTree));
    EXPECT_EQ(LabelOf(m_layered->ReadObject(kRock)), "cooked rock");
}

TEST_F(LayeredDatabase, PrimaryAnswersFirstAndTheFallbackFillsIn)
{
    m_layered->SetFallthrough([](core::StringView, core::StringView) { return true; });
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
    EXPECT_EQ(asked, (std::vector<std::string>{"rtti::tests.Mesh"}));

    m_layered->SetFallthrough(LayeredContentDatabase::Fallthrough());
    EXPECT_EQ(m_layered->GetInstance(kTree), nullptr);
    EXPECT_FALSE(m_layered->ReadObject(kTree));
}

TEST_F(LayeredDatabase, UnreadablePrimaryIsNotReplacedByTheFallback)
{
    Put(PathOf("Cooked/Props/Shared.rasset"), Get(PathOf("Cooked/Props/Shared.rasset")).substr(0, 40));
    Reopen();
    m_layered->SetFallthrough([](core::StringView, core::StringView) { return true; });
    ASSERT_NE(m_layered->GetInstance(kShared), nullptr);
    EXPECT_FALSE(m_layered->ReadObject(kShared));
    EXPECT_EQ(LabelOf(m_source->ReadObject(kShared)), "source shared");
}

TEST_F(LayeredDatabase, NullFallbackAnswersLikeThePrimary)
{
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
    EXPECT_EQ(root->GetInstance(u8"Tree"), nullptr);
    EXPECT_NE(root->GetInstance(u8"Rock"), nullptr);
}

TEST_F(LayeredDatabase, FallenFiltersAnyInstance)
{
    EXPECT_EQ(m_layered->Fallen(nullptr), nullptr);
    Instance* const rock = m_cooked->GetInstance(kRock);
    EXPECT_EQ(m_layered->Fallen(rock), nullptr);
    m_layered->SetFallthrough([](core::StringView, core::StringView typeName) { return Text(typeName) != "Mesh"; });
    EXPECT_EQ(m_layered->Fallen(nullptr), nullptr);
    EXPECT_EQ(m_layered->Fallen(rock), nullptr);
    m_layered->SetFallthrough([](core::StringView, core::StringView) { return true; });
    EXPECT_EQ(m_layered->Fallen(rock), rock);
}

} // namespace
} // namespace foundation::content::testing
