/*
 * Checks how native types get their type ids and their one shared TypeInfo record. An id comes
 * either from ComputeTypeId, which hashes a namespace and a name at run time, or from
 * kSignatureId, which is a constant of the type itself. TypeOf<T> takes the signature id and a
 * placeholder to TypeInfoSlot, which keeps one record per id for the whole process. That table
 * outlives each test, so the tests that call TypeInfoSlot directly use id ranges of their own and
 * measure growth against the state they find.
 */
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/RTTI/UnitLocalTypes.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Support/AssertCapture.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace foundation::core
{
namespace testing
{
namespace
{

// Spelt like the one of UnitLocalTypes.cpp: foundation::core::testing::
// (unnamed)::UnitLocalSample.
struct UnitLocalSample
{
    // One byte here against four doubles in the other unit, so a mixed-up record shows in its
    // size.
    u8 value;
};

} // namespace
} // namespace testing

namespace
{

struct TypeInfoProbePoint
{
    double x;
    double y;
};

// Size 3 and alignment 1 differ, so a record that confuses the two is caught.
struct TypeInfoProbeOther
{
    char bytes[3];
};

// A second implementation of 64-bit FNV-1a to check ComputeTypeId against. The text must not be
// null; an empty one returns the start value unchanged. The cast to unsigned char matters where
// char is signed: a byte above 0x7f would otherwise be sign-extended and flip the upper bits of
// the hash.
u64 Fnv1a(char const* text)
{
    u64 hash = 0xcbf29ce484222325ull;
    for (; *text != '\0'; ++text)
        hash = (hash ^ static_cast<unsigned char>(*text)) * 0x100000001b3ull;
    return hash;
}

TEST(TypeId, HashesNamespaceSeparatorAndName)
{
    // The literals pin the result itself, while the comparison with Fnv1a shows what goes in:
    // namespace, "::" and name as one string.
    EXPECT_EQ(ComputeTypeId("rtti::core", "Float2"), 0x816659383ac0f62bull);
    EXPECT_EQ(ComputeTypeId("rtti::core", "BoundedArray"), 0xe9f66aa715ea0679ull);
    EXPECT_EQ(ComputeTypeId("rtti::core", "Float2"), Fnv1a("rtti::core::Float2"));
}

TEST(TypeId, NullAndEmptyNamespaceStartFromTheSeparator)
{
    EXPECT_EQ(ComputeTypeId(nullptr, nullptr), 0x081e0e07b4d9f795ull);
    // A null and an empty namespace are the same, and the separator is hashed even then, so the
    // input is "::Object" and not "Object".
    EXPECT_EQ(ComputeTypeId(nullptr, "Object"), Fnv1a("::Object"));
    EXPECT_EQ(ComputeTypeId("", "Object"), Fnv1a("::Object"));
    EXPECT_NE(ComputeTypeId("rtti::core", "Object"), ComputeTypeId(nullptr, "Object"));
}

TEST(TypeId, RuntimeDomainIsTheHashOfItsName)
{
    EXPECT_EQ(kRuntimeTypeDomain, Fnv1a("Runtime"));
}

// Known at compile time, so every separately built module computes the same
// value from the type alone.
static_assert(detail::kSignatureId<TypeInfoProbePoint> != 0);
// const and references are dropped before the id is formed, while signedness and template
// arguments remain part of it.
static_assert(detail::kSignatureId<TypeInfoProbePoint> == detail::kSignatureId<TypeInfoProbePoint const&>);
static_assert(detail::kSignatureId<int> != detail::kSignatureId<unsigned>);
static_assert(detail::kSignatureId<Array<int>> != detail::kSignatureId<Array<float>>);

TEST(SignatureId, ConstAndReferenceShareOneRecord)
{
    // Addresses are compared, not contents, because two equal copies of a record would still break
    // identity checks by pointer.
    EXPECT_EQ(&TypeOf<TypeInfoProbePoint>(), &TypeOf<TypeInfoProbePoint const&>());
    EXPECT_EQ(&TypeOf<TypeInfoProbePoint>(), &TypeOf<TypeInfoProbePoint&&>());
    EXPECT_NE(&TypeOf<TypeInfoProbePoint>(), &TypeOf<TypeInfoProbeOther>());
}

TEST(SignatureId, AnotherModuleInterningTheSameTypeFindsTheSameRecord)
{
    // What a plugin's own TypeOf<T> does: it has its own function-local static
    // but reaches the slot through the compile-time id.
    TypeInfo const& mine = TypeOf<TypeInfoProbePoint>();
    TypeInfo* theirs =
        detail::TypeInfoSlot(detail::kSignatureId<TypeInfoProbePoint>, detail::PlaceholderOf<TypeInfoProbePoint>());
    EXPECT_EQ(theirs, &mine);
}

TEST(SignatureId, TypesOfUnnamedNamespacesInTwoUnitsStayApart)
{
    using testing::UnitLocalSample;
    // The ids must differ although both types are spelt alike; with equal ids the two units would
    // share one slot.
    EXPECT_NE(detail::kSignatureId<UnitLocalSample>, testing::OtherUnitSampleSignature());
    TypeInfo const& mine = TypeOf<UnitLocalSample>();
    TypeInfo const& theirs = testing::OtherUnitSampleType();
    ASSERT_NE(&mine, &theirs);
    EXPECT_NE(mine.id, theirs.id);
    EXPECT_EQ(mine.size, 1u);
    // Four doubles of 8 bytes make 32, against 1 for the u8 sample above.
    EXPECT_EQ(theirs.size, 32u) << "neither unit's interning overwrites the other's record";

    Variant const value = testing::OtherUnitSampleValue();
    EXPECT_FALSE(value.Is<UnitLocalSample>()) << "a value of the other unit's type is not this one";
    // The matching case shows that Is can succeed, so the refusal above is not just an answer it
    // gives to everything.
    EXPECT_TRUE(Variant::From(UnitLocalSample{7}).Is<UnitLocalSample>());
}

TEST(Placeholder, DescribesTheNativeTypeOnly)
{
    TypeInfo const& record = TypeOf<TypeInfoProbeOther>();
    EXPECT_EQ(record.id, detail::kSignatureId<TypeInfoProbeOther>);
    EXPECT_STREQ(record.name, "<value>");
    EXPECT_STREQ(record.typeNamespace, "");
    EXPECT_EQ(record.size, 3u);
    EXPECT_EQ(record.alignment, 1u);
    EXPECT_TRUE(record.triviallyCopyable);
    EXPECT_EQ(record.valueOps, nullptr);
    EXPECT_EQ(record.base, nullptr);
    EXPECT_EQ(record.propertyCount, 0u);
    EXPECT_EQ(record.container, nullptr);
    EXPECT_EQ(record.reference, nullptr);
    // Array<int> has copy operations of its own, so its bytes may not simply be copied.
    EXPECT_FALSE(TypeOf<Array<int>>().triviallyCopyable);
}

TEST(Placeholder, ClassWithStaticTypeIsNotInterned)
{
    // A class with a StaticType brings its own record, so TypeOf returns that one and makes no
    // placeholder. A RefPtr parameter resolves to the class it points to, a void return has no
    // record, and int const& resolves to int.
    EXPECT_EQ(&TypeOf<Object>(), &Object::StaticType());
    EXPECT_EQ(detail::ParamTypeOf<RefPtr<Object>>(), &Object::StaticType());
    EXPECT_EQ(detail::ReturnTypeInfo<void>(), nullptr);
    EXPECT_EQ(detail::ReturnTypeInfo<int const&>(), &TypeOf<int>());
}

TEST(ObjectType, DescribesTheRootClass)
{
    TypeInfo const& record = Object::StaticType();
    EXPECT_STREQ(record.name, "Object");
    EXPECT_STREQ(record.typeNamespace, "rtti::core");
    EXPECT_EQ(record.id, ComputeTypeId("rtti::core", "Object"));
    // Pins the object layout: a data member that makes Object larger fails here.
    EXPECT_EQ(record.size, 16u);
    EXPECT_EQ(record.alignment, 8u);
    EXPECT_EQ(record.base, nullptr);
    // The counts are added so that one check covers properties, methods and constructors.
    EXPECT_EQ(record.propertyCount + record.methodCount + record.constructorCount, 0u);
    RefPtr<Object> object = MakeRef<Object>(DefaultAllocator());
    EXPECT_EQ(&object->GetType(), &record);
}

// Interning an id again returns the existing record and keeps its name, but overwrites size and
// alignment: 4 and 4 become 12 and 8, while the name stays "first".
TEST(TypeInfoSlot, SecondCallKeepsTheRecordAndTakesOnlySizeAndAlignment)
{
    u64 const id = 0x5107000000000001ull;
    TypeInfo first{};
    first.id = id;
    first.name = "first";
    first.size = 4;
    first.alignment = 4;
    TypeInfo* record = detail::TypeInfoSlot(id, first);
    TypeInfo second{};
    second.id = id;
    second.name = "second";
    second.size = 12;
    second.alignment = 8;
    EXPECT_EQ(detail::TypeInfoSlot(id, second), record);
    EXPECT_STREQ(record->name, "first");
    EXPECT_EQ(record->size, 12u);
    EXPECT_EQ(record->alignment, 8u);
}

TEST(TypeInfoSlot, RefusesSignatureIdZero)
{
    // The capture must exist before the call, so that the failed assertion is recorded and the
    // test can go on to inspect it.
    testing::ScopedAssertCapture goOn(false);
    detail::TypeInfoSlot(0, TypeInfo{});
    EXPECT_EQ(goOn.Count(), 1);
    EXPECT_EQ(goOn.Last().expression, "signatureId != 0");
    EXPECT_EQ(goOn.Last().message, "signature ids are never 0");
}

TEST(TypeInfoSlot, GrowsIndexAndChunksWithoutMovingRecords)
{
    detail::TypeInfoSlotStats const start = detail::GetTypeInfoSlotStats();
    // Enough new ids to pass half load of the current index and to fill the
    // current chunk, whatever the other tests interned before.
    u64 const toGrowIndex = start.indexCapacity / 2 + 1 - start.indexUsed;
    u64 const toNewChunk = 4096 + 1;
    // The larger number meets both goals: with 413 for the index and 4097 for the chunk, 4097 ids
    // are interned.
    u64 const count = toGrowIndex > toNewChunk ? toGrowIndex : toNewChunk;
    Array<TypeInfo*> records;
    u64 const base = 0x7A11000000000000ull;
    for (u64 i = 0; i < count; ++i)
    {
        TypeInfo prototype{};
        prototype.id = base + i;
        // Each record gets a size of its own, so one that was moved or mixed up during growth is
        // noticed below.
        prototype.size = static_cast<u32>(i);
        records.PushBack(detail::TypeInfoSlot(base + i, prototype));
    }
    detail::TypeInfoSlotStats const end = detail::GetTypeInfoSlotStats();
    // Exact only because no id in this range has been interned before.
    EXPECT_EQ(end.indexUsed, start.indexUsed + count);
    EXPECT_GE(end.indexCapacity, start.indexCapacity * 2);
    // The same as indexUsed * 2 <= indexCapacity: exactly half full is still allowed.
    EXPECT_LT(end.indexUsed * 2, end.indexCapacity + 1);
    EXPECT_GE(end.chunkCount, start.chunkCount + 1);
    for (u64 i = 0; i < count; ++i)
    {
        ASSERT_EQ(records[i]->id, base + i);
        ASSERT_EQ(records[i]->size, static_cast<u32>(i));
        TypeInfo again{};
        // A repeated call takes over the size, so the same value is passed again to leave the
        // record as it was.
        again.size = static_cast<u32>(i);
        ASSERT_EQ(detail::TypeInfoSlot(base + i, again), records[i]);
    }
    // Records interned before the growth still answer for their types.
    EXPECT_EQ(TypeOf<TypeInfoProbeOther>().size, 3u);
}

TEST(TypeInfoSlot, ThreadsInterningTheSameIdsGetTheSameRecords)
{
    constexpr u64 kIds = 500;
    constexpr int kThreads = 4;
    u64 const base = 0x3C0A000000000000ull;
    // Sized before the threads start, and each thread appends only to its own inner vector, so the
    // results need no lock.
    std::vector<std::vector<TypeInfo*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // t is captured by value because the loop changes it while the threads are running.
        threads.emplace_back(
            [&, t]
            {
                // All threads walk the ids in the same order, which makes them likely to meet on
                // an id that is not interned yet.
                for (u64 i = 0; i < kIds; ++i)
                {
                    TypeInfo prototype{};
                    prototype.id = base + i;
                    prototype.size = 8;
                    seen[t].push_back(detail::TypeInfoSlot(base + i, prototype));
                }
            });
    }
    // The results may be read only after the joins.
    for (std::thread& thread : threads)
        thread.join();
    for (u64 i = 0; i < kIds; ++i)
    {
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(seen[t][i], seen[0][i]);
        ASSERT_EQ(seen[0][i]->id, base + i);
    }
}

TEST(MutationGeneration, StartsPositiveAndIsOneCounter)
{
    // The function returns a reference, so equal addresses prove that callers share one counter.
    u64& generation = ReflectionMutationGenerationRef();
    EXPECT_GE(generation, 1u);
    EXPECT_EQ(&generation, &ReflectionMutationGenerationRef());
}

} // namespace
} // namespace foundation::core
