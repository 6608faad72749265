/*
 * Stores shared values in a table under an owner, a kind and an id, and checks that lookup needs
 * all three to match. It then checks that closing one entry or releasing an owner drops the values
 * without making their ids available again.
 */
#include <gtest/gtest.h>

#include "core/facilities/resource_table.hpp"

namespace f = host::facilities;

TEST(ResourceTable, ValuesAreFoundOnlyByTheirOwnerAndKind) {
    f::ResourceTable table;
    const auto a = table.add(1, "image", std::make_shared<int>(7));
    const auto b = table.add(2, "menu", std::make_shared<int>(8));
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    // A missing value must stop the test here, because the next line dereferences the result.
    ASSERT_TRUE(table.get<int>(1, a, "image"));
    EXPECT_EQ(*table.get<int>(1, a, "image"), 7);
    EXPECT_FALSE(table.get<int>(2, a, "image"));  // another page's resource
    EXPECT_FALSE(table.get<int>(1, a, "menu"));   // stored as another kind
    EXPECT_FALSE(table.get<int>(1, 999, "image"));
    EXPECT_EQ(table.kind_of(2, b), "menu");
    EXPECT_EQ(table.kind_of(1, b), "");
}

TEST(ResourceTable, CloseAndReleaseFreeValuesAndIdsAreNotReused) {
    f::ResourceTable table;
    auto value = std::make_shared<int>(1);
    // The weak pointer observes the value without keeping it alive, so it shows when the table
    // drops the last reference.
    std::weak_ptr<int> watch = value;
    const auto a = table.add(1, "image", std::move(value));
    const auto b = table.add(1, "menu", std::make_shared<int>(2));
    const auto c = table.add(3, "menu", std::make_shared<int>(3));

    EXPECT_FALSE(table.close(3, a));  // not the owner: nothing happens
    EXPECT_FALSE(watch.expired());
    EXPECT_TRUE(table.close(1, a));
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(table.close(1, a));  // closed twice

    // Only `b` is left for owner 1, since `a` was closed above.
    EXPECT_EQ(table.release_owner(1), 1u);
    EXPECT_FALSE(table.get<int>(1, b, "menu"));
    EXPECT_TRUE(table.get<int>(3, c, "menu"));
    EXPECT_EQ(table.size(), 1u);

    const auto d = table.add(1, "image", std::make_shared<int>(4));
    EXPECT_GT(d, c);
}
