// The loopback address of the page stays the same from one start to the next, so a bookmark or a
// pinned tab keeps working: its token and port are kept in the settings folder, readable by the user
// only, until a new token is asked for.
#pragma once

#include <filesystem>
#include <string>

namespace app::ui {

struct KeptAddress {
  std::string token;
  int port = 0;  // 0: none kept yet
  bool madeNow = false;
};

// The token and port kept in `folder`; a new token (madeNow) when none is kept, the kept one is not
// a token, or `renew` asks for a new one, which keeps the port. Throws std::runtime_error when the folder or
// the file may be read or changed by other users.
KeptAddress LoadKeptAddress(const std::filesystem::path& folder, bool renew);
// Keeps them for the next start, in a file of mode 0600. Throws std::runtime_error with the reason.
void KeepAddress(const std::filesystem::path& folder, const KeptAddress& address);

}  // namespace app::ui
