// A freshly loaded DRIVER whose _DIRUV is a scripted device, with a small scripted scanner that
// answers the driver's inquiries, for the tests of the scanner link.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/fakes/driver_fixture.h"
#include "tests/fakes/scripted_device.h"

namespace linktest {

inline constexpr char ESC = '\x1b';

// What the scripted scanner answers.
struct ScannerAnswers {
  std::string model = "9195A";
  INT16 bytesPerLine = 0;  // 0: the line size the geometry gives
  // Error status after a setting command, by its bytes; each is reported once.
  std::map<std::string, INT16> statusAfter;
  int silentModelInquiries = 0;  // the first ones get no answer
  int silentInquiry = 0;         // a line inquiry that never gets an answer
  std::string image;             // sent after the scan start
};

class LinkTest : public fakes::DriverTest {
 public:
  // Public so that tables of cases can arrange the fixture through a plain function.
  using fakes::DriverTest::host;

  void SetUp() override;
  void TearDown() override { fakes::DriverTest::TearDown(); }

  // Makes `device` answer as a scanner: model, error status, line inquiries, image after the start.
  void InstallScanner(ScannerAnswers answers);
  // The answers that message boxes get, in order; Cancel once they are used up.
  void AnswerBoxes(std::vector<int> answers);
  std::vector<std::string> BoxTexts() const;
  // A window that has the input focus, for messages that go to whichever window has it.
  HWND FocusOnAWindow();
  // Opens the channel as a user of it would, and forgets the calls that took.
  void OpenChannel();

  std::shared_ptr<fakes::ScriptedDevice> device;
  ScannerAnswers scanner;
};

// ESC "*s" number marker value terminator, as the scanner answers a numeric inquiry.
std::string NumericReply(int parameter, int value, char marker = 'd', char terminator = 'E');
// The block header and data.
std::string BlockReply(int parameter, const std::string& data);

}  // namespace linktest
