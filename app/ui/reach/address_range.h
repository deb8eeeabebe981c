// Which peers may connect at all (`dozscan ui --allow CIDR`): ranges of IPv4 and IPv6 addresses.
// An IPv4 peer that reaches an IPv6 socket as ::ffff:a.b.c.d is judged as the IPv4 address it is.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app::ui {

// An IP address in the 16-byte form; IPv4 is kept as its IPv4-mapped IPv6 address.
struct IpAddress {
  std::array<std::uint8_t, 16> bytes{};
  bool v4 = false;

  static std::optional<IpAddress> Parse(std::string_view text);  // a literal, IPv6 with or without []
  static std::optional<IpAddress> FromSocket(const sockaddr_storage& address);
  std::string ToString() const;
  bool operator==(const IpAddress&) const = default;
};

class AddressRange {
 public:
  // "192.168.1.0/24", "fd00::/8", or a single address ("10.0.0.5", "::1"). Empty on a malformed
  // text, a prefix too long for its family, or bits set beyond the prefix (a likely typo).
  static std::optional<AddressRange> Parse(std::string_view text);
  bool Contains(const IpAddress& address) const;
  std::string ToString() const;

 private:
  IpAddress base_;
  int prefix_ = 0;  // over the 128 bits of the mapped form
};

// Empty: every peer may connect.
class AllowList {
 public:
  void Add(AddressRange range) { ranges_.push_back(range); }
  bool empty() const { return ranges_.empty(); }
  bool Allows(const IpAddress& address) const;
  bool Allows(const sockaddr_storage& address) const;

 private:
  std::vector<AddressRange> ranges_;
};

// A name a user may add with --host-name: letters, digits, '-' and '.' only.
bool IsHostName(std::string_view name);

}  // namespace app::ui
