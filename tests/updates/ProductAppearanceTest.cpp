/*
 * Checks that an appearance built from the dark constant yields "dark".
 */
#include "updates/ProductAppearance.h"
#include <gtest/gtest.h>
TEST(ProductAppearanceTest, Placeholder) { EXPECT_EQ(ProductAppearance(ProductAppearance::dark).rawValue(), "dark"); }
