/*
 * Gives each test a reset platform, with the fake host's modules registered before DRIVER is
 * loaded, and takes them down in reverse order; an instance below HINSTANCE_ERROR is an error code
 * and is not freed.
 */
#include "tests/fakes/driver_fixture.h"

#include "driver/library.h"
#include "win16/kernel/module.h"
#include "win16/platform.h"

namespace fakes {

void DriverTest::SetUp() {
  win16::ResetPlatform();
  host = std::make_unique<FakeHost>();
  driver::RegisterDriverModule();
  instance = LoadLibrary("DRIVER");
  ASSERT_GE(instance, HINSTANCE_ERROR) << "DRIVER did not load";
}

void DriverTest::TearDown() {
  if (instance >= HINSTANCE_ERROR) FreeLibrary(instance);
  instance = 0;
  host.reset();
  win16::ResetPlatform();
}

HINSTANCE DriverTest::Reload() {
  if (instance >= HINSTANCE_ERROR) FreeLibrary(instance);
  instance = LoadLibrary("DRIVER");
  return instance;
}

}  // namespace fakes
