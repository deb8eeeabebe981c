#include "driver/link/line_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The widening written the plain way, into a separate buffer.
std::vector<BYTE> Widened(const std::vector<BYTE>& packed) {
  std::vector<BYTE> out;
  for (BYTE b : packed) {
    out.push_back(static_cast<BYTE>(b & 0xF0));
    out.push_back(static_cast<BYTE>((b & 0x0F) << 4));
  }
  return out;
}

TEST(ExpandNibbles, SplitsEachByteIntoTwoSamplesFirstPixelFirst) {
  BYTE line[4] = {0x3C, 0x00, 0xAA, 0xBB};
  driver::ExpandNibbles(line, 1, 1, 1);
  EXPECT_EQ(line[0], 0x30);
  EXPECT_EQ(line[1], 0xC0);
  EXPECT_EQ(line[2], 0xAA) << "nothing past the widened line";
}

TEST(ExpandNibbles, WorksInPlaceForAnyLineLength) {
  // Lengths around the routine's internal chunk size, where an in-place fault would show.
  for (int n : {1, 2, 31, 32, 33, 63, 64, 65, 1275, 2550}) {
    SCOPED_TRACE(n);
    std::vector<BYTE> packed(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) packed[static_cast<std::size_t>(i)] = static_cast<BYTE>(i * 37 + 11);
    std::vector<BYTE> block(2 * packed.size() + 3, 0xEE);
    std::copy(packed.begin(), packed.end(), block.begin());
    driver::ExpandNibbles(block.data(), 1, static_cast<INT16>(n), static_cast<INT16>(n));
    const std::vector<BYTE> expected = Widened(packed);
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), block.begin()));
    EXPECT_EQ(block[2 * packed.size()], 0xEE);
  }
}

TEST(ExpandNibbles, SeveralRowsLandAtTheDestinationWidth) {
  // Three packed rows of 3 bytes become rows of 6 samples every 8 bytes.
  std::vector<BYTE> block(24, 0xEE);
  const BYTE packed[9] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x01};
  std::copy(packed, packed + 9, block.begin());
  driver::ExpandNibbles(block.data(), 3, 3, 8);
  for (int row = 0; row < 3; ++row) {
    const std::vector<BYTE> expected = Widened({packed[row * 3], packed[row * 3 + 1], packed[row * 3 + 2]});
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(block[static_cast<std::size_t>(row * 8 + i)], expected[static_cast<std::size_t>(i)]) << row << " " << i;
  }
  EXPECT_EQ(block[23], 0xEE) << "the bytes after the last row's samples are not written";
}

TEST(ExpandNibbles, RowsLongEnoughForWholeChunksLandAtTheDestinationWidth) {
  // Rows of 40 bytes take the chunked path: the first row in place, the later ones into free space.
  constexpr int kRows = 3, kSource = 40;
  for (int width : {2 * kSource, 2 * kSource + 20}) {
    SCOPED_TRACE(width);
    std::vector<BYTE> packed(kRows * kSource);
    for (std::size_t i = 0; i < packed.size(); ++i) packed[i] = static_cast<BYTE>(i * 53 + 7);
    std::vector<BYTE> block(static_cast<std::size_t>(kRows * width + 1), 0xEE);
    std::copy(packed.begin(), packed.end(), block.begin());
    driver::ExpandNibbles(block.data(), kRows, kSource, static_cast<INT16>(width));
    for (int row = 0; row < kRows; ++row) {
      const std::vector<BYTE> expected =
          Widened(std::vector<BYTE>(packed.begin() + row * kSource, packed.begin() + (row + 1) * kSource));
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(), block.begin() + row * width)) << "row " << row;
    }
    EXPECT_EQ(block.back(), 0xEE);
  }
}

// The conversion as defined: byte by byte, from the last source byte of the last row back to the
// first, each result written before the next source byte is read. Narrow destinations make results
// overwrite source bytes that are still to be read; this order says what comes out then.
void ExpandByteByByte(std::vector<BYTE>& block, std::size_t at, int rows, int source, int destination) {
  for (int i = rows - 1; i >= 0; --i) {
    for (int j = source - 1; j >= 0; --j) {
      const BYTE b = block[at + std::size_t(i * source + j)];
      block[at + std::size_t(i * destination + 2 * j)] = static_cast<BYTE>(b & 0xF0);
      block[at + std::size_t(i * destination + 2 * j + 1)] = static_cast<BYTE>(b << 4);
    }
  }
}

TEST(ExpandNibbles, GivesTheByteByByteResultForEveryRowGeometry) {
  // Widths around the routine's 16-byte steps, rows that land in free space, next to each other,
  // overlapping their neighbours or all at one place, and blocks at odd addresses.
  struct Case {
    int rows, source, destination;
  };
  std::vector<Case> cases;
  for (int n = 1; n <= 70; ++n) cases.push_back({1, n, n});
  for (int n : {255, 256, 257, 1275, 2550}) cases.push_back({1, n, n});
  for (int n : {5, 16, 17, 40, 100}) {
    for (int destination : {2 * n, 2 * n + 3, 2 * n - 1, n + 1, n, n - 1, 1, 0}) {
      if (destination >= 0) cases.push_back({3, n, destination});
    }
  }
  for (const Case& c : cases) {
    for (std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
      SCOPED_TRACE(testing::Message() << c.rows << " rows of " << c.source << " into rows of " << c.destination
                                      << " at offset " << at);
      const std::size_t reach = std::size_t(std::max(c.rows * c.source, (c.rows - 1) * c.destination + 2 * c.source));
      std::vector<BYTE> block(at + reach + 5);
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<BYTE>(i * 151 + 29);
      std::vector<BYTE> expected = block;
      ExpandByteByByte(expected, at, c.rows, c.source, c.destination);
      driver::ExpandNibbles(block.data() + at, static_cast<INT16>(c.rows), static_cast<INT16>(c.source),
                            static_cast<INT16>(c.destination));
      ASSERT_EQ(block, expected);
    }
  }
}

TEST(RespaceRows, MovesRowsApartWithoutOverwritingAndLeavesTheGaps) {
  std::vector<BYTE> block(12, 0xEE);
  const BYTE rows[6] = {1, 2, 3, 4, 5, 6};
  std::copy(rows, rows + 6, block.begin());
  driver::RespaceRows(block.data(), 3, 2, 4);
  EXPECT_EQ(block, (std::vector<BYTE>{1, 2, 3, 4, 3, 4, 0xEE, 0xEE, 5, 6, 0xEE, 0xEE}));
  BYTE line[3] = {9, 8, 7};
  driver::RespaceRows(line, 1, 3, 3);
  EXPECT_EQ(line[0], 9);
  EXPECT_EQ(line[2], 7);
}

}  // namespace
