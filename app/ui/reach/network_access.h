// What `dozscan ui --listen` serves with: the addresses, who may connect, the certificate, the
// passphrase, and how soon an idle browser's dialog may be taken over.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/reach/address_range.h"
#include "app/ui/reach/passphrase.h"
#include "app/ui/reach/tls_identity.h"

namespace app::ui {

struct NetworkAccess {
  std::vector<IpAddress> listen;
  std::vector<std::string> hostNames;  // --host-name
  AllowList allow;
  std::shared_ptr<const TlsIdentity> identity;
  std::shared_ptr<const PassphraseHash> passphrase;
  std::chrono::milliseconds takeOverAfter{std::chrono::minutes(1)};
  // Sign-ins and failed ones, one line each; never a passphrase or a cookie.
  std::function<void(const std::string&)> log;
};

}  // namespace app::ui
