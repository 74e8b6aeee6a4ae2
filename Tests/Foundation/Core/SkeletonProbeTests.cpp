/*
 * Expects SkeletonProbe() to link and return 1.
 */
#include <gtest/gtest.h>
int SkeletonProbe();
TEST(Skeleton, Builds) { EXPECT_EQ(SkeletonProbe(), 1); }
