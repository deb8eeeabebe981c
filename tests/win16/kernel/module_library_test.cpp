// Modules loaded from their own shared library on the module path.
#include "win16/kernel/module_library.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "win16/kernel/module.h"
#include "win16/platform.h"

namespace {

// The far end of the module's import: 42 can come back through ASKHOST only if the loader bound
// that import to this function.
int HostAnswer() { return 42; }

class ModuleLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win16::ResetPlatform();
    if (const char* path = std::getenv("DOZ_MODULE_PATH")) saved_ = path;
    setenv("DOZ_MODULE_PATH", TEST_MODULE_DIR, 1);
  }
  void TearDown() override {
    if (saved_) {
      setenv("DOZ_MODULE_PATH", saved_->c_str(), 1);
    } else {
      unsetenv("DOZ_MODULE_PATH");
    }
    win16::ResetPlatform();
  }
  // Without the answer LIBHOST is still registered but exports nothing, so a load fails on the
  // ordinal and not on a missing module.
  static void RegisterHost(bool withAnswer) {
    win16::ModuleImage host;
    host.name = "LIBHOST";
    if (withAnswer) host.exports = {{"ANSWER", 7, reinterpret_cast<FARPROC>(&HostAnswer)}};
    win16::RegisterModuleImage(std::move(host));
  }

 private:
  // Empty when the variable was not set, so that TearDown removes it again instead of leaving it
  // set to an empty text.
  std::optional<std::string> saved_;
};

TEST_F(ModuleLibraryTest, ALibraryOnTheModulePathLoadsAndBindsLikeARegisteredImage) {
  RegisterHost(true);
  // The mixed case shows that the name is matched without regard to case.
  const HINSTANCE instance = LoadLibrary("LibMod");
  ASSERT_GE(instance, HINSTANCE_ERROR) << win16::LastLoadError();
  auto count = win16::ProcAs<int (*)()>(GetProcAddress(instance, "COUNT"));
  auto askHost = win16::ProcAs<int (*)()>(GetProcAddress(instance, WORD{2}));
  ASSERT_NE(count, nullptr);
  ASSERT_NE(askHost, nullptr);
  EXPECT_EQ(askHost(), 42) << "the import was bound by ordinal";
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(count(), 2);
  EXPECT_NE(win16::DataSegmentOf(instance), 0);
  FreeLibrary(instance);

  const HINSTANCE again = LoadLibrary("LIBMOD");
  ASSERT_GE(again, HINSTANCE_ERROR);
  // The first load had counted to 2, so a data segment kept across the free would give 3 here.
  EXPECT_EQ(win16::ProcAs<int (*)()>(GetProcAddress(again, "COUNT"))(), 1) << "the data segment starts afresh";
  FreeLibrary(again);
}

TEST_F(ModuleLibraryTest, AMissingImportFailsTheLoadAndSaysWhich) {
  RegisterHost(false);
  EXPECT_LT(LoadLibrary("LIBMOD"), HINSTANCE_ERROR);
  // The error names the import as module and ordinal.
  EXPECT_NE(win16::LastLoadError().find("LIBHOST.7"), std::string::npos) << win16::LastLoadError();
}

TEST_F(ModuleLibraryTest, AModuleThatIsNowhereSaysWhereItWasLookedFor) {
  EXPECT_LT(LoadLibrary("NOSUCHMODULE"), HINSTANCE_ERROR);
  const std::string& why = win16::LastLoadError();
  EXPECT_NE(why.find("libNOSUCHMODULE.so"), std::string::npos) << why;
  EXPECT_NE(why.find(TEST_MODULE_DIR), std::string::npos) << why;
}

TEST_F(ModuleLibraryTest, ANameIsNeverTakenAsAPath) {
  // Path parts, a blank and an empty name are refused by the library opener itself as well as by
  // LoadLibrary.
  for (const char* name : {"../LIBMOD", "/tmp/LIBMOD", "LIB MOD", ""}) {
    SCOPED_TRACE(name);
    std::string why;
    EXPECT_FALSE(win16::OpenModuleLibrary(name, why).has_value());
    EXPECT_LT(LoadLibrary(name), HINSTANCE_ERROR);
  }
}

TEST_F(ModuleLibraryTest, TheSearchPathIsTheEnvironmentThenBesideTheExecutable) {
  // The empty entry between the two colons is dropped: /first and /second take places 0 and 1, and
  // the executable's directory follows at 2.
  setenv("DOZ_MODULE_PATH", "/first::/second", 1);
  const std::vector<std::string> path = win16::ModuleSearchPath();
  ASSERT_GE(path.size(), 4u);
  EXPECT_EQ(path[0], "/first");
  EXPECT_EQ(path[1], "/second");
  EXPECT_EQ(path[2], std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
}

}  // namespace
