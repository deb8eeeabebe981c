/*
 * Builds the set of Host values the server answers to and the list of page addresses to print. The
 * constructor feeds every source of names through Add, which joins them with the port; KnowsHost
 * and KnowsOrigin then compare plain text against that set. The first Add for a host decides
 * whether it is printed, so the order of the sources matters.
 */
#include "app/ui/reach/served_names.h"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace app::ui {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

// The brackets keep the colons of an IPv6 address apart from the one before the port.
std::string HostPart(const IpAddress& address) {
  return address.v4 ? address.ToString() : "[" + address.ToString() + "]";
}

bool IsWildcard(const IpAddress& address) {
  const auto any = address.v4 ? IpAddress::Parse("0.0.0.0") : IpAddress::Parse("::");
  return address == *any;
}

bool IsLoopback(const IpAddress& address) {
  if (address.v4) return address.bytes[12] == 127;
  return address == *IpAddress::Parse("::1");
}

bool IsLinkLocal(const IpAddress& address) {
  if (address.v4) return address.bytes[12] == 169 && address.bytes[13] == 254;
  return address.bytes[0] == 0xfe && (address.bytes[1] & 0xc0) == 0x80;
}

// The machine's addresses of one family; link-local IPv6 needs a zone in a browser's address bar,
// so it is never one that Host can carry.
std::vector<IpAddress> MachineAddresses(bool v4) {
  std::vector<IpAddress> found;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return found;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr) continue;
    const int family = entry->ifa_addr->sa_family;
    if (family != (v4 ? AF_INET : AF_INET6)) continue;
    sockaddr_storage storage{};
    // ifa_addr points to an address only as long as its family needs, so copying a whole
    // sockaddr_storage could read past it.
    std::memcpy(&storage, entry->ifa_addr, family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
    const auto address = IpAddress::FromSocket(storage);
    if (!address || (!v4 && IsLinkLocal(*address))) continue;
    if (std::find(found.begin(), found.end(), *address) == found.end()) found.push_back(*address);
  }
  freeifaddrs(list);
  // The neighbours' way in first, the machine's own last.
  std::stable_partition(found.begin(), found.end(), [](const IpAddress& a) { return !IsLoopback(a); });
  return found;
}

}  // namespace

std::vector<std::string> MachineNames() {
  char text[256] = {};
  // A truncated name may come without a terminator, so the last zero of the buffer is kept out of
  // reach.
  if (gethostname(text, sizeof text - 1) != 0 || !IsHostName(text)) return {};
  const std::string name = Lower(text);
  std::vector<std::string> names{name};
  if (name.find('.') == std::string::npos) names.push_back(name + ".local");
  return names;
}

ServedNames::ServedNames(const std::vector<IpAddress>& listen, int port, const std::vector<std::string>& hostNames)
    : port_(port) {
  bool everywhere = false;
  bool loopback = false;
  // The user's names go first so that they are printed even when one is also a machine name, which
  // is otherwise printed only when every address is served.
  for (const std::string& name : hostNames) Add(Lower(name), true);
  for (const IpAddress& address : listen) {
    if (IsWildcard(address)) {
      everywhere = true;
      for (const IpAddress& own : MachineAddresses(address.v4)) Add(HostPart(own), !IsLoopback(own));
    } else {
      loopback = loopback || IsLoopback(address);
      Add(HostPart(address), true);
    }
  }
  // The machine's own names lead to it whichever of its addresses is served; they are printed when
  // every address is.
  for (const std::string& name : MachineNames()) Add(name, everywhere);
  if (everywhere || loopback) Add("localhost", false);
}

void ServedNames::Add(const std::string& host, bool print) {
  // With port 8443 the host nas is stored as nas:8443; with 443 both nas:443 and nas are stored,
  // and the printed page leaves the port out. The host must come in lower case, because KnowsHost
  // lowers what it looks up.
  const std::string authority = host + ":" + std::to_string(port_);
  if (!hosts_.insert(authority).second) return;
  // A browser leaves out the port that its scheme has anyway.
  if (port_ == 443) hosts_.insert(host);
  if (print) pages_.push_back("https://" + (port_ == 443 ? host : authority) + "/");
}

bool ServedNames::KnowsHost(std::string_view host) const { return hosts_.count(Lower(host)) != 0; }

bool ServedNames::KnowsOrigin(std::string_view origin) const {
  constexpr std::string_view scheme = "https://";
  // Anything but https is refused, such as the word null, and so is the scheme with no host after
  // it.
  return origin.size() > scheme.size() && Lower(origin.substr(0, scheme.size())) == scheme &&
         KnowsHost(origin.substr(scheme.size()));
}

}  // namespace app::ui
