/*
 * Checks the table that maps 16-bit selectors to blocks of real memory. A test registers a block,
 * builds far addresses from the selector and an offset, and resolves them with a length; the whole
 * range must lie inside the block, otherwise the result is null. The platform is reset around each
 * test, so no selector carries over.
 */
#include "win16/kernel/selector.h"

#include <gtest/gtest.h>

#include <array>

#include "win16/platform.h"

namespace {

class SelectorTest : public ::testing::Test {
 protected:
  void SetUp() override { win16::ResetPlatform(); }
  void TearDown() override { win16::ResetPlatform(); }
};

TEST_F(SelectorTest, ResolvesInsideTheBlockOnly) {
  std::array<BYTE, 16> block{};
  const WORD selector = win16::RegisterSegment(block.data(), block.size());
  ASSERT_NE(selector, 0);
  EXPECT_EQ(win16::ResolveFarAddress(MAKELP(selector, 0), 16), block.data());
  // Offset 14 plus 2 bytes ends exactly at 16, the last range that fits.
  EXPECT_EQ(win16::ResolveFarAddress(MAKELP(selector, 14), 2), block.data() + 14);
  EXPECT_EQ(win16::ResolveFarAddress(MAKELP(selector, 15), 2), nullptr) << "straddles the end";
  EXPECT_EQ(win16::ResolveFarAddress(MAKELP(selector, 16), 1), nullptr);
  EXPECT_EQ(win16::ResolveFarAddress(MAKELP(selector, 0xFFFF), 0xFFFF), nullptr);
  EXPECT_EQ(win16::ResolveFarAddress(MAKELP(selector, 0), 17), nullptr);
  EXPECT_EQ(win16::ResolveFarAddress(MAKELP(static_cast<WORD>(selector + 8), 0), 1), nullptr) << "unknown selector";
  EXPECT_EQ(win16::ResolveFarAddress(0, 1), nullptr) << "null far address";
}

TEST_F(SelectorTest, FarAddressOfRoundTripsAndUnregisterForgets) {
  std::array<BYTE, 48> block{};
  const WORD selector = win16::RegisterSegment(block.data(), block.size());
  const FARADDR address = win16::FarAddressOf(selector, block.data() + 24);
  EXPECT_EQ(SELECTOROF(address), selector);
  EXPECT_EQ(OFFSETOF(address), 24);
  EXPECT_EQ(win16::ResolveFar<WORD>(address), reinterpret_cast<WORD*>(block.data() + 24));
  // The failure value 0 is the null far address, which resolves to null in turn.
  EXPECT_EQ(win16::FarAddressOf(selector, block.data() + 48), 0u) << "one past the end is outside";
  win16::UnregisterSegment(selector);
  EXPECT_EQ(win16::ResolveFarAddress(address, 2), nullptr);
}

TEST_F(SelectorTest, RefusesEmptyOrOversizedSegments) {
  std::array<BYTE, 4> block{};
  EXPECT_EQ(win16::RegisterSegment(nullptr, 4), 0);
  EXPECT_EQ(win16::RegisterSegment(block.data(), 0), 0);
  // Offsets have 16 bits and reach at most 0x10000 bytes, so one byte more is refused.
  EXPECT_EQ(win16::RegisterSegment(block.data(), 0x10001), 0);
  // Registering the same block twice gives two distinct selectors.
  EXPECT_NE(win16::RegisterSegment(block.data(), 4), win16::RegisterSegment(block.data(), 4));
}

}  // namespace
