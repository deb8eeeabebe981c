// `dozscan ui --set-passphrase`: the passphrase asked twice on the terminal without echo, or read as
// one line of standard input, checked, and stored as its hash.
#pragma once

#include <istream>
#include <ostream>

namespace app::ui {

// Returns 0 when the passphrase was stored, 1 when nothing was changed (the reason on `err`).
int SetPassphrase(bool fromStdin, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace app::ui
