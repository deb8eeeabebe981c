/*
 * Turns address and range texts and socket addresses into one 16-byte form and decides whether a
 * peer falls within the allowed ranges. IPv4 sits behind the ::ffff: prefix, so one bit comparison
 * serves both families. Ranges are parsed strictly, and an allow list asks its ranges in turn
 * until one holds the address.
 */
#include "app/ui/reach/address_range.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace app::ui {
namespace {

constexpr std::array<std::uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

IpAddress FromV4(const in_addr& v4) {
  IpAddress address;
  std::memcpy(address.bytes.data(), kMappedPrefix.data(), kMappedPrefix.size());
  std::memcpy(address.bytes.data() + 12, &v4, 4);
  address.v4 = true;
  return address;
}

IpAddress FromV6(const in6_addr& v6) {
  IpAddress address;
  std::memcpy(address.bytes.data(), &v6, 16);
  address.v4 = std::memcmp(address.bytes.data(), kMappedPrefix.data(), kMappedPrefix.size()) == 0;
  return address;
}

bool BitsMatch(const IpAddress& a, const IpAddress& b, int bits) {
  for (int i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
    // Whole bytes are compared until fewer than 8 bits remain: 116 bits take 14 full bytes and
    // then the mask 0xf0 on the next one.
    const int mask = bits >= 8 ? 0xff : (0xff << (8 - bits)) & 0xff;
    if ((a.bytes[i] & mask) != (b.bytes[i] & mask)) return false;
  }
  return true;
}

}  // namespace

std::optional<IpAddress> IpAddress::Parse(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  // inet_pton needs a terminated string, hence the copy; a text too long to be an address is
  // dropped before it is made.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  const std::string copy(text);
  in_addr v4{};
  if (inet_pton(AF_INET, copy.c_str(), &v4) == 1) return FromV4(v4);
  in6_addr v6{};
  if (inet_pton(AF_INET6, copy.c_str(), &v6) == 1) return FromV6(v6);
  return std::nullopt;
}

std::optional<IpAddress> IpAddress::FromSocket(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return FromV4(reinterpret_cast<const sockaddr_in&>(address).sin_addr);
  if (address.ss_family == AF_INET6) return FromV6(reinterpret_cast<const sockaddr_in6&>(address).sin6_addr);
  return std::nullopt;
}

std::string IpAddress::ToString() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (v4) {
    inet_ntop(AF_INET, bytes.data() + 12, text, sizeof text);
  } else {
    inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
  }
  return text;
}

std::optional<AddressRange> AddressRange::Parse(std::string_view text) {
  const auto slash = text.find('/');
  const auto address = IpAddress::Parse(text.substr(0, slash));
  if (!address) return std::nullopt;
  const int width = address->v4 ? 32 : 128;
  int prefix = width;
  if (slash != std::string_view::npos) {
    const std::string_view digits = text.substr(slash + 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || prefix < 0 ||
        prefix > width) {
      return std::nullopt;
    }
  }
  AddressRange range;
  range.base_ = *address;
  // The prefix is moved to the 128-bit form: /24 on IPv4 becomes 120, and /0 becomes 96, which
  // still demands the mapped prefix and so leaves out plain IPv6 peers.
  range.prefix_ = prefix + (128 - width);
  // 192.168.1.7/24 most likely meant 192.168.1.0/24, but it may as well be a mistyped prefix.
  IpAddress masked = *address;
  for (int bit = range.prefix_; bit < 128; ++bit)
    masked.bytes[bit / 8] &= static_cast<std::uint8_t>(~(0x80 >> (bit % 8)));
  if (masked != *address) return std::nullopt;
  return range;
}

bool AddressRange::Contains(const IpAddress& address) const { return BitsMatch(address, base_, prefix_); }

std::string AddressRange::ToString() const {
  return base_.ToString() + "/" + std::to_string(base_.v4 ? prefix_ - 96 : prefix_);
}

bool AllowList::Allows(const IpAddress& address) const {
  if (ranges_.empty()) return true;
  for (const AddressRange& range : ranges_) {
    if (range.Contains(address)) return true;
  }
  return false;
}

bool AllowList::Allows(const sockaddr_storage& address) const {
  if (ranges_.empty()) return true;
  // An address of another family has no IP form and is refused, but only once the list holds a
  // range.
  const auto ip = IpAddress::FromSocket(address);
  return ip && Allows(*ip);
}

}  // namespace app::ui

namespace app::ui {

bool IsHostName(std::string_view name) {
  if (name.empty() || name.size() > 253 || name.front() == '.' || name.front() == '-') return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; });
}

}  // namespace app::ui
