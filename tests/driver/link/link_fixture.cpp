/*
 * Plays the scanner's side of the link: a write that matches one of the known inquiry forms gets
 * its reply queued on the scripted device, where the driver's next reads find it. SetUp maps the
 * device and has message boxes answer Cancel, InstallScanner hooks the device's write callback,
 * and OpenChannel serves tests that work below the scan entry points. The callback looks at the
 * fixture's scanner member at each write, so a test can still change the answers after installing
 * them.
 */
#include "tests/driver/link/link_fixture.h"

#include <cstdlib>
#include <string_view>

#include "driver/data_segment.h"
#include "driver/link/device_channel.h"
#include "win16/messages.h"
#include "win16/user/focus.h"
#include "win16/user/message_box.h"
#include "win16/user/user.h"

namespace linktest {

std::string NumericReply(int parameter, int value, char marker, char terminator) {
  return std::string(1, ESC) + "*s" + std::to_string(parameter) + marker + std::to_string(value) + terminator;
}

std::string BlockReply(int parameter, const std::string& data) {
  return std::string(1, ESC) + "*s" + std::to_string(parameter) + "d" + std::to_string(data.size()) + "W" + data;
}

void LinkTest::SetUp() {
  fakes::DriverTest::SetUp();
  device = fakes::ScriptedDevice::MapAs("_DIRUV");
  AnswerBoxes({});
}

void LinkTest::InstallScanner(ScannerAnswers answers) {
  scanner = std::move(answers);
  // Kept alive by the callback between writes: the last setting command decides what the next
  // status inquiry reports.
  auto lastSetting = std::make_shared<std::string>();
  device->onWrite = [this, lastSetting](fakes::ScriptedDevice& d, std::string_view w) {
    // Two-byte writes such as ESC E get no answer, and the size check keeps the substr and back
    // calls below in range.
    if (w.size() < 3 || w[0] != ESC) return;
    if (w.substr(1, 2) == "*a") {
      *lastSetting = std::string(w);
      return;
    }
    if (w == "\x1b*f0S") {
      d.Reply(scanner.image);
      return;
    }
    if (w.substr(1, 2) != "*s" || w.back() != 'E') return;
    const int parameter = std::atoi(std::string(w.substr(3)).c_str());
    if (parameter == scanner.silentInquiry) return;
    switch (parameter) {
      case 3:
        if (scanner.silentModelInquiries > 0) {
          --scanner.silentModelInquiries;
          break;
        }
        d.Reply(BlockReply(3, scanner.model));
        break;
      case 257: {
        INT16 status = 0;
        // Erasing the entry makes a repeat of the same command succeed: an entry of 3 is reported
        // once, then 0.
        if (auto it = scanner.statusAfter.find(*lastSetting); it != scanner.statusAfter.end()) {
          status = it->second;
          scanner.statusAfter.erase(it);
        }
        d.Reply(NumericReply(257, status));
        break;
      }
      case 1024:
        d.Reply(NumericReply(1024, 0));
        break;
      case 1025: {
        INT16 bytes = scanner.bytesPerLine;
        if (bytes == 0) {
          const auto& scan = driver::State().scan;
          // Four-bit pixels become one byte each in the host line, so a host line of 100 bytes
          // takes 50 device bytes.
          bytes = static_cast<INT16>(scan.deviceBitsPerPixel == 4 ? scan.hostBytesPerLine / 2 : scan.hostBytesPerLine);
        }
        d.Reply(NumericReply(1025, bytes));
        break;
      }
      case 1026:
        d.Reply(NumericReply(1026, 0));
        break;
      default:
        break;
    }
  };
}

void LinkTest::AnswerBoxes(std::vector<int> answers) {
  auto queue = std::make_shared<std::vector<int>>(std::move(answers));
  win16::SetMessageBoxAnswerer([queue](const win16::MessageBoxRecord&) {
    // Cancel as the fallback ends the driver's retry loops.
    if (queue->empty()) return IDCANCEL;
    const int answer = queue->front();
    queue->erase(queue->begin());
    return answer;
  });
}

std::vector<std::string> LinkTest::BoxTexts() const {
  std::vector<std::string> texts;
  for (const auto& box : win16::MessageBoxLog()) texts.push_back(box.text);
  return texts;
}

HWND LinkTest::FocusOnAWindow() {
  const HWND window = CreateWindow("BUTTON", "focus", 0, 0, 0, 40, 20, 0, 0, instance);
  EXPECT_NE(window, 0);
  SetFocus(window);
  EXPECT_EQ(GetFocus(), window);
  return window;
}

void LinkTest::OpenChannel() {
  ASSERT_GT(driver::OpenScannerDevice("_DIRUV"), 0);
  device->calls.clear();
}

}  // namespace linktest
