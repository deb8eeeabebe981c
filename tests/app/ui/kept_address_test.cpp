// The loopback address kept from one start of dozscan ui to the next.
#include "app/ui/server/kept_address.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/ui/reach/private_file.h"

namespace app::ui {
namespace {

namespace fs = std::filesystem;

class KeptAddressTest : public ::testing::Test {
 protected:
  // The process id keeps parallel runs apart. Clearing the parent leaves the folder itself absent,
  // so the first load has to cope with that.
  KeptAddressTest() : folder_(fs::temp_directory_path() / ("dozscan-kept-" + std::to_string(getpid())) / "dozscan") {
    fs::remove_all(folder_.parent_path());
  }
  ~KeptAddressTest() override { fs::remove_all(folder_.parent_path()); }
  fs::path folder_;
};

TEST_F(KeptAddressTest, KeepsTokenAndPortPrivatelyUntilANewTokenIsAsked) {
  KeptAddress first = LoadKeptAddress(folder_, false);
  EXPECT_TRUE(first.madeNow);
  // Port 0 means that none has been kept yet.
  EXPECT_EQ(first.port, 0);
  first.port = 41234;
  KeepAddress(folder_, first);
  struct stat facts {};
  ASSERT_EQ(stat((folder_ / "ui-token").c_str(), &facts), 0);
  // The mask leaves the permission bits: read and write for the owner, nothing for others.
  EXPECT_EQ(facts.st_mode & 0777, 0600u);

  const KeptAddress again = LoadKeptAddress(folder_, false);
  EXPECT_FALSE(again.madeNow);
  EXPECT_EQ(again.token, first.token);
  EXPECT_EQ(again.port, 41234);

  // Asking for a new token changes the token alone; the port is carried over.
  const KeptAddress renewed = LoadKeptAddress(folder_, true);
  EXPECT_TRUE(renewed.madeNow);
  EXPECT_NE(renewed.token, first.token);
  EXPECT_EQ(renewed.port, 41234) << "a new token moved the page to another port";
}

TEST_F(KeptAddressTest, ReplacesWhatIsNoTokenAndRefusesAFileOthersMayRead) {
  // The file is private but its text is no token, so it is replaced and not reported.
  WritePrivateFile(folder_ / "ui-token", "not a token 80\n");
  const KeptAddress mended = LoadKeptAddress(folder_, false);
  EXPECT_TRUE(mended.madeNow);
  EXPECT_EQ(mended.token.size(), 32u);

  KeepAddress(folder_, mended);
  chmod((folder_ / "ui-token").c_str(), 0644);
  // Once others may read the token, loading throws instead of quietly using or replacing it.
  EXPECT_THROW(LoadKeptAddress(folder_, false), std::runtime_error);
}

}  // namespace
}  // namespace app::ui
