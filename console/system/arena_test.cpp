#include "console/system/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kjconv {
namespace {

// Tables are handed out one after the other, aligned; the latest one's memory goes back when it
// does, a mark gives up every table since, and what does not fit comes from the heap and goes
// back there.
TEST(ArenaTest, HandsOutInOrderAndTakesBackTheLatestAndWhatFollowsAMark) {
  Arena arena(4096, 0);
  auto* first = static_cast<uint8_t*>(arena.allocate(10, 1));
  auto* second = static_cast<uint8_t*>(arena.allocate(16, 8));
  EXPECT_EQ(second - first, 16);
  EXPECT_EQ(arena.used(), 32u);
  arena.deallocate(first, 10, 1);  // not the latest: kept
  EXPECT_EQ(arena.used(), 32u);
  arena.deallocate(second, 16, 8);
  EXPECT_EQ(arena.used(), 16u);
  EXPECT_EQ(arena.allocate(16, 8), second);

  const size_t mark = arena.mark();
  auto* third = static_cast<uint8_t*>(arena.allocate(100, 4));
  EXPECT_NE(arena.allocate(200, 4), nullptr);
  arena.releaseTo(mark);
  EXPECT_EQ(arena.used(), mark);
  EXPECT_EQ(arena.allocate(100, 4), third);
  arena.releaseTo(mark);

  void* large = arena.allocate(8192, 8);
  EXPECT_EQ(arena.used(), mark);
  static_cast<uint8_t*>(large)[8191] = 1;
  arena.deallocate(large, 8192, 8);
  EXPECT_EQ(arena.used(), mark);
}

// The run's tables are pmr containers that take their memory from the arena.
TEST(ArenaTest, ServesTheTablesOfContainers) {
  Arena arena(1 << 20, 1 << 20);
  std::pmr::vector<int16_t> table(1000, 7, &arena);
  EXPECT_EQ(arena.used(), 2000u);
  std::pmr::vector<int16_t> next(10, 0, &arena);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(next.data()) -
                reinterpret_cast<const uint8_t*>(table.data()),
            2000);
  EXPECT_EQ(table.get_allocator().resource(), &arena);
}

}  // namespace
}  // namespace kjconv
