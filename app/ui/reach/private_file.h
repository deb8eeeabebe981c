// Files that hold secrets in the settings directory (the certificate's key, the passphrase's hash):
// written whole or not at all, readable and writable by the user only from the first byte on.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace app::ui {

// $XDG_CONFIG_HOME/dozscan, else ~/.config/dozscan: where the host keeps its settings too. Empty when
// neither is set.
std::filesystem::path SettingsFolder();

// Both refuse a folder that another user owns or may write to, saying how to mend it.
// Creates the folder (mode 0700) when missing, writes `content` to a new file of mode 0600 beside
// `path`, syncs it and renames it over `path`. Throws std::runtime_error with the reason; `path` is
// then as it was.
void WritePrivateFile(const std::filesystem::path& path, std::string_view content);

// The content of a regular file that only its owner may read. Nothing when it does not exist; throws
// std::runtime_error when it cannot be read, is not a regular file or is open to others.
std::optional<std::string> ReadPrivateFile(const std::filesystem::path& path);

}  // namespace app::ui
