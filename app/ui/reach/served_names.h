// The names and addresses by which browsers beyond loopback may address the server. Requests that
// name anything else in Host or Origin are refused, so that a web site cannot reach the page through
// a name of its own that points here (DNS rebinding).
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui/reach/address_range.h"

namespace app::ui {

class ServedNames {
 public:
  // `listen` as given (0.0.0.0 and :: stand for every address of the machine of their family);
  // `hostNames` are the names the user added; the machine's own names are known anyway.
  ServedNames(const std::vector<IpAddress>& listen, int port, const std::vector<std::string>& hostNames);

  bool KnowsHost(std::string_view host) const;      // a Host header: "name:port", "[v6]:port"
  bool KnowsOrigin(std::string_view origin) const;  // an Origin header: "https://" and a known host
  // The addresses to print at start, one per line, most useful first.
  const std::vector<std::string>& PageAddresses() const { return pages_; }

 private:
  void Add(const std::string& host, bool print);
  int port_;
  std::set<std::string> hosts_;  // lower case
  std::vector<std::string> pages_;
};

// The machine's own name (and its .local name for the neighbourhood's name service), lower case.
std::vector<std::string> MachineNames();

}  // namespace app::ui
