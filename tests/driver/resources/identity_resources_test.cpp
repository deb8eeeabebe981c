// The identity resources of type 768, byte for byte.
#include <gtest/gtest.h>

#include <vector>

#include "tests/driver/resources/resource_bytes.h"
#include "tests/fakes/driver_fixture.h"

namespace {

using resourcetest::ResourceBytes;

constexpr WORD kIdentityType = 768;

// Fills up with zero bytes to the given size. A longer input is cut to that size without notice.
std::vector<BYTE> Padded(std::vector<BYTE> bytes, std::size_t size) {
  bytes.resize(size, 0);
  return bytes;
}

// The text is copied without its NUL, so the terminator comes from the padding: "1.00.003" in a
// field of 24 gives 8 characters and 16 zeros. A text as long as its field would have no
// terminator.
std::vector<BYTE> Text(const char* text, std::size_t field) {
  std::vector<BYTE> bytes(text, text + std::char_traits<char>::length(text));
  return Padded(bytes, field);
}

// The two arguments must be different vectors, since insert may not take its range from the vector
// it grows.
void Append(std::vector<BYTE>& to, const std::vector<BYTE>& more) { to.insert(to.end(), more.begin(), more.end()); }

class IdentityResourcesTest : public fakes::DriverTest {};

// The record is put together in offset order: 56 bytes of numbers, 64 of description and 24 of
// version make 144.
TEST_F(IdentityResourcesTest, TheIdentityRecord) {
  std::vector<BYTE> expected = {
      'T',  'O',  'V',  'R',                                       // 0: magic
      0x26, 0x59, 0x41, 0x31,                                      // 4: 0x31415926
      0,    0,    1,    0,    4, 0, 0, 0,                          // 8: words 0, 1, 4, 0
      0x00, 0x00, 0x01, 0x00,                                      // 16: number1 0x00010000
      3,    0,    0,    0,                                         // 20: number2
      0x11, 0x48, 0xCE, 0x28,                                      // 24: number3 0x28CE4811
      1,    0,    0,    0,                                         // 28: number5
      1,    0,    0,    0,                                         // 32: number6
      1,    0,    0,    0,                                         // 36: number4
      0,    0,    3,    0,    3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0,  // 40: words 0, 3, 3, 0, 0, 3, 0, 0
  };
  Append(expected, Text("DODE DOZ300U Scanner Driver", 64));  // 56: description
  Append(expected, Text("1.00.003", 24));                     // 120: version
  // Checks the expected bytes themselves, so that a slip in the table shows up before the resource
  // is compared.
  ASSERT_EQ(expected.size(), 144u);
  EXPECT_EQ(ResourceBytes(instance, 1, kIdentityType), expected);
}

TEST_F(IdentityResourcesTest, TheSecondRecord) {
  std::vector<BYTE> expected = {
      'T',  'O',  'V',  'R',               // 0: magic
      0x0A, 0x7E, 0xCE, 0x1A,              // 4: 0x1ACE7E0A
      0,    0,    0,    0,    3, 0, 0, 0,  // 8
  };
  Append(expected, Text("DODE", 44));          // 16: text, NUL up to offset 59
  // The number is little-endian: 0x0D95 is 3477. It ends the record at 16 + 44 + 4 = 64 bytes.
  Append(expected, {0x95, 0x0D, 0x00, 0x00});  // 60: 3477
  ASSERT_EQ(expected.size(), 64u);
  EXPECT_EQ(ResourceBytes(instance, 2, kIdentityType), expected);
}

}  // namespace
