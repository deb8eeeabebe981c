// A freshly loaded DRIVER with the recording host behind it, for every test that uses the module.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/fakes/fake_host.h"
#include "win16/types.h"

namespace fakes {

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads DRIVER again after an unload, as a host that frees and reloads it would.
  HINSTANCE Reload();

  std::unique_ptr<FakeHost> host;
  HINSTANCE instance = 0;
};

}  // namespace fakes
