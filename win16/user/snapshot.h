// Every window as JSON, for the web page and for tests: one object per window in creation order,
// the focus, the modal windows and the message boxes that are open.
#pragma once

#include <string>

namespace win16 {
std::string SnapshotJson();
}
