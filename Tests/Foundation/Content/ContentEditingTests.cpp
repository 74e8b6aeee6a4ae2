// Editing assets on disk and in the tree together (clone, copy forward,
// rename, move, delete, forget) and refreshing the tree after files changed.
#include "ContentTestSupport.h"
#include "Foundation/Vfs/PakBuilder.h"
#include "Foundation/Vfs/PakFileSystem.h"

#include <gtest/gtest.h>

namespace foundation::content::testing
{
namespace
{

// Runs edits through a ContentDatabase opened on a temporary folder and checks two results after
// them: the tree (names, paths, Guid lookups) and the files on disk. The fixture writes its assets
// and streams first and opens m_database afterwards, so the database meets them as existing
// content. Author with a Form writes through a short-lived database of its own, so an open
// database learns of such files through Refresh or by being opened again. Edits report an
// ErrorCode, except cloning, which gives null on failure, and forgetting, whose result is read
// from the tree.
std::vector<std::string> Files(fs::path const& folder)
{
    std::vector<std::string> names;
    // Not recursive, and folders are listed beside files: the root of the fixture gives just
    // "Textures".
    for (auto const& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to compare with literal
    // lists. The order is by byte value, with capitals before small letters.
    std::sort(names.begin(), names.end());
    return names;
}

// Textures/Wood with two data streams and Textures/Woodland beside it.
class ContentEditing : public ContentFolderTest
{
protected:
    // The base goes first because it makes the mount that Author and Open use. Envelopes and
    // streams have to be on disk before Open, or m_textures would not be found.
    void SetUp() override
    {
        ContentFolderTest::SetUp();
        Mesh wood = MakeMesh("wood", 1);
        Mesh woodland = MakeMesh("woodland", 2);
        Author(Form::Xml, "Textures/Wood", kWood, wood);
        Author(Form::Xml, "Textures/Woodland", kWoodland, woodland);
        Put(PathOf("Textures/Wood.pixels.bin"), "pixels");
        Put(PathOf("Textures/Wood.meta.data"), "meta");
        m_database = Open(Form::Xml);
        m_textures = m_database->RootGroup()->GetGroup(u8"Textures");
        ASSERT_NE(m_textures, nullptr);
    }
    // The database was built on the base's mount, so it is released before the base resets that
    // mount and clears up the folder.
    void TearDown() override
    {
        m_database.reset();
        ContentFolderTest::TearDown();
    }

    Guid const kWood{1, 1};
    Guid const kWoodland{1, 2};
    std::unique_ptr<ContentDatabase> m_database;
    // Borrowed from m_database's tree: valid while that database lives and the group stays in it.
    Group* m_textures = nullptr;
};

// Wood is also the start of Woodland, so matching files by bare prefix would rename
// Woodland.xasset as well. The name has to be followed by a dot to belong to the asset.
TEST_F(ContentEditing, RenamingAnAssetRenamesItsEnvelopeAndStreamsOnly)
{
    EXPECT_EQ(m_database->RenameInstance(kWood, u8"Oak"), ErrorCode::Ok);
    EXPECT_EQ(Files(PathOf("Textures")),
              (std::vector<std::string>{"Oak.meta.data", "Oak.pixels.bin", "Oak.xasset", "Woodland.xasset"}));
    Instance* const oak = m_database->GetInstance(kWood);
    EXPECT_EQ(Text(oak->Path()), "Textures/Oak");
    EXPECT_EQ(InstanceNames(*m_textures), (std::vector<std::string>{"Oak", "Woodland"}));
    EXPECT_EQ(ReadAll(*oak->ReadData(u8"pixels")), "pixels");

    // Where the file system ignores case, "oak" already exists as the asset's own "Oak", which
    // must not count as a clash.
    EXPECT_EQ(m_database->RenameInstance(kWood, u8"oak"), ErrorCode::Ok) << "a case-only rename is allowed";
    EXPECT_TRUE(fs::exists(PathOf("Textures/oak.xasset")));
    EXPECT_EQ(m_database->RenameInstance(kWood, u8"oak"), ErrorCode::InvalidArgument) << "the current name";
    // Three refusals are told apart: the asset's own present name is InvalidArgument, a sibling's
    // name is AlreadyExists, and an unknown Guid is NotFound.
    EXPECT_EQ(m_database->RenameInstance(kWood, u8"Woodland"), ErrorCode::AlreadyExists);
    EXPECT_EQ(m_database->RenameInstance(Guid(9, 9), u8"Elm"), ErrorCode::NotFound);

    // The file goes without the database being told, so the entry is still in the tree. The rename
    // then carries the remaining streams along instead of failing on the absent envelope.
    fs::remove(PathOf("Textures/oak.xasset"));
    EXPECT_EQ(m_database->RenameInstance(kWood, u8"Elm"), ErrorCode::Ok) << "without its envelope on disk";
    EXPECT_TRUE(fs::exists(PathOf("Textures/Elm.pixels.bin")));
}

// Names that would put the files in another folder than the tree says.
TEST_F(ContentEditing, NamesThatLeaveTheGroupsFolderAreRefused)
{
    // Both kinds of slash are refused, as are the two dot names and the empty name, for assets,
    // groups and clones alike.
    for (char const* bad : {"a/b", "..\\x", "../Wood", ".", "..", ""})
    {
        EXPECT_EQ(m_database->RenameInstance(kWood, View(bad)), ErrorCode::InvalidArgument) << bad;
        EXPECT_EQ(m_database->RenameGroup(*m_textures, View(bad)), ErrorCode::InvalidArgument) << bad;
        EXPECT_EQ(m_database->CloneInstance(kWood, View(bad)), nullptr) << bad;
    }
    // Listing the root as well as the group shows that no refused name left a file or folder one
    // level up.
    EXPECT_EQ(Files(PathOf("")), std::vector<std::string>{"Textures"});
    EXPECT_EQ(Files(PathOf("Textures")),
              (std::vector<std::string>{"Wood.meta.data", "Wood.pixels.bin", "Wood.xasset", "Woodland.xasset"}));
}

TEST_F(ContentEditing, CloningGivesANewGuidTheSameTypeAndCopiesOfTheStreams)
{
    // The copy lands in the source's own group, so the source's name is already taken there.
    EXPECT_EQ(m_database->CloneInstance(kWood, u8"Wood"), nullptr);
    Instance* const oak = m_database->CloneInstance(kWood, u8"Oak");
    ASSERT_NE(oak, nullptr);
    EXPECT_NE(oak->Id(), kWood);
    EXPECT_EQ(m_database->GetInstance(oak->Id()), oak);
    EXPECT_EQ(Text(oak->TypeName()), "Mesh");
    EXPECT_EQ(ReadAll(*oak->ReadData(u8"pixels")), "pixels");
    EXPECT_EQ(Get(PathOf("Textures/Oak.meta.data")), "meta");
    // Holds the object for the rest of the test, since mesh below is a plain pointer into it.
    RefPtr<core::ISerializable> const read = oak->ReadObject();
    auto const* mesh = dynamic_cast<Mesh const*>(read.Get());
    ASSERT_NE(mesh, nullptr);
    // The label is part of the stored object, so it stays "wood" although the asset is now called
    // Oak.
    EXPECT_EQ(Text(mesh->label), "wood");
}

TEST_F(ContentEditing, CopyingForwardKeepsTheTargetsGuid)
{
    // Nothing is written to this instance here; its content comes from the copy below.
    Instance* const target = m_textures->CreateInstanceWithId(Guid(3, 3), u8"Copy", Mesh::StaticType());
    EXPECT_EQ(m_database->CopyContentForward(*target, *m_database, Guid(9, 9)), ErrorCode::NotFound);
    EXPECT_EQ(m_database->CopyContentForward(*target, *m_database, kWood), ErrorCode::Ok);
    EXPECT_EQ(Get(PathOf("Textures/Copy.pixels.bin")), "pixels");
    // A second database reads the result from disk, which shows that the envelope itself carries
    // Guid 3,3 and not the source's 1,1.
    std::unique_ptr<ContentDatabase> const reread = Open(Form::Xml);
    Instance* const copy = reread->GetInstance(Guid(3, 3));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Text(copy->Name()), "Copy");
    // The object returned by ReadObject is a temporary that lives to the end of the full
    // expression, long enough for its label to be read.
    EXPECT_EQ(Text(dynamic_cast<Mesh const*>(copy->ReadObject().Get())->label), "wood");

    // The source is still in the tree but its envelope cannot be read. That gives Unknown, while
    // NotFound above stands for a Guid the source database does not have.
    fs::remove(PathOf("Textures/Woodland.xasset"));
    EXPECT_EQ(m_database->CopyContentForward(*target, *m_database, kWoodland), ErrorCode::Unknown);
}

TEST_F(ContentEditing, MovingMakesTheTargetsFolder)
{
    Group* const stone = m_database->RootGroup()->CreateGroup(u8"Stone");
    // Moving an asset into the group it is already in is refused, like renaming it to its present
    // name.
    EXPECT_EQ(m_database->MoveInstance(kWood, *m_textures), ErrorCode::InvalidArgument);
    EXPECT_EQ(m_database->MoveInstance(kWood, *stone), ErrorCode::Ok);
    EXPECT_EQ(Files(PathOf("Stone")), (std::vector<std::string>{"Wood.meta.data", "Wood.pixels.bin", "Wood.xasset"}));
    EXPECT_EQ(Files(PathOf("Textures")), std::vector<std::string>{"Woodland.xasset"});
    // Lookup by path and lookup by Guid must lead to the same entry after the move.
    EXPECT_EQ(m_database->GetInstance(u8"Stone/Wood"), m_database->GetInstance(kWood));
    EXPECT_EQ(InstanceNames(*m_textures), std::vector<std::string>{"Woodland"});

    Group* const other = m_database->RootGroup()->CreateGroup(u8"Other");
    // No object is written for this second Wood; its entry in the group is enough to make the move
    // clash.
    other->CreateInstanceWithId(Guid(4, 4), u8"Wood", Mesh::StaticType());
    EXPECT_EQ(m_database->MoveInstance(kWood, *other), ErrorCode::AlreadyExists);
}

TEST_F(ContentEditing, GroupsRenameWithTheirFolderButNotTheRoot)
{
    EXPECT_EQ(m_database->RenameGroup(*m_database->RootGroup(), u8"Top"), ErrorCode::NotSupported);
    EXPECT_EQ(m_database->DeleteGroup(*m_database->RootGroup()), ErrorCode::NotSupported);
    EXPECT_EQ(m_database->RenameGroup(*m_textures, u8"Textures"), ErrorCode::InvalidArgument);
    EXPECT_EQ(m_database->RenameGroup(*m_textures, u8"Images"), ErrorCode::Ok);
    EXPECT_TRUE(fs::exists(PathOf("Images/Wood.pixels.bin")));
    EXPECT_FALSE(fs::exists(PathOf("Textures")));
    // The asset's path follows its group's new name, while its Guid still finds it.
    EXPECT_EQ(Text(m_database->GetInstance(kWood)->Path()), "Images/Wood");
}

TEST_F(ContentEditing, DeletingAGroupWhoseFolderStaysKeepsItEmptied)
{
    Put(PathOf("Textures/notes.txt"), "not an asset");
    // An error here does not mean that nothing happened: the assets and their files are gone, and
    // just the group and its folder remain because of notes.txt.
    EXPECT_EQ(m_database->DeleteGroup(*m_textures), ErrorCode::NotFound) << "the folder is not empty";
    EXPECT_EQ(m_database->RootGroup()->GetGroup(u8"Textures"), m_textures);
    EXPECT_TRUE(m_textures->Instances().IsEmpty());
    EXPECT_EQ(m_database->GetInstance(kWood), nullptr);
    EXPECT_EQ(Files(PathOf("Textures")), std::vector<std::string>{"notes.txt"});

    fs::remove(PathOf("Textures/notes.txt"));
    // With the stray file gone the same call succeeds. The group leaves the tree, so m_textures is
    // not used after this.
    EXPECT_EQ(m_database->DeleteGroup(*m_textures), ErrorCode::Ok);
    EXPECT_TRUE(m_database->RootGroup()->Groups().IsEmpty());
    EXPECT_FALSE(fs::exists(PathOf("Textures")));
}

TEST_F(ContentEditing, DeletingAndForgettingOneOfTwoAssetsThatShareAGuid)
{
    Mesh twin = MakeMesh("twin", 3);
    for (char const* path : {"A", "B"})
        Author(Form::Xml, path, Guid(7, 7), twin);
    // The first round deletes the mapped twin, the second forgets it. A new database is opened for
    // each, so both rounds start from two files with one Guid.
    for (bool deleting : {true, false})
    {
        std::unique_ptr<ContentDatabase> const database = Open(Form::Xml);
        // Which twin the Guid leads to is not assumed; the names are worked out from the answer.
        Instance* const mapped = database->GetInstance(Guid(7, 7));
        ASSERT_NE(mapped, nullptr);
        // Copied into a string because the instance is gone from the tree by the time the name is
        // used.
        std::string const name = Text(mapped->Name());
        std::string const other = name == "A" ? "B" : "A";
        if (deleting)
        {
            EXPECT_EQ(database->DeleteInstance(Guid(7, 7)), ErrorCode::Ok);
            EXPECT_EQ(database->GetInstance(Guid(7, 7)), nullptr) << "no other takes the entry";
            // The surviving twin can still be reached by path, though the Guid now finds nothing.
            EXPECT_NE(database->GetInstance(View(other)), nullptr);
            EXPECT_FALSE(fs::exists(PathOf(name + ".xasset")));
            // Puts the deleted file back so that the second round again finds both twins.
            Author(Form::Xml, name, Guid(7, 7), twin);
        }
        else
        {
            // Unlike deletion, forgetting hands the Guid on to the twin that is left.
            database->ForgetInstance(mapped);
            Instance* const found = database->GetInstance(Guid(7, 7));
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(Text(found->Name()), other);
            EXPECT_TRUE(fs::exists(PathOf("A.xasset")) && fs::exists(PathOf("B.xasset"))) << "no file is touched";
        }
    }
}

TEST_F(ContentEditing, RefreshReportsWhatChangedOnDisk)
{
    Mesh mesh = MakeMesh("rock", 4);
    // A writer that does not know Woodland writes it anew under another Guid.
    fs::remove(PathOf("Textures/Woodland.xasset"));
    std::unique_ptr<ContentDatabase> const writer = Open(Form::Xml);
    Author(*writer, "New/Deep/Rock", Guid(5, 5), mesh);
    Author(*writer, "Textures/Woodland", Guid(6, 6), mesh);
    Put(PathOf("Textures/Broken.xasset"), "<root>");
    Instance* const before = m_database->GetInstance(kWood);
    ContentChanges changes;
    changes.failed.PushBack(core::BasicString<char8_t>(u8"earlier"));
    // Traced through: the Wood envelope and streams give one changed, Rock one added, Woodland one
    // removed and one added, and Broken one failed. Wood.txt adds no result of its own.
    std::vector<std::string> const paths = {"Textures/Wood.xasset",   "Textures/Wood.pixels.bin", "Textures/Wood.txt",
                                            "Textures/Wood.meta.data", "New/Deep/Rock.xasset",    "Textures/Woodland.xasset",
                                            "Textures/Broken.xasset"};
    core::Array<core::BasicString<char8_t>> list;
    for (std::string const& path : paths)
        list.PushBack(core::BasicString<char8_t>(View(path)));
    m_database->Refresh(core::Span<core::BasicString<char8_t> const>(list.Data(), list.Size()), changes);

    EXPECT_EQ(changes.changed.Size(), 1u) << "Wood once, for its envelope and both streams";
    EXPECT_EQ(changes.changed[0], kWood);
    EXPECT_EQ(m_database->GetInstance(kWood), before) << "the same entry, re-read";
    ASSERT_EQ(changes.added.Size(), 2u);
    // Added Guids follow the order of the paths: Rock is listed before Woodland.
    EXPECT_EQ(changes.added[0], Guid(5, 5));
    EXPECT_EQ(changes.added[1], Guid(6, 6));
    EXPECT_EQ(changes.removed.Size(), 1u);
    EXPECT_EQ(changes.removed[0], kWoodland) << "its Guid changed";
    ASSERT_EQ(changes.failed.Size(), 2u) << "refresh only appends";
    EXPECT_EQ(Text(changes.failed[1]), "Textures/Broken.xasset");
    // Refresh also made the groups on the way to the new asset, New and then Deep.
    Group* const deep = m_database->RootGroup()->GetGroup(u8"New")->GetGroup(u8"Deep");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(InstanceNames(*deep), std::vector<std::string>{"Rock"});
    EXPECT_FALSE(fs::exists(PathOf("New/Deep/Rock.pixels.bin")));

    // A header that no longer reads keeps the entry; a deleted file removes it.
    Put(PathOf("Textures/Wood.xasset"), "<root>");
    fs::remove(PathOf("New/Deep/Rock.xasset"));
    ContentChanges later;
    core::Array<core::BasicString<char8_t>> second;
    second.PushBack(core::BasicString<char8_t>(u8"Textures/Wood.xasset"));
    second.PushBack(core::BasicString<char8_t>(u8"New/Deep/Rock.xasset"));
    m_database->Refresh(core::Span<core::BasicString<char8_t> const>(second.Data(), second.Size()), later);
    EXPECT_EQ(m_database->GetInstance(kWood), before);
    ASSERT_EQ(later.failed.Size(), 1u);
    ASSERT_EQ(later.removed.Size(), 1u);
    EXPECT_EQ(later.removed[0], Guid(5, 5));
    EXPECT_EQ(m_database->GetInstance(Guid(5, 5)), nullptr);
    // The unreadable Wood is reported as failed and not as changred as well.
    EXPECT_TRUE(later.added.IsEmpty() && later.changed.IsEmpty());
}

// The failures of one refresh, refreshed again into the same changes: each
// fails again and is appended once more, as a path may repeat, while the
// list being refreshed is the one that grows.
TEST_F(ContentEditing, RefreshingTheFailuresIntoTheSameChangesAppendsThemAgain)
{
    std::vector<std::string> const broken = {"Textures/Broken.xasset", "Textures/Cracked.xasset",
                                             "Textures/Split.xasset"};
    core::Array<core::BasicString<char8_t>> list;
    for (std::string const& path : broken)
    {
        Put(PathOf(path), "<root>");
        list.PushBack(core::BasicString<char8_t>(View(path)));
    }
    ContentChanges first;
    m_database->Refresh(core::Span<core::BasicString<char8_t> const>(list.Data(), list.Size()), first);
    ASSERT_EQ(first.failed.Size(), 3u);
    // A copy holds no room to spare: the first failure appended moves it.
    ContentChanges changes;
    changes.failed = first.failed;
    // The span is fixed at three paths when the call starts, so the entries appended meanwhile are
    // not refreshed in turn: three go in and the list ends at six. Paths must not be read through
    // the span once the array has moved.
    m_database->Refresh(core::Span<core::BasicString<char8_t> const>(changes.failed.Data(), changes.failed.Size()),
                        changes);
    std::vector<std::string> failed;
    for (core::BasicString<char8_t> const& path : changes.failed)
        failed.push_back(Text(path));
    std::vector<std::string> expected = broken;
    expected.insert(expected.end(), broken.begin(), broken.end());
    EXPECT_EQ(failed, expected);
}

TEST_F(ContentEditing, AnArchiveRefusesEveryWriteAndKeepsNoClone)
{
    vfs::PakBuilder builder;
    builder.Add(u8"Textures/Wood.xasset", Bytes(Get(PathOf("Textures/Wood.xasset"))));
    builder.Add(u8"Textures/Wood.pixels.bin", Bytes(std::string("pixels")));
    // A named string, because View merely points at its characters.
    std::string const pakPath = PathOf("Content.pak").string();
    ASSERT_EQ(builder.Write(View(pakPath)), ErrorCode::Ok);
    // Declared before the database so that it is destroyed after it, and loaded before the
    // database is opened on it.
    vfs::PakFileSystem pak(View(pakPath), core::DefaultAllocator());
    ASSERT_EQ(pak.Load(), ErrorCode::Ok);
    std::unique_ptr<ContentDatabase> const database = Open(Form::Xml, &pak);
    Group& textures = *database->RootGroup()->GetGroup(u8"Textures");
    // Making a group works on an archive too, which gives the refused move a real target.
    Group& other = *database->RootGroup()->CreateGroup(u8"Other");

    EXPECT_EQ(database->RenameInstance(kWood, u8"Oak"), ErrorCode::NotSupported);
    EXPECT_EQ(database->MoveInstance(kWood, other), ErrorCode::NotSupported);
    EXPECT_EQ(database->RenameGroup(textures, u8"Images"), ErrorCode::NotSupported);
    EXPECT_EQ(database->DeleteInstance(kWood), ErrorCode::NotSupported);
    EXPECT_EQ(database->DeleteGroup(textures), ErrorCode::NotSupported);
    // Taken after the refused edits, so that the growth checked below comes from the failed clone
    // alone.
    core::u64 const revision = database->Revision();
    EXPECT_EQ(database->CloneInstance(kWood, u8"Oak"), nullptr);
    EXPECT_EQ(InstanceNames(textures), std::vector<std::string>{"Wood"}) << "the clone's entry is not kept";
    // The names are as before, yet the revision has grown: a higher revision does not prove a
    // visible difference.
    EXPECT_GT(database->Revision(), revision);

    ContentChanges changes;
    core::Array<core::BasicString<char8_t>> list;
    // A stream's path alone reports its asset as changed, and refreshing needs no write access.
    list.PushBack(core::BasicString<char8_t>(u8"Textures/Wood.pixels.bin"));
    database->Refresh(core::Span<core::BasicString<char8_t> const>(list.Data(), list.Size()), changes);
    EXPECT_EQ(changes.changed.Size(), 1u);
    // Forgetting touches no file, so it works where deletion was refused.
    database->ForgetInstance(database->GetInstance(kWood));
    EXPECT_EQ(database->GetInstance(kWood), nullptr);
}

} // namespace
} // namespace foundation::content::testing
