// Serving a file the server wrote, when the folder it sits in may be writable by others: the name
// is opened once, without following a link, and what is served is the file that was opened and
// checked, never the name opened again.
#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

namespace app::ui {

// Whether the opened file of `device` and `inode` is the one the server wrote under the name.
using IsWrittenFile = std::function<bool(dev_t device, ino_t inode)>;

// Answers `res` with the file at `path` as an attachment, streamed from its descriptor in pieces
// (ranges honoured), or with 404 when the name is now a link, not a regular file, or another file
// than the one written. Returns whether the file is served.
bool ServeWrittenFile(const std::filesystem::path& path, const IsWrittenFile& isWritten, const std::string& contentType,
                      httplib::Response& res);

}  // namespace app::ui
