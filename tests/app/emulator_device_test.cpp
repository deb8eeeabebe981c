#include "app/devices/emulator_device.h"

#include <gtest/gtest.h>

#include <string>

namespace app {
namespace {

TEST(EmulatorDevice, IsACharacterDeviceThatAnswersWhatItIsAsked) {
  auto emulator = std::make_shared<scanner::Emulator>();
  EmulatorDevice device(emulator);
  ASSERT_EQ(device.Open(5, 2), win16::kDosOk);
  WORD information = 0;
  device.SetDeviceInformation(5, win16::kDeviceInfoRaw);
  device.GetDeviceInformation(5, &information);
  EXPECT_EQ(information & win16::kDeviceInfoCharacterDevice, win16::kDeviceInfoCharacterDevice);

  const std::string inquiry = "\x1b*s257E";  // the error status
  EXPECT_EQ(device.Write(5, reinterpret_cast<const BYTE*>(inquiry.data()), inquiry.size()), long(inquiry.size()));
  BYTE reply[64] = {};
  // Asking for more than there is returns what there is: the device fell silent.
  const long n = device.Read(5, reply, sizeof reply);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), std::size_t(n)), "\x1b*s257d0E");
  EXPECT_EQ(device.Read(5, reply, sizeof reply), 0);
  EXPECT_EQ(device.Close(5), win16::kDosOk);
}

}  // namespace
}  // namespace app
