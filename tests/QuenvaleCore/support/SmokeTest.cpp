/*
 * One conversion as a build check: half a sample rounds up to 1.
 */
#include <gtest/gtest.h>

#include "QuenvaleCore/support/RateConversion.h"

TEST(Smoke, Builds) { EXPECT_EQ(quenvale::convertSampleCount(1, 2, 1), 1u); }
