// Binding and synchronous building: one handle per id, the warnings of
// missing assets and factories, the dependency edges builds record, builds
// that bind themselves, Ref<T> and Proxy<T>, and the live-product report.

#include "ResourceTestSupport.h"

#include <gtest/gtest.h>

namespace foundation::resource::testing
{
namespace
{

// Adds nothing to ResourceTest; it gives these tests a suite name of their own.
class ResourceBind : public ResourceTest
{
};

// A failed handle is kept but is not a final answer: each bind looks for the asset again and warns
// again, and both get the same handle.
TEST_F(ResourceBind, MissingAssetFailsWithAWarningEachTime)
{
    ResourceManager& manager = MakeManager();
    Guid const missing(0xdead, 0xbeef);
    // The capture must exist before the binds, or their warnings would pass unseen.
    LogCapture log;
    RefPtr<ResourceHandle> const first = manager.Bind(TextureProduct::StaticType(), missing);
    RefPtr<ResourceHandle> const second = manager.Bind(TextureProduct::StaticType(), missing);
    // Even a bind that finds no asset returns a handle, so callers judge by its state and not by a
    // null handle.
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->State(), ResourceState::Failed);
    EXPECT_EQ(first->Get(), nullptr);
    std::string const expected = "bind failed: no content instance for id " + GuidText(missing);
    EXPECT_EQ(Messages(log, core::LogLevel::Warning), (std::vector<std::string>{expected, expected}));
}

TEST_F(ResourceBind, AssetStillBeingBuiltIsOnlyADebugLine)
{
    ResourceManager& manager = MakeManager();
    Guid const later(0x1a7e, 0x1);
    // The predicate tells the manager which missing ids are still expected. It is true for one id
    // here, so the other one bound below counts as truly missing.
    manager.SetAwaitsBuild([later](Guid const& id) { return id == later; });
    // The logger is shared by the whole process, so its level is saved, lowered for these two
    // binds and put back; otherwise later tests would run at Debug.
    core::LogLevel const level = core::GlobalLogger().MinLevel();
    core::GlobalLogger().SetMinLevel(core::LogLevel::Debug);
    LogCapture log;
    manager.Bind(TextureProduct::StaticType(), later);
    // This id is not awaited and gives the single warning; the awaited one gives the single debug
    // line and no warning.
    manager.Bind(TextureProduct::StaticType(), Guid(0x1a7e, 0x2));
    core::GlobalLogger().SetMinLevel(level);
    EXPECT_EQ(Messages(log, core::LogLevel::Debug),
              (std::vector<std::string>{"bind waits: " + GuidText(later) + " is not built yet"}));
    EXPECT_EQ(Messages(log, core::LogLevel::Warning).size(), 1u);
}

TEST_F(ResourceBind, MissingFactoryNamesTheAssetAndItsRecordType)
{
    ResourceManager& manager = MakeManager();
    // The asset exists, but none of the fixture's factories reads its record type, so the bind
    // gets past the lookup and fails at the choice of a factory.
    Guid const orphan = AddAsset("Statue", OrphanRecord());
    LogCapture log;
    RefPtr<ResourceHandle> const handle = manager.Bind(Product::StaticType(), orphan);
    EXPECT_EQ(handle->State(), ResourceState::Failed);
    EXPECT_EQ(Messages(log, core::LogLevel::Warning),
              (std::vector<std::string>{"bind failed: no resource factory registered for the product type of "
                                        "'Statue' ('rtti::orphans'::'OrphanSource') - host is missing an AddFactory"}));

    // Turns off the warning for a missing factory. The first warning has to be cleared from the
    // capture, or the emptiness check would see it.
    manager.SetReportsMissingFactories(false);
    log.lines.clear();
    manager.Bind(Product::StaticType(), orphan);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ResourceBind, OneHandlePerIdBuiltOnce)
{
    ResourceManager& manager = MakeManager();
    Guid const wood = AddAsset("Wood", TextureRecord());
    RefPtr<ResourceHandle> const first = manager.Bind(TextureProduct::StaticType(), wood);
    RefPtr<ResourceHandle> const second = manager.Bind(TextureProduct::StaticType(), wood);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->State(), ResourceState::Ready);
    EXPECT_EQ(first->ProductTypeId(), TextureProduct::StaticType().id);
    // The second bind finds the handle Ready and returns it without a build.
    EXPECT_EQ(m_textures.creates.load(), 1);
    EXPECT_TRUE(manager.HasHandle(wood));
    EXPECT_EQ(manager.ProductTypeOf(wood), &TextureProduct::StaticType());
    // An id without a handle has no product type, and null says so.
    EXPECT_EQ(manager.ProductTypeOf(Guid(9, 9)), nullptr);
}

TEST_F(ResourceBind, FailedBuildIsRetriedByTheNextBind)
{
    ResourceManager& manager = MakeManager();
    Guid const wood = AddAsset("Wood", TextureRecord());
    m_textures.failing.insert(wood);
    RefPtr<ResourceHandle> const handle = manager.Bind(TextureProduct::StaticType(), wood);
    EXPECT_EQ(handle->State(), ResourceState::Failed);
    m_textures.failing.clear();
    // The retry fills the handle that had failed, so whoever kept it sees the product without a
    // new bind. The failed try counts as a create too, hence two.
    EXPECT_EQ(manager.Bind(TextureProduct::StaticType(), wood), handle);
    EXPECT_EQ(handle->State(), ResourceState::Ready);
    EXPECT_EQ(m_textures.creates.load(), 2);
}

// Every warning as "category: message".
std::vector<std::string> Warnings(LogCapture const& log)
{
    std::vector<std::string> found;
    for (LoggedLine const& line : log.lines)
        if (line.level == core::LogLevel::Warning)
            found.push_back(line.category + ": " + line.message);
    return found;
}

// Each case binds the asset twice and then reloads it. The factory may repeat its own warning with
// every build, but the manager's line naming the asset appears once per load.
TEST_F(ResourceBind, ADamagedAssetIsNamedOncePerLoad)
{
    struct Case
    {
        char const* what;
        // Whether the factory logs a warning during the build, and below it whether the build
        // yields no product; the four cases cover each pairing.
        bool warns;
        bool fails;
        // %s stands for the asset's own words: "'Wood' (<guid>, file 'Wood.rasset')".
        std::vector<std::string> lines;
    };
    // %g is replaced by the asset's bare id when the expected lines are made.
    std::string const factory = "Factory: a damaged value in %g";
    // Two binds, traced: a failure that warned gives the factory's line, the naming line, and the
    // factory's line from the retry. A build that warned but succeeded is not repeated by the
    // second bind, so it gives two lines. A silent failure gives one line for both tries.
    Case const cases[] = {
        {"refused without a word", false, true, {"Resource: asset %s was not built: the file does not open"}},
        {"refused after its warning",
         true,
         true,
         {factory, "Resource: asset %s: the warning above is about it", factory}},
        {"built after its warning", true, false, {factory, "Resource: asset %s: the warning above is about it"}},
        {"built without a word", false, false, {}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new manager for each case, so that a load counted in one case has no bearing on the
        // next.
        ResourceManager& manager = MakeManager();
        Guid const wood = AddAsset("Wood", TextureRecord());
        // The texture factory belongs to the fixture and outlives the case, so the last case's
        // settings are removed first.
        m_textures.failing.clear();
        m_textures.warning.clear();
        if (c.fails)
            m_textures.failing.insert(wood);
        if (c.warns)
            m_textures.warning.insert(wood);
        std::string const own = "'Wood' (" + GuidText(wood) + ", file 'Wood.rasset')";
        std::vector<std::string> expected;
        // The line is taken by value because the placeholders are replaced in it; the case table
        // stays as it is.
        for (std::string line : c.lines)
        {
            // The position is assigned in the condition before it is first read. The loop ends
            // because the text put in contains no placeholder itself.
            for (std::size_t at; (at = line.find("%s")) != std::string::npos;)
                line.replace(at, 2, own);
            for (std::size_t at; (at = line.find("%g")) != std::string::npos;)
                line.replace(at, 2, GuidText(wood));
            expected.push_back(line);
        }
        LogCapture log;
        manager.Bind(TextureProduct::StaticType(), wood);
        // A failed build is built again by the next bind, within the same load.
        manager.Bind(TextureProduct::StaticType(), wood);
        EXPECT_EQ(Warnings(log), expected);

        // A reload is a load of its own.
        log.lines.clear();
        manager.Reload(wood);
        // A reload builds the asset once, where the two binds built a failing one twice. For the
        // case that warns and fails, the last factory line came from that second build and is
        // dropped: three lines become two.
        std::vector<std::string> again = expected;
        if (c.fails && c.warns)
            again.pop_back();
        EXPECT_EQ(Warnings(log), c.fails || c.warns ? again : std::vector<std::string>()) << "after a reload";
    }
}

TEST_F(ResourceBind, OnlyTheAssetThatWarnedIsNamedNotTheOneWhoseBuildBoundIt)
{
    ResourceManager& manager = MakeManager();
    Guid const wood = AddAsset("Wood", TextureRecord());
    Guid const table = AddAsset("Table", MaterialRecord());
    Guid const missing(0xdead, 0x1);
    // Table binds Wood first and the missing id second, and the expected warnings follow that
    // order.
    m_materials.binds[table] = {{&TextureProduct::StaticType(), wood}, {&TextureProduct::StaticType(), missing}};
    m_textures.warning.insert(wood);
    m_textures.failing.insert(wood);
    LogCapture log;
    // Wood's build runs inside Table's. Its warning is settled by the line naming Wood before
    // Table goes on, so Table is named for the missing reference alone.
    manager.Bind(MaterialProduct::StaticType(), table);
    // The table's own build warned of the reference that has no asset.
    EXPECT_EQ(
        Warnings(log),
        (std::vector<std::string>{
            "Factory: a damaged value in " + GuidText(wood),
            "Resource: asset 'Wood' (" + GuidText(wood) + ", file 'Wood.rasset'): the warning above is about it",
            "Resource: bind failed: no content instance for id " + GuidText(missing),
            "Resource: asset 'Table' (" + GuidText(table) + ", file 'Table.rasset'): the warning above is about it"}));

    // Reloaded, the texture is a new load; the table is only built again,
    // and its bind of the failed texture builds that once more.
    log.lines.clear();
    // Wood's own rebuild gives the first two lines. Table is then rebuilt as its user and gives
    // the other two: the retry of Wood, already named in this load, and the missing id. Table is
    // not named again, as this is not a load of its own.
    manager.Reload(wood);
    EXPECT_EQ(Warnings(log),
              (std::vector<std::string>{"Factory: a damaged value in " + GuidText(wood),
                                        "Resource: asset 'Wood' (" + GuidText(wood) +
                                            ", file 'Wood.rasset'): the warning above is about it",
                                        "Factory: a damaged value in " + GuidText(wood),
                                        "Resource: bind failed: no content instance for id " + GuidText(missing)}));
}

TEST_F(ResourceBind, BuildsRecordWhatTheyBindOnceInFirstBindOrder)
{
    ResourceManager& manager = MakeManager();
    Guid const p = AddAsset("P", MaterialRecord());
    Guid const q = AddAsset("Q", TextureRecord());
    Guid const r = AddAsset("R", TextureRecord());
    TypeInfo const* const texture = &TextureProduct::StaticType();
    // Q is bound twice on purpose: it must end up with P as a dependent once, not twice.
    m_materials.binds[p] = {{texture, q}, {texture, r}, {texture, q}};

    // Bound by the test itself, outside any build, so R is made but gets no dependent.
    manager.Bind(TextureProduct::StaticType(), r);
    EXPECT_TRUE(manager.Dependents(r).IsEmpty());
    // R is already Ready, so P's build does not build it again, yet the edge from R to P is still
    // recorded. The log reads R, P, Q because P is entered before the bind inside it builds Q.
    manager.Bind(MaterialProduct::StaticType(), p);
    ASSERT_EQ(manager.Dependents(q).Size(), 1u);
    EXPECT_EQ(manager.Dependents(q)[0], p);
    ASSERT_EQ(manager.Dependents(r).Size(), 1u);
    EXPECT_EQ(manager.Dependents(r)[0], p);
    // Q then R: rebuilding R alone must not rebuild Q.
    EXPECT_EQ(m_buildLog, (std::vector<std::string>{"R", "P", "Q"}));

    // An asset recorded as using itself is ignored; P stays the one dependent of Q.
    manager.RecordDependency(q, q);
    EXPECT_TRUE(manager.Dependents(q).Size() == 1u);
    // The first argument is the user and the second what it uses, so R joins P among the
    // dependents of Q.
    manager.RecordDependency(r, q);
    EXPECT_EQ(manager.Dependents(q).Size(), 2u);
}

// A chain of builds that binds its own id again gets a Failed handle for the
// inner bind, with a warning naming the chain, instead of building forever.
TEST_F(ResourceBind, BuildThatBindsItselfIsRefused)
{
    ResourceManager& manager = MakeManager();
    Guid const a = AddAsset("A", MaterialRecord());
    Guid const b = AddAsset("B", MaterialRecord());
    Guid const self = AddAsset("Self", MaterialRecord());
    TypeInfo const* const material = &MaterialProduct::StaticType();
    // A and B form a loop of two, Self a loop of one. Self binds itself asynchronously, so the
    // refusal is checked on that path too.
    m_materials.binds[a] = {{material, b}};
    m_materials.binds[b] = {{material, a}};
    m_materials.binds[self] = {{material, self, /*async=*/true}};

    LogCapture log;
    RefPtr<ResourceHandle> const outer = manager.Bind(MaterialProduct::StaticType(), a);
    // The refusal stays local: the innermost bind fails, while B and then A finish their builds
    // and become Ready.
    EXPECT_EQ(outer->State(), ResourceState::Ready);
    Product const& built = static_cast<Product const&>(*outer->Get());
    // Followed from the outside in: A's product holds the handle of B, and B's product holds the
    // refused handle for A.
    ASSERT_EQ(built.bound.size(), 1u);
    Product const& inner = static_cast<Product const&>(*built.bound[0]->Get());
    ASSERT_EQ(inner.bound.size(), 1u);
    EXPECT_EQ(inner.bound[0]->State(), ResourceState::Failed);
    EXPECT_EQ(inner.bound[0]->Get(), nullptr);
    // The refused bind gets a handle apart from A's own. Sharing one would show A as failed while
    // its build is still under way.
    EXPECT_NE(inner.bound[0], outer);

    RefPtr<ResourceHandle> const selfHandle = manager.Bind(MaterialProduct::StaticType(), self);
    EXPECT_EQ(selfHandle->State(), ResourceState::Ready);
    // A, B and Self are created once each; a refused bind does not reach the factory.
    EXPECT_EQ(m_materials.creates.load(), 3);

    std::string const aText = "'A' (" + GuidText(a) + ")";
    std::string const selfText = "'Self' (" + GuidText(self) + ")";
    // The chain in the message starts and ends with the id bound twice: A -> B -> A for the loop
    // of two, Self -> Self for the loop of one.
    EXPECT_EQ(Messages(log, core::LogLevel::Warning),
              (std::vector<std::string>{"bind failed: " + GuidText(a) + " is bound again while it is being built: " +
                                            aText + " -> 'B' (" + GuidText(b) + ") -> " + aText,
                                        "bind failed: " + GuidText(self) + " is bound again while it is being built: " +
                                            selfText + " -> " + selfText}));
}

TEST_F(ResourceBind, ProductOfAnotherTypeIsKeptAndReadAsNull)
{
    ResourceManager& manager = MakeManager();
    Guid const wood = AddAsset("Wood", TextureRecord());
    Proxy<TextureProduct> const texture = manager.Bind<TextureProduct>(wood);
    ASSERT_NE(texture.Get(), nullptr);
    EXPECT_EQ(texture.Get()->id, wood);
    // A bind for another type finds the product and returns it unchanged.
    Proxy<MaterialProduct> const material = manager.Bind<MaterialProduct>(wood);
    // Both proxies share one handle. The type is checked when the product is read, so asking for
    // the wrong type gives null and leaves the handle alone.
    EXPECT_EQ(material.Handle(), texture.Handle());
    EXPECT_EQ(material.Get(), nullptr);
    // Product is a base of TextureProduct, so this proxy reads the very same object.
    EXPECT_EQ(manager.Bind<Product>(wood).Get(), texture.Get());
    EXPECT_EQ(m_textures.creates.load(), 1);
}

// Three references that will carry the same id, asking for the product's exact type, for its base
// and for a type it does not have.
struct Holder
{
    Ref<TextureProduct> texture;
    Ref<Product> any;
    Ref<Unrelated> unrelated;
};

TEST_F(ResourceBind, RefBindsThroughTheManagerAndReadsItsType)
{
    ResourceManager& manager = MakeManager();
    Guid const wood = AddAsset("Wood", TextureRecord());
    Holder holder;
    // Without an id there is nothing to look up: the call is allowed and leaves the reference
    // unbound.
    holder.texture.Bind(manager);
    EXPECT_FALSE(holder.texture.IsBound());
    EXPECT_EQ(holder.texture.Get(), nullptr);

    // Setting the id does not bind; the product can be read once Bind has run.
    holder.texture.SetGuid(wood);
    holder.any.SetGuid(wood);
    holder.unrelated.SetGuid(wood);
    holder.texture.Bind(manager);
    holder.any.Bind(manager);
    holder.unrelated.Bind(manager);
    ASSERT_NE(holder.texture.Get(), nullptr);
    EXPECT_EQ(holder.texture.BoundHandle()->State(), ResourceState::Ready);
    EXPECT_EQ(holder.any.Get(), holder.texture.Get());
    // Bound to the same asset as the others, but the product is not an Unrelated, so it reads as
    // null.
    EXPECT_EQ(holder.unrelated.Get(), nullptr);

    // The direct product wins over the bound one.
    RefPtr<TextureProduct> const own = core::MakeRef<TextureProduct>(core::DefaultAllocator());
    holder.texture.SetDirect(own);
    EXPECT_EQ(holder.texture.Get(), own.Get());

    // Rebinding to the nil id drops the handle; the reflection table's
    // reset drops both and keeps the Guid.
    RefPtr<ResourceHandle> const handle(holder.any.BoundHandle());
    // Compared before and after rather than with a fixed number, since other owners hold the
    // handle as well. Dropping one reference must lower it by exactly one.
    core::u32 const held = handle->RefCount();
    holder.any.SetGuid(Guid());
    holder.any.Bind(manager);
    EXPECT_EQ(handle->RefCount(), held - 1);
    // Goes through the reflection table, which takes the address of the reference without knowing
    // its type. A count of one for the direct product shows that the holder has released it.
    core::TypeOf<Ref<TextureProduct>>().reference->unbind(&holder.texture);
    EXPECT_EQ(own->RefCount(), 1u);
    EXPECT_FALSE(holder.texture.IsBound());
    EXPECT_EQ(holder.texture.GetGuid(), wood);
}

TEST_F(ResourceBind, LiveProductReportCountsByProductType)
{
    // The type registry is shared by the whole process, so both entries are removed again at the
    // end of the test.
    core::GlobalTypeRegistry().Register(TextureProduct::StaticType());
    core::GlobalTypeRegistry().Register(MaterialProduct::StaticType());
    {
        // The inner block releases the held handle and the rows before the manager is destroyed
        // below it.
        ResourceManager& manager = MakeManager();
        Guid const wood = AddAsset("Wood", TextureRecord());
        Guid const stone = AddAsset("Stone", TextureRecord());
        Guid const brick = AddAsset("Brick", MaterialRecord());
        manager.Bind(TextureProduct::StaticType(), wood);
        // Keeping this handle sets Stone apart from Wood, whose handle is dropped at once and
        // remains with the manager.
        RefPtr<ResourceHandle> const held = manager.Bind(TextureProduct::StaticType(), stone);
        // Makes Brick fail, so that its type gets a row without any ready product.
        m_materials.failing.insert(brick);
        manager.Bind(MaterialProduct::StaticType(), brick);

        core::Array<ResourceManager::LiveProductRow> rows;
        manager.ReportLiveProducts(rows);
        ASSERT_EQ(rows.Size(), 2u);
        ResourceManager::LiveProductRow const* texture = nullptr;
        ResourceManager::LiveProductRow const* material = nullptr;
        // The conditional picks which pointer receives the row. Anything that is not a texture
        // lands in the second one, so its type is checked further down.
        for (ResourceManager::LiveProductRow const& row : rows)
            (row.type == &TextureProduct::StaticType() ? texture : material) = &row;
        ASSERT_NE(texture, nullptr);
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->type, &MaterialProduct::StaticType());
        // Wood and Stone are both ready, but the test still holds Stone, so one of the two is
        // unreferenced.
        EXPECT_EQ(texture->ready, 2u);
        EXPECT_EQ(texture->unreferenced, 1u);
        EXPECT_EQ(texture->empty, 0u);
        // A handle whose build failed is counted as empty, not left out of the report.
        EXPECT_EQ(material->empty, 1u);
        EXPECT_EQ(material->ready, 0u);
    }
    // The manager goes first, so that it is not alive while the types it reported on leave the
    // registry.
    m_manager.reset();
    core::GlobalTypeRegistry().Unregister(TextureProduct::StaticType().id);
    core::GlobalTypeRegistry().Unregister(MaterialProduct::StaticType().id);
}

TEST_F(ResourceBind, OneReadyHandleHeldByTheManagerOnlyIsUnreferenced)
{
    core::GlobalTypeRegistry().Register(TextureProduct::StaticType());
    ResourceManager& manager = MakeManager();
    // The returned handle is dropped on the spot, leaving the manager's reference as the last one.
    // That is what the report calls unreferenced.
    manager.Bind(TextureProduct::StaticType(), AddAsset("Wood", TextureRecord()));
    core::Array<ResourceManager::LiveProductRow> rows;
    manager.ReportLiveProducts(rows);
    ASSERT_EQ(rows.Size(), 1u);
    EXPECT_EQ(rows[0].type, &TextureProduct::StaticType());
    EXPECT_EQ(rows[0].ready, 1u);
    EXPECT_EQ(rows[0].unreferenced, 1u);
    m_manager.reset();
    core::GlobalTypeRegistry().Unregister(TextureProduct::StaticType().id);
}

} // namespace
} // namespace foundation::resource::testing
