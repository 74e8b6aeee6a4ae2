/*
 * Checks the numeric values of the error codes and how Result and Optional own what they hold. A
 * small value type counts its live instances and its moves in static counters; the fixture zeroes
 * them before a test and expects no live instance after it, so a leaked or twice-destroyed value
 * fails the test that caused it. Refused accesses are watched through an assert capture that has
 * to be in scope before the bad call.
 */
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Support/AssertCapture.h"
#include "Foundation/Core/Support/CountingAllocator.h"

#include <gtest/gtest.h>

namespace foundation::core
{
namespace
{

using testing::CountingAllocator;
using testing::ScopedAssertCapture;

// Counts the lives of values held in a Result or an Optional.
struct Life
{
    static inline int alive = 0;
    static inline int moves = 0;

    explicit Life(int value) : value(value) { ++alive; }
    Life(Life const& other) : value(other.value) { ++alive; }
    // Marks the source with -1 so a test can tell a moved-from value from an intact one; the
    // source still counts as alive until its own destructor runs. Declaring this constructor also
    // leaves Life without usable assignment operators, so a container has to destroy the old Life
    // and construct a new one in its place.
    Life(Life&& other) noexcept : value(other.value)
    {
        other.value = -1;
        ++alive;
        ++moves;
    }
    ~Life() { --alive; }

    int value;
};

class ResultAndOptional : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Life::alive = 0;
        Life::moves = 0;
    }
    // Runs after the locals of the test body are destroyed, so a count other than 0 means a missed
    // or doubled destructor call.
    void TearDown() override { EXPECT_EQ(Life::alive, 0); }
};

TEST(ErrorCode, KeepsItsStoredValues)
{
    struct Case
    {
        ErrorCode code;
        std::uint32_t value;
    };
    Case const cases[] = {{ErrorCode::Ok, 0},           {ErrorCode::Unknown, 1},       {ErrorCode::InvalidArgument, 2},
                          {ErrorCode::OutOfRange, 3},   {ErrorCode::OutOfMemory, 4},   {ErrorCode::NotFound, 5},
                          {ErrorCode::NotSupported, 6}, {ErrorCode::AlreadyExists, 7}, {ErrorCode::Internal, 8}};
    for (Case const& c : cases)
        EXPECT_EQ(static_cast<std::uint32_t>(c.code), c.value);
    static_assert(sizeof(ErrorCode) == 4);
    static_assert(sizeof(Status) == 4 && kStatusSuccess == 0 && kStatusCancelled == 9);
}

TEST_F(ResultAndOptional, ErrorResultHasNoValueAndRefusesValue)
{
    Result<Life, ErrorCode> missing(ErrorCode::NotFound);
    EXPECT_FALSE(missing.HasValue());
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.Error(), ErrorCode::NotFound);
    EXPECT_EQ(Life::alive, 0);

    ScopedAssertCapture capture;
    (void)missing.Value();
    EXPECT_EQ(capture.Last().expression, "m_hasValue");
    EXPECT_EQ(capture.Last().message, "Result::Value() called on an error Result");
    EXPECT_EQ(capture.Last().function, "Value");
}

TEST_F(ResultAndOptional, ValueResultRefusesError)
{
    Result<Life> found(Life(4));
    ASSERT_TRUE(found.HasValue());
    EXPECT_EQ(found.Value().value, 4);

    ScopedAssertCapture capture;
    (void)found.Error();
    EXPECT_EQ(capture.Last().expression, "!m_hasValue");
    EXPECT_EQ(capture.Last().message, "Result::Error() called on a value Result");
    EXPECT_EQ(capture.Last().function, "Error");
}

TEST_F(ResultAndOptional, ResultMoveAssignmentReplacesValueOrErrorInEitherDirection)
{
    Result<Life> target(Life(1));
    target = Result<Life>(Life(2));
    EXPECT_EQ(target.Value().value, 2);
    EXPECT_EQ(Life::alive, 1);

    target = Result<Life>(ErrorCode::Internal);
    EXPECT_FALSE(target.HasValue());
    EXPECT_EQ(target.Error(), ErrorCode::Internal);
    EXPECT_EQ(Life::alive, 0);

    target = Result<Life>(Life(3));
    EXPECT_EQ(target.Value().value, 3);

    // The reference makes source and target the same object. A move that did not notice would
    // leave -1 or destroy the value, so 3 and one live instance are expected.
    Result<Life>& alias = target;
    target = std::move(alias);
    EXPECT_EQ(target.Value().value, 3);
    EXPECT_EQ(Life::alive, 1);
}

TEST_F(ResultAndOptional, ResultCopiesAndMovesOutItsValue)
{
    Result<Life> original(Life(7));
    Result<Life> copy(original);
    EXPECT_EQ(copy.Value().value, 7);
    EXPECT_EQ(original.Value().value, 7);

    // Calling Value() on an rvalue moves the Life out, yet the Result still holds the moved-from
    // object, which reads as -1.
    Life taken = std::move(copy).Value();
    EXPECT_EQ(taken.value, 7);
    EXPECT_EQ(copy.Value().value, -1);
}

TEST(Result, HoldsMoveOnlyValues)
{
    CountingAllocator allocator;
    Result<UniquePtr<int>> made(MakeUnique<int>(allocator, 5));
    ASSERT_TRUE(made);
    UniquePtr<int> owner = std::move(made).Value();
    EXPECT_EQ(*owner, 5);
    // Freed by hand before the count is read, since the owner would otherwise release only at the
    // end of the scope.
    owner.Reset();
    EXPECT_EQ(allocator.live, 0);
}

TEST_F(ResultAndOptional, OptionalHoldsAValueOnlyWhileSet)
{
    Optional<Life> empty;
    EXPECT_FALSE(empty.HasValue());
    EXPECT_EQ(Life::alive, 0);

    Optional<Life> full(Life(9));
    EXPECT_TRUE(full);
    EXPECT_EQ(full->value, 9);
    EXPECT_EQ((*full).value, 9);
    EXPECT_EQ(Life::alive, 1);

    full.Reset();
    EXPECT_FALSE(full.HasValue());
    EXPECT_EQ(Life::alive, 0);
}

TEST_F(ResultAndOptional, OptionalMoveLeavesSourceSetOnAMovedFromValue)
{
    Optional<Life> source(Life(5));
    Optional<Life> target(Life(6));
    // Building the two optionals may already have counted moves, so the test counts from here and
    // expects exactly one for the assignment.
    int const movesBefore = Life::moves;

    target = std::move(source);
    EXPECT_EQ(Life::moves - movesBefore, 1);
    EXPECT_EQ(target.Value().value, 5);
    EXPECT_TRUE(source.HasValue());
    EXPECT_EQ(source.Value().value, -1);
    EXPECT_EQ(Life::alive, 2);

    target = Optional<Life>();
    EXPECT_FALSE(target.HasValue());
    EXPECT_EQ(Life::alive, 1);

    Optional<Life>& alias = source;
    source = std::move(alias);
    EXPECT_TRUE(source.HasValue());
    EXPECT_EQ(Life::alive, 1);
}

TEST_F(ResultAndOptional, OptionalCopyAssignmentReplacesTheValue)
{
    Optional<Life> target(Life(1));
    Optional<Life> const source(Life(2));
    target = source;
    EXPECT_EQ(target->value, 2);
    EXPECT_EQ(source->value, 2);
    EXPECT_EQ(Life::alive, 2);
}

} // namespace
} // namespace foundation::core
