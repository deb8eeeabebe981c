#include "host/settings_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/fakes/temp_dir.h"

namespace host {
namespace {

using fakes::TempDir;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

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
  SettingsStore again(path);
  EXPECT_EQ(again.ReadSetup("DODE DOZ300u"), "00300000000000");
  EXPECT_EQ(again.ReadSetup("other"), std::nullopt);
  EXPECT_EQ(again.Load().configuration, kDefaults);
  EXPECT_EQ(again.ParameterSetNames(), std::vector<std::string>{"Letter gray"});
  EXPECT_EQ(again.ReadParameterSet("Letter gray"), kDefaults);
  EXPECT_TRUE(again.RemoveParameterSet("Letter gray"));
  EXPECT_FALSE(again.RemoveParameterSet("Letter gray"));
  EXPECT_TRUE(again.ParameterSetNames().empty());
  EXPECT_EQ(again.ReadSetup("DODE DOZ300u"), "00300000000000") << "removing one entry keeps the others";
}

TEST(SettingsStore, AChangeKeepsEntriesThatAnotherRunWroteMeanwhile) {
  TempDir dir;
  const std::string path = dir.File("settings.json");
  SettingsStore first(path);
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
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"settings.json"});
  const auto document = nlohmann::json::parse(ReadAll(path));
  EXPECT_EQ(document["configuration"], kDefaults);
  EXPECT_EQ(document["setups"]["m"], "x");
}

TEST(SettingsStore, ACorruptFileIsSetAsideReportedAndReplaced) {
  const char* corrupt[] = {
      "{ not json", "[1, 2, 3]", "{\"setups\": {\"m\": 5}}", "{\"configuration\": 17}", "{\"parameterSets\": []}",
  };
  for (const char* text : corrupt) {
    SCOPED_TRACE(text);
    TempDir dir;
    const std::string path = dir.File("settings.json");
    std::ofstream(path) << text;
    SettingsStore store(path);
    std::vector<std::string> warnings;
    store.SetWarningSink([&](const std::string& w) { warnings.push_back(w); });

    EXPECT_EQ(store.ReadSetup("m"), std::nullopt);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("settings.json"), std::string::npos);
    ASSERT_FALSE(store.SetAsidePath().empty());
    EXPECT_EQ(ReadAll(store.SetAsidePath()), text) << "the user's file is kept as it was";

    store.WriteSetup("m", "00300000000000");
    EXPECT_EQ(store.ReadSetup("m"), "00300000000000");
    EXPECT_EQ(warnings.size(), 1u) << "the new file is sound";
    EXPECT_EQ(dir.Entries().size(), 2u);
  }
}

TEST(SettingsStore, AWriteThatFailsIsReportedAndChangesNothing) {
  TempDir dir;
  const std::string blocker = dir.File("plain-file");
  std::ofstream(blocker) << "x";
  SettingsStore store(blocker + "/dozscan/settings.json");  // a directory cannot be made under a file
  std::vector<std::string> warnings;
  store.SetWarningSink([&](const std::string& w) { warnings.push_back(w); });
  store.WriteSetup("m", "x");
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_EQ(store.ReadSetup("m"), std::nullopt);
}

TEST(SettingsStore, DefaultPathFollowsTheConfigurationHome) {
  const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
  const char* savedHome = std::getenv("HOME");
  const std::string xdg = savedXdg ? savedXdg : "";
  const std::string home = savedHome ? savedHome : "";
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(SettingsStore::DefaultPath(), "/cfg/dozscan/settings.json");
  setenv("XDG_CONFIG_HOME", "relative", 1);
  EXPECT_EQ(SettingsStore::DefaultPath(), "/home/u/.config/dozscan/settings.json");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(SettingsStore::DefaultPath(), "/home/u/.config/dozscan/settings.json");
  if (savedXdg) setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  if (savedHome)
    setenv("HOME", home.c_str(), 1);
  else
    unsetenv("HOME");
}

}  // namespace
}  // namespace host
