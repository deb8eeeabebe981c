/*
 * Checks a JSON settings file through the store that reads and writes it: what survives, what is
 * set aside, what is left untouched and what is reported. Most tests write through one
 * SettingsStore and then look with a second store, at the raw JSON or at the directory, so that
 * the file itself is tested and not the memory of one object. Warnings arrive through a callback
 * that has to be set before the first read or write expected to warn. Two tests fork, to have a
 * second process save at the same time or to run as another user.
 */
#include "host/files/settings_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/fakes/file_contents.h"
#include "tests/fakes/scoped_env.h"
#include "tests/fakes/temp_dir.h"

namespace host {
namespace {

using fakes::TempDir;
using ::testing::HasSubstr;

// Stored and compared as plain text. One test pastes it between quotes into JSON, so it must hold
// no character that JSON would need escaped.
const std::string kDefaults = "003064000000010000006400640000000000000000000000000000006F08E40D";

TEST(SettingsStore, KeepsEveryKindOfEntryAcrossInstances) {
  TempDir dir;
  const std::string path = dir.File("dozscan/settings.json");  // the directory is made on demand
  {
    SettingsStore store(path);
    store.WriteSetup("DODE DOZ300u", "00300000000000");
    store.WriteConfiguration(kDefaults);
    store.WriteParameterSet("Letter gray", kDefaults);
  }
  // A new instance has nothing in memory, so what it returns must have come from the file.
  SettingsStore again(path);
  EXPECT_EQ(again.ReadSetup("DODE DOZ300u"), "00300000000000");
  EXPECT_EQ(again.ReadSetup("other"), std::nullopt);
  EXPECT_EQ(again.Load().configuration, kDefaults);
  EXPECT_EQ(again.ParameterSetNames(), std::vector<std::string>{"Letter gray"});
  EXPECT_EQ(again.ReadParameterSet("Letter gray"), kDefaults);
  EXPECT_TRUE(again.RemoveParameterSet("Letter gray"));
  // The result tells whether there was a set to remove, so the second call returns false.
  EXPECT_FALSE(again.RemoveParameterSet("Letter gray"));
  EXPECT_TRUE(again.ParameterSetNames().empty());
  EXPECT_EQ(again.ReadSetup("DODE DOZ300u"), "00300000000000") << "removing one entry keeps the others";
}

// The driver's dialog saves sets too and knows nothing of a set's page processing: it keeps it.
TEST(SettingsStore, ASetsPageProcessingLivesAndDiesWithTheSet) {
  TempDir dir;
  SettingsStore store(dir.File("settings.json"));
  store.WriteParameterSet("letters", kDefaults, "deskew skip-blank=0.005");
  EXPECT_EQ(SettingsStore(dir.File("settings.json")).ReadParameterSetProcessing("letters"), "deskew skip-blank=0.005");
  // Without the third argument the stored processing stays; an empty string, as further down,
  // removes it.
  store.WriteParameterSet("letters", kDefaults);
  EXPECT_EQ(store.ReadParameterSetProcessing("letters"), "deskew skip-blank=0.005");
  store.WriteParameterSet("letters", kDefaults, "");
  EXPECT_EQ(store.ReadParameterSetProcessing("letters"), std::nullopt);
  store.WriteParameterSet("letters", kDefaults, "rotate=90");
  EXPECT_TRUE(store.RemoveParameterSet("letters"));
  // The set is made again under its old name without a word about processing. Had the removal left
  // the old text behind, the new set would pick up rotate=90.
  store.WriteParameterSet("letters", kDefaults);
  EXPECT_EQ(store.ReadParameterSetProcessing("letters"), std::nullopt) << "a removed set's processing is gone";
}

TEST(SettingsStore, AChangeKeepsEntriesThatAnotherRunWroteMeanwhile) {
  TempDir dir;
  const std::string path = dir.File("settings.json");
  SettingsStore first(path);
  // Both stores exist before anything is written. A store that saved what it had seen at the start
  // would drop the other's entries, so each change has to begin from the file as it is now.
  SettingsStore second(path);
  first.WriteParameterSet("one", kDefaults);
  second.WriteParameterSet("two", kDefaults);
  first.WriteSetup("model", "02000000000000");
  EXPECT_EQ(first.ParameterSetNames(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(second.ReadSetup("model"), "02000000000000");
}

TEST(SettingsStore, WritesAtomicallyLeavingNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir.File("settings.json");
  SettingsStore store(path);
  store.WriteConfiguration(kDefaults);
  store.WriteSetup("m", "x");
  // The lock file stays beside the settings after a write; a temporary file must not.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"settings.json", "settings.json.lock"}));
  const auto document = nlohmann::json::parse(fakes::FileContents(path));
  EXPECT_EQ(document["configuration"], kDefaults);
  EXPECT_EQ(document["setups"]["m"], "x");
}

// A scan stores its configuration each time, mostly the one the file has; rewriting it would cost
// a sync for nothing. The file is replaced (a new inode) exactly when an entry changes.
TEST(SettingsStore, WritesOnlyWhatChangesTheFile) {
  TempDir dir;
  const std::string path = dir.File("settings.json");
  SettingsStore store(path);
  // A replacement is written while the old file still exists, so it gets another inode number; a
  // file left alone keeps its own. A missing file gives 0.
  const auto inode = [&path] {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : ino_t{0};
  };
  store.WriteConfiguration(kDefaults);
  store.WriteSetup("m", "x");
  store.WriteParameterSet("one", kDefaults);
  const ino_t written = inode();
  struct Case {
    const char* name;
    // Returns whether the call answered as it should, apart from whether the file was rewritten.
    // Saving an identical set still counts as success, and removing an absent one must return
    // false, hence the negation.
    std::function<bool()> change;
    bool rewrites;
  };
  const Case cases[] = {
      {"the same configuration",
       [&] {
         store.WriteConfiguration(kDefaults);
         return true;
       },
       false},
      {"the same setup",
       [&] {
         store.WriteSetup("m", "x");
         return true;
       },
       false},
      {"the same parameter set", [&] { return store.WriteParameterSet("one", kDefaults); }, false},
      {"removing a set that is not there", [&] { return !store.RemoveParameterSet("none"); }, false},
      {"another configuration",
       [&] {
         store.WriteConfiguration(std::string(64, '0'));
         return true;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, because the cases work on the same file one after the other.
    const ino_t before = inode();
    EXPECT_TRUE(c.change());
    EXPECT_EQ(inode() != before, c.rewrites);
  }
  // The last case alone replaces the file. With a second replacement, the inode number freed by
  // the first could be used again and make this check fail.
  EXPECT_NE(inode(), written);
  SettingsStore again(path);
  EXPECT_EQ(again.Load().configuration, std::string(64, '0'));
  EXPECT_EQ(again.ReadSetup("m"), "x");
  EXPECT_EQ(again.ReadParameterSet("one"), kDefaults);
}

TEST(SettingsStore, ACorruptFileIsSetAsideReportedAndReplaced) {
  // Text that does not parse, a root that is no object, entries of the wrong type, and versions
  // that are no positive number all count as corrupt.
  const char* corrupt[] = {
      "{ not json",
      "[1, 2, 3]",
      "{\"setups\": {\"m\": 5}}",
      "{\"configuration\": 17}",
      "{\"parameterSets\": []}",
      "{\"version\": \"2\"}",
      "{\"version\": 0}",
  };
  for (const char* text : corrupt) {
    SCOPED_TRACE(text);
    TempDir dir;
    const std::string path = dir.File("settings.json");
    std::ofstream(path) << text;
    SettingsStore store(path);
    std::vector<std::string> warnings;
    store.SetWarningSink([&](const std::string& w) { warnings.push_back(w); });

    // The first read finds the damage: it gives the warning, moves the file aside and answers as
    // if there were no settings.
    EXPECT_EQ(store.ReadSetup("m"), std::nullopt);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("settings.json"), std::string::npos);
    ASSERT_FALSE(store.SetAsidePath().empty());
    EXPECT_EQ(fakes::FileContents(store.SetAsidePath()), text) << "the user's file is kept as it was";

    // With the damaged file moved away, this write starts a new one under the usual name and must
    // not warn again.
    store.WriteSetup("m", "00300000000000");
    EXPECT_EQ(store.ReadSetup("m"), "00300000000000");
    EXPECT_EQ(warnings.size(), 1u) << "the new file is sound";
    EXPECT_EQ(dir.Entries().size(), 3u) << "the fresh file, the one set aside and the lock file";
  }
}

TEST(SettingsStore, AFileTooLargeToBeSettingsIsSetAsideUnread) {
  TempDir dir;
  const std::string path = dir.File("settings.json");
  std::ofstream(path) << "{}";
  // One byte over the limit, the smallest size to be refused. The file begins with valid JSON, so
  // its size alone is the reason.
  std::filesystem::resize_file(path, SettingsStore::kMaxFileBytes + 1);
  SettingsStore store(path);
  std::vector<std::string> warnings;
  store.SetWarningSink([&](const std::string& w) { warnings.push_back(w); });
  EXPECT_TRUE(store.ParameterSetNames().empty());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0], HasSubstr("larger than the 16.0 MB"));
  ASSERT_FALSE(store.SetAsidePath().empty());
  // The whole file is kept, not a part cut off at the limit.
  EXPECT_EQ(std::filesystem::file_size(store.SetAsidePath()), SettingsStore::kMaxFileBytes + 1);
  store.WriteSetup("m", "x");
  EXPECT_EQ(store.ReadSetup("m"), "x");
}

TEST(SettingsStore, KeysItDoesNotKnowAreKept) {
  TempDir dir;
  const std::string path = dir.File("settings.json");
  std::ofstream(path) << R"({"version": 1, "scanHistory": [1, 2], "setups": {"a": "1"}})";
  SettingsStore store(path);
  // The write adds one setup; the unknown key, the version and the setup already there have to
  // come through the rewrite.
  store.WriteSetup("b", "2");
  const auto document = nlohmann::json::parse(fakes::FileContents(path));
  EXPECT_EQ(document["scanHistory"], nlohmann::json::array({1, 2}));
  EXPECT_EQ(document["setups"], (nlohmann::json{{"a", "1"}, {"b", "2"}}));
}

TEST(SettingsStore, ANewerFileIsReadAsFarAsUnderstoodAndNeverRewritten) {
  TempDir dir;
  const std::string path = dir.File("settings.json");
  // The object under "n" and the number for "parameterSets" would be damage in a version 1 file.
  // In a newer version they may be a format this code does not know, so they read as absent and
  // the rest is still used.
  const std::string newer = R"({"version": 2, "setups": {"m": "x", "n": {"rich": true}}, "parameterSets": 7})";
  std::ofstream(path) << newer;
  SettingsStore store(path);
  std::vector<std::string> warnings;
  store.SetWarningSink([&](const std::string& w) { warnings.push_back(w); });
  EXPECT_EQ(store.ReadSetup("m"), "x");
  EXPECT_EQ(store.ReadSetup("n"), std::nullopt);
  EXPECT_TRUE(store.ParameterSetNames().empty());
  store.WriteSetup("m", "changed");
  store.WriteConfiguration(kDefaults);
  // Both writes were dropped. Saving would have lost what this code cannot represent, so the file
  // must match byte for byte.
  EXPECT_EQ(fakes::FileContents(path), newer);
  ASSERT_EQ(warnings.size(), 1u) << "one line, however often the file is read";
  EXPECT_THAT(warnings[0], HasSubstr("version 2"));
  // A newer file is not a corrupt one and stays where it is.
  EXPECT_TRUE(store.SetAsidePath().empty());
}

TEST(SettingsStore, ASymlinkedFileIsUpdatedThroughTheLink) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path() / "dotfiles");
  const std::string real = dir.File("dotfiles/dozscan.json");
  const std::string link = dir.File("settings.json");
  std::ofstream(real) << R"({"setups": {"a": "1"}})";
  // The target is relative to the directory of the link, not to the working directory.
  std::filesystem::create_symlink("dotfiles/dozscan.json", link);
  SettingsStore store(link);
  store.WriteSetup("b", "2");
  // Renaming a new file onto the link's own name would replace the link and leave the real file
  // stale, so the store has to replace the file the link leads to.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(nlohmann::json::parse(fakes::FileContents(real))["setups"], (nlohmann::json{{"a", "1"}, {"b", "2"}}));
}

// Also when one of them reaches the file through a link and the other names it: the lock belongs
// to the file behind the link, not to the name each was given.
TEST(SettingsStore, TwoProcessesSavingAtOnceLoseNothing) {
  constexpr int kRounds = 50;
  struct Case {
    const char* name;
    bool childThroughLink;
  };
  for (const Case& c : {Case{"both name the file", false}, Case{"one saves through a link", true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("dozscan/settings.json");
    const std::string link = dir.File("settings-link.json");
    std::filesystem::create_directories(dir.Path() / "dozscan");
    // The settings file does not exist yet, so the link dangles until the first save. If the child
    // saves first, the store must follow the link to a name that is not there.
    std::filesystem::create_symlink("dozscan/settings.json", link);
    // Each process saves a parameter set per round; one also keeps a setup, the other the last
    // configuration, as `dozscan info` and `dozscan scan` do.
    const auto saveRounds = [&](const std::string& who) {
      // Made after the fork, in the process that uses it, so the two share nothing but the files.
      SettingsStore store(who == "child" && c.childThroughLink ? link : path);
      for (int round = 0; round < kRounds; ++round) {
        store.WriteParameterSet(who + " " + std::to_string(round), kDefaults);
        if (who == "child") {
          store.WriteSetup("DODE DOZ300u", "0030000000000" + std::to_string(round % 10));
        } else {
          store.WriteConfiguration(kDefaults);
        }
      }
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child ends right after its rounds, without returning into the test runner, which would
      // otherwise go on in both processes.
      saveRounds("child");
      ::_exit(0);
    }
    saveRounds("parent");
    int status = 0;
    // The file is judged after the child has ended; before that, some of its sets could still be
    // missing without any being lost.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    SettingsStore store(path);
    // The names differ by process and round, so 2 * 50 = 100 sets must be there. One save based on
    // an outdated copy of the file would lose at least one.
    EXPECT_EQ(store.ParameterSetNames().size(), std::size_t(2 * kRounds));
    // The setup is overwritten in every round; the last is round 49, and 49 % 10 gives the final
    // 9.
    EXPECT_EQ(store.ReadSetup("DODE DOZ300u"), "00300000000009");
    EXPECT_EQ(store.Load().configuration, kDefaults);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
  }
}

TEST(SettingsStore, AWriteThatFailsIsReportedAndChangesNothing) {
  TempDir dir;
  // A plain file in place of a directory stops the write for root too, where missing permissions
  // would not.
  const std::string blocker = dir.File("plain-file");
  std::ofstream(blocker) << "x";
  SettingsStore store(blocker + "/dozscan/settings.json");  // a directory cannot be made under a file
  std::vector<std::string> warnings;
  store.SetWarningSink([&](const std::string& w) { warnings.push_back(w); });
  store.WriteSetup("m", "x");
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_EQ(store.ReadSetup("m"), std::nullopt);
}

// A file that is there but that this user may not read is no missing file: what it holds stays.
TEST(SettingsStore, AFileThatCannotBeReadIsNeitherTakenForMissingNorReplaced) {
  TempDir dir;
  const std::string path = dir.File("settings.json");
  const std::string stored = R"({"version": 1, "parameterSets": {"mine": ")" + kDefaults + R"("}})";
  std::ofstream(path) << stored;
  ::chmod(path.c_str(), 0);
  // Root reads any file: the store runs as an ordinary user then, in a directory it may write.
  ::chmod(dir.Path().c_str(), 0777);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once the user is no longer root, the process may not change its group.
    // An ordinary user skips both calls, as the file mode already keeps it out.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    SettingsStore store(path);
    int warnings = 0;
    store.SetWarningSink([&](const std::string&) { ++warnings; });
    const bool listedNothing = store.ParameterSetNames().empty();
    const bool saved = store.WriteParameterSet("new", kDefaults);
    ::_exit(listedNothing && !saved && warnings == 2 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the file was read as missing or written, or not reported; 3: no user to be";
  ::chmod(path.c_str(), 0600);
  // Compared after the mode is restored, since the test itself may not be able to read the file
  // before that.
  EXPECT_EQ(fakes::FileContents(path), stored);
}

TEST(SettingsStore, DefaultPathFollowsTheConfigurationHome) {
  // HOME is fixed as well, so the fallback does not depend on who runs the test.
  fakes::ScopedEnv home("HOME", "/home/u");
  fakes::ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(SettingsStore::DefaultPath(), "/cfg/dozscan/settings.json");
  // A relative XDG_CONFIG_HOME is ignored, as if it were not set; otherwise the path would change
  // with the working directory.
  xdg.Set("relative");
  EXPECT_EQ(SettingsStore::DefaultPath(), "/home/u/.config/dozscan/settings.json");
  xdg.Set(std::nullopt);
  EXPECT_EQ(SettingsStore::DefaultPath(), "/home/u/.config/dozscan/settings.json");
}

}  // namespace
}  // namespace host
