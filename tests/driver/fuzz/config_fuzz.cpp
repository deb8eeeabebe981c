// Stored texts come back from a file that a user may have edited: a configuration string of any
// length and any bytes, and a settings file whose setup text is anything at all. Restoring and
// loading must neither crash nor read past the text, and what the driver writes back must again
// be its own form (64 or 14 upper-case hexadecimal digits) that restores to the same record.
//
// Input: one selector byte, then the text. Selector 0: the text is a configuration string.
// 1: the text is the setup text stored under the model name. 2: the text is the whole settings file.
#include <stdlib.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "driver/abi.h"
#include "driver/data_segment.h"
#include "driver/library.h"
#include "driver/settings/scan_settings.h"
#include "driver/settings/setup_record.h"
#include "host/files/settings_store.h"
#include "host/modules/host_library.h"
#include "host/session/host_session.h"
#include "win16/kernel/module.h"
#include "win16/platform.h"
#include "win16/user/window_manager.h"

namespace {

constexpr const char* kModel = "DODE DOZ300u";

[[noreturn]] void Fail() { __builtin_trap(); }

// Kept in a plain array so that the clean-up at exit still finds it after static destructors ran.
char gWorkDirectory[256];

std::filesystem::path WorkDirectory() {
  if (gWorkDirectory[0] == '\0') {
    const std::string pattern = (std::filesystem::temp_directory_path() / "doz-config-fuzz-XXXXXX").string();
    if (pattern.size() >= sizeof gWorkDirectory) Fail();
    std::strcpy(gWorkDirectory, pattern.c_str());
    if (::mkdtemp(gWorkDirectory) == nullptr) Fail();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(gWorkDirectory, ignored);
    });
  }
  return gWorkDirectory;
}

bool IsOwnHex(const char* text, std::size_t digits) {
  for (std::size_t i = 0; i < digits; ++i) {
    const char c = text[i];
    if (!(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'))) return false;
  }
  return text[digits] == '\0';
}

// The text in a buffer of exactly its size plus the NUL, so a read past it is caught.
std::unique_ptr<char[]> ExactText(const std::uint8_t* data, std::size_t size) {
  auto text = std::make_unique<char[]>(size + 1);
  std::memcpy(text.get(), data, size);
  text[size] = '\0';
  return text;
}

void RestoreConfiguration(const std::uint8_t* data, std::size_t size) {
  const auto text = ExactText(data, size);
  if (SCANNERRESTORECONFIG(text.get()) != text.get()) Fail();

  char saved[2 * sizeof(driver::ScanSettings) + 1 + 16];
  std::memset(saved, 0x5A, sizeof saved);
  SCANNERSAVECONFIG(saved, 1, 0);
  constexpr std::size_t kDigits = 2 * sizeof(driver::ScanSettings);
  if (!IsOwnHex(saved, kDigits)) Fail();
  for (std::size_t i = kDigits + 1; i < sizeof saved; ++i) {
    if (saved[i] != 0x5A) Fail();
  }
  const driver::ScanSettings before = driver::CurrentSettings();
  SCANNERRESTORECONFIG(saved);
  if (std::memcmp(&before, &driver::CurrentSettings(), sizeof before) != 0) Fail();
}

// Bytes as a JSON string: what a user's editor could have left in the file.
std::string JsonString(const std::uint8_t* data, std::size_t size) {
  std::string out = "\"";
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = data[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
      out += escaped;
    }
  }
  return out + "\"";
}

void LoadSetup(const std::string& fileText) {
  const std::string path = (WorkDirectory() / "settings.json").string();
  std::filesystem::remove_all(WorkDirectory());
  std::filesystem::create_directories(WorkDirectory());
  std::ofstream(path, std::ios::binary) << fileText;
  auto store = std::make_shared<host::SettingsStore>(path);
  bool newer = false;
  // Matched from the start: the text of a warning about an unreadable file quotes the file.
  store->SetWarningSink([&newer, newerWarning = "settings file " + path + " is of version "](const std::string& text) {
    if (text.rfind(newerWarning, 0) == 0) newer = true;
  });
  host::Session().store = store;

  char model[16] = {};
  std::strcpy(model, kModel);
  if (driver::LoadSetupRecord(model) != 1) Fail();
  driver::State().setupDialog.requestCopy = driver::SetupRequest{};
  std::memcpy(driver::State().setupDialog.requestCopy.modelName, model, sizeof model);
  driver::SaveSetupRecord();

  // A file of a newer version is read as far as it is understood and never rewritten: the save
  // must leave every byte of it as it was.
  if (newer) {
    std::ifstream in(path, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) Fail();
    if (after != fileText) Fail();
    return;
  }

  const std::optional<std::string> written = store->ReadSetup(kModel);
  if (!written || !IsOwnHex(written->c_str(), 2 * sizeof(driver::SetupRecord))) Fail();
  const driver::SetupRecord before = driver::State().setupRecord;
  if (driver::LoadSetupRecord(model) != 1) Fail();
  if (std::memcmp(&before, &driver::State().setupRecord, sizeof before) != 0) Fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0] % 3;
  ++data;
  --size;

  win16::ResetPlatform();
  win16::ResetWindows();
  host::ResetSession();
  host::RegisterHostModules();
  driver::RegisterDriverModule();
  const HINSTANCE instance = LoadLibrary(driver::kModuleName);
  if (instance < HINSTANCE_ERROR) Fail();

  if (selector == 0) {
    RestoreConfiguration(data, size);
  } else if (selector == 1) {
    LoadSetup(std::string("{\"setups\": {\"") + kModel + "\": " + JsonString(data, size) + "}}");
  } else {
    LoadSetup(std::string(reinterpret_cast<const char*>(data), size));
  }

  FreeLibrary(instance);
  host::ResetSession();
  win16::ResetWindows();
  win16::ResetPlatform();
  return 0;
}
