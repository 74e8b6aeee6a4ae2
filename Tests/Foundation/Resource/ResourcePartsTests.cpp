// The pieces the manager is assembled from: handles, the service lookup, the
// factory descriptors and the set that makes the factories of many modules.

#include "ResourceTestSupport.h"

#include <gtest/gtest.h>
#include <iterator>

namespace foundation::resource::testing
{
namespace
{

// The service some factories below ask for. The tests compare its address to see which object was
// handed over.
struct Device
{
    int id = 7;
};

// Reads the texture record into texture products; the variants differ in
// how their descriptor makes them.
class FixedFactory : public IResourceFactory
{
public:
    TypeInfo const& ProductType() const override { return TextureProduct::StaticType(); }
    TypeInfo const& CookedType() const override { return TextureRecord(); }
    // Returns an empty pointer, because these tests make, look up and register factories but never
    // build a product with them.
    RefPtr<core::Object> Create(ResourceManager&, content::Instance&) override { return RefPtr<core::Object>(); }
};

// Keeps the address of the allocator it was given, so a test can check that the descriptor passed
// on the right one.
class MadeWithAllocator final : public FixedFactory
{
public:
    explicit MadeWithAllocator(core::IAllocator& allocator) : allocator(&allocator) {}
    core::IAllocator* allocator;
};

class MadeByDefault final : public FixedFactory
{
public:
    TypeInfo const& ProductType() const override { return MaterialProduct::StaticType(); }
};

// Takes the service by reference, so it cannot be made without one. The optional variant below
// takes a pointer and accepts null.
class MadeWithDevice final : public FixedFactory
{
public:
    MadeWithDevice(core::IAllocator&, Device& device) : device(&device) {}
    TypeInfo const& ProductType() const override { return Product::StaticType(); }
    Device* device;
};

class MadeWithOptionalDevice final : public FixedFactory
{
public:
    MadeWithOptionalDevice(core::IAllocator&, Device* device) : device(device) {}
    TypeInfo const& ProductType() const override { return Unrelated::StaticType(); }
    Device* device;
};

// Lists further record types by index until it returns null: index 0 gives the material record and
// index 1 ends the list.
TypeInfo const* AlsoReadsMaterials(core::u64 index)
{
    return index == 0 ? &MaterialRecord() : nullptr;
}

// The descriptors and modules live at namespace scope because modules point into these arrays, and
// a set reports a skipped descriptor by its address.
constexpr ResourceFactoryDesc kTextureFirst[] = {
    FactoryWithAllocator<TextureProduct, TextureRecordTag, MadeWithAllocator>(&AlsoReadsMaterials)};
constexpr ResourceFactoryDesc kTextureAgain[] = {FactoryByDefault<TextureProduct, TextureRecordTag, MadeByDefault>()};
constexpr ResourceFactoryDesc kNeedsDevice[] = {
    FactoryWithService<Product, TextureRecordTag, MadeWithDevice, Device>()};
// The true given to the first descriptor is what the descriptor test reads back as
// readsAuthoredRecord.
constexpr ResourceFactoryDesc kMayUseDevice[] = {
    FactoryWithOptionalService<Unrelated, UnrelatedRecordTag, MadeWithOptionalDevice, Device>(nullptr, true),
    FactoryByDefault<MaterialProduct, MaterialRecordTag, MadeByDefault>()};

constexpr ResourceModule kFirstModule{u8"first", nullptr, {kTextureFirst, std::size(kTextureFirst)}};
constexpr ResourceModule kSecondModule{u8"second", nullptr, {kTextureAgain, std::size(kTextureAgain)}};
constexpr ResourceModule kDeviceModule{u8"device", nullptr, {kNeedsDevice, std::size(kNeedsDevice)}};
constexpr ResourceModule kOptionalModule{u8"optional", nullptr, {kMayUseDevice, std::size(kMayUseDevice)}};

TEST(ResourceHandleState, OnReadyRunsOnceAndOnlyWhenFired)
{
    RefPtr<ResourceHandle> const handle = core::MakeRef<ResourceHandle>(core::DefaultAllocator());
    EXPECT_EQ(handle->State(), ResourceState::None);
    // Firing with no callback set is allowed and does nothing.
    handle->FireOnReady();

    int runs = 0;
    handle->SetState(ResourceState::Ready);
    // The handle is already Ready, yet setting a callback does not run it; it waits for
    // FireOnReady.
    handle->SetOnReady([&runs] { ++runs; });
    EXPECT_EQ(runs, 0);
    handle->FireOnReady();
    // The first firing used the callback up, so this one finds none and the count stays at one.
    handle->FireOnReady();
    EXPECT_EQ(runs, 1);

    int replaced = 0;
    handle->SetOnReady([&replaced] { ++replaced; });
    // A handle holds one callback, and setting another discards the one before it unrun. The
    // counter therefore goes from 1 to 2 while the discarded one stays at 0.
    handle->SetOnReady([&runs] { ++runs; });
    handle->FireOnReady();
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(runs, 2);
}

TEST(ResourceHandleState, ReplaceAndFlushKeepTheState)
{
    RefPtr<ResourceHandle> const handle = core::MakeRef<ResourceHandle>(core::DefaultAllocator());
    RefPtr<Product> const first = core::MakeRef<Product>(core::DefaultAllocator());
    RefPtr<Product> const second = core::MakeRef<Product>(core::DefaultAllocator());
    handle->SetState(ResourceState::Ready);
    // Two references: the test's and the handle's. Replacing the product gives the handle's back
    // at once, with no grave in between, so the count returns to one.
    handle->Replace(RefPtr<core::Object>(first));
    EXPECT_EQ(first->RefCount(), 2u);
    handle->Replace(RefPtr<core::Object>(second));
    EXPECT_EQ(first->RefCount(), 1u);
    EXPECT_EQ(handle->Get(), second.Get());
    // Empties the handle but leaves its state, so a flushed handle is Ready with a null product.
    handle->Flush();
    EXPECT_EQ(second->RefCount(), 1u);
    EXPECT_EQ(handle->Get(), nullptr);
    EXPECT_EQ(handle->State(), ResourceState::Ready);
}

TEST(ResourceServiceLookup, FirstEntryOfATypeAnswersAndNullIsNotEntered)
{
    ResourceServiceTable table;
    // The null pointer needs a type, as the table files a service under the type of the pointer it
    // is given.
    Device* none = nullptr;
    table.Add(none);
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.Service(ServiceTypeId<Device>()), nullptr);

    Device first;
    Device second;
    table.Add(&first);
    // A second service of the same type does not replace the first: the lookup below still finds
    // the earlier one.
    table.Add(&second);
    EXPECT_EQ(table.Service(ServiceTypeId<Device>()), &first);
    EXPECT_EQ(table.Service(ServiceTypeId<Product>()), nullptr);
    EXPECT_EQ(NoResourceServices().Service(ServiceTypeId<Device>()), nullptr);
}

TEST(ResourceFactoryDescriptors, RecordTheirTypesAndHowTheyAreMade)
{
    ResourceFactoryDesc const& texture = kTextureFirst[0];
    EXPECT_EQ(texture.productType(), &TextureProduct::StaticType());
    EXPECT_EQ(texture.sourceType(), &core::TypeOf<TextureRecordTag>());
    // This field is a function pointer. Null means that no service is needed; otherwise calling it
    // gives the service's type, as the Device check below does.
    EXPECT_EQ(texture.serviceType, nullptr);
    EXPECT_EQ(texture.alsoCooked(0), &MaterialRecord());
    EXPECT_EQ(texture.alsoCooked(1), nullptr);
    EXPECT_EQ(kNeedsDevice[0].serviceType(), &core::TypeOf<Device>());
    EXPECT_TRUE(kMayUseDevice[0].readsAuthoredRecord);
    EXPECT_FALSE(texture.readsAuthoredRecord);

    NoResourceServices const none;
    // This factory needs no service, so the empty lookup is enough to make it.
    core::UniquePtr<IResourceFactory> const made = texture.create(core::DefaultAllocator(), none);
    ASSERT_TRUE(made);
    EXPECT_EQ(static_cast<MadeWithAllocator const&>(*made).allocator, &core::DefaultAllocator());
    core::UniquePtr<IResourceFactory> const optional = kMayUseDevice[0].create(core::DefaultAllocator(), none);
    ASSERT_TRUE(optional);
    // A missing optional service does not stop the making; the factory just receives null.
    EXPECT_EQ(static_cast<MadeWithOptionalDevice const&>(*optional).device, nullptr);

    Device device;
    ResourceServiceTable services;
    services.Add(&device);
    core::UniquePtr<IResourceFactory> const withDevice = kNeedsDevice[0].create(core::DefaultAllocator(), services);
    ASSERT_TRUE(withDevice);
    EXPECT_EQ(static_cast<MadeWithDevice const&>(*withDevice).device, &device);
    // A missing required service gives an empty pointer instead of a factory, so the result must
    // be tested before use.
    EXPECT_FALSE(kNeedsDevice[0].create(core::DefaultAllocator(), none));
}

TEST(ResourceFactories, FirstModuleOfAProductTypeWinsSilently)
{
    ResourceFactorySet set;
    // Both modules offer a factory for TextureProduct, and the order of this array decides which
    // one is kept.
    ResourceModule const* const modules[] = {&kFirstModule, &kSecondModule};
    set.Create({modules, std::size(modules)}, core::DefaultAllocator(), NoResourceServices());
    ASSERT_EQ(set.Count(), 1u);
    EXPECT_TRUE(set.Has(TextureProduct::StaticType().id));
    // The count alone would not tell which factory stayed; the class of the remaining one does.
    EXPECT_NE(dynamic_cast<MadeWithAllocator const*>(set.Factories()[0].Get()), nullptr);
    // The dropped duplicate is not listed here: the list is for descriptors whose service was
    // missing.
    EXPECT_TRUE(set.Skipped().IsEmpty());
}

TEST(ResourceFactories, MissingServiceIsSkippedUntilItIsOffered)
{
    ResourceFactorySet set;
    // Three descriptors in all. Without a Device the one that requires it is left out, and the
    // optional one and the plain one are made.
    ResourceModule const* const modules[] = {&kDeviceModule, &kOptionalModule};
    ResourceServiceTable services;
    set.Create({modules, std::size(modules)}, core::DefaultAllocator(), services);
    EXPECT_EQ(set.Count(), 2u);
    ASSERT_EQ(set.Skipped().Size(), 1u);
    // The entry points at the descriptor itself, so a caller can see which one is waiting and for
    // what service.
    EXPECT_EQ(set.Skipped()[0], &kNeedsDevice[0]);
    EXPECT_FALSE(set.Has(Product::StaticType().id));

    Device device;
    services.Add(&device);
    // Creating again with the same set gives 3 factories, not 2 + 3, and the list of skipped ones
    // is emptied.
    set.Create({modules, std::size(modules)}, core::DefaultAllocator(), services);
    EXPECT_EQ(set.Count(), 3u);
    EXPECT_TRUE(set.Has(Product::StaticType().id));
    EXPECT_TRUE(set.Skipped().IsEmpty());

    set.Clear();
    EXPECT_EQ(set.Count(), 0u);
}

TEST(ResourceFactories, RegisterHandsEveryFactoryToTheManager)
{
    ResourceFactorySet set;
    ResourceModule const* const modules[] = {&kFirstModule, &kOptionalModule};
    // None of these descriptors requires a service, so all are made: one from the first module and
    // two from the optional one.
    set.Create({modules, std::size(modules)}, core::DefaultAllocator(), NoResourceServices());
    EmptyFileSystem files;
    content::ContentDatabase database(core::DefaultAllocator(), files, core::BinarySerializerFactory(), u8".rasset");
    {
        // The inner block destroys the manager before the set is cleared, because the manager uses
        // the set's own factories and must not outlive them.
        ResourceManager manager(core::DefaultAllocator(), database, nullptr);
        set.Register(manager);
        EXPECT_EQ(manager.FactoryCount(), 3u);
        EXPECT_TRUE(manager.HasFactory(Unrelated::StaticType().id));
        // Looks a factory up by the namespace and name of the record it reads. The result is the
        // very object in the set, not a copy.
        EXPECT_EQ(manager.FactoryReading(u8"rtti::tests", u8"TextureSource"), set.Factories()[0].Get());
        EXPECT_EQ(manager.FactoryReading(u8"rtti::tests", u8"Nothing"), nullptr);
        EXPECT_EQ(manager.FactoryReading(u8"", u8"TextureSource"), nullptr);
    }
    set.Clear();
}

} // namespace
} // namespace foundation::resource::testing
