/*
 * Keeps the page's token and port as one line of text in the given folder, and on loading replaces
 * a token it cannot use with a fresh one.
 */
#include "app/ui/server/kept_address.h"

#include <sstream>

#include "app/ui/connections/access_guard.h"
#include "app/ui/reach/private_file.h"

namespace app::ui {
namespace {

constexpr const char* kFile = "ui-token";

bool IsToken(const std::string& text) {
  return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

KeptAddress LoadKeptAddress(const std::filesystem::path& folder, bool renew) {
  KeptAddress address;
  if (const auto kept = ReadPrivateFile(folder / kFile)) {
    std::istringstream text(*kept);
    int port = 0;
    // The port is read only after a valid token. A good token followed by 70000 is still kept,
    // with the port left at 0; a bad token loses the port too.
    if (text >> address.token && IsToken(address.token) && text >> port && port > 0 && port < 65536) {
      address.port = port;
    }
  }
  // A new token keeps the port: only the token says who may open the page.
  if (renew || !IsToken(address.token)) {
    address.token = MakeAccessToken();
    address.madeNow = true;
  }
  return address;
}

void KeepAddress(const std::filesystem::path& folder, const KeptAddress& address) {
  WritePrivateFile(folder / kFile, address.token + " " + std::to_string(address.port) + "\n");
}

}  // namespace app::ui
