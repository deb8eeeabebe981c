/*
 * Runs JSON bodies through ParseActionRequest and checks both sides of the variant it returns: an
 * ActionRequest for a well-formed body, a string with the reason for a bad one. Each test is a
 * table and a loop, with the body as the trace, so a failure names the input that caused it. The
 * control ids come from the driver's constants and are pasted into the JSON, so the tables follow
 * those constants if they change.
 */
#include "app/ui/routes/action_request.h"

#include <gtest/gtest.h>

#include "driver/abi.h"
#include "win16/messages.h"

namespace app::ui {
namespace {

using driver::kPrescanButton;
using driver::kResolutionBar;
using driver::kResolutionEdit;
using driver::kScaleBar;
using driver::kScaleEdit;
using driver::kScanModeCombo;
using std::to_string;

TEST(WebActionRequest, ReadsEveryActionOfTheScripts) {
  struct Case {
    std::string body;
    ActionKind kind;
    int id;
    std::string text;
    int index;
    int code;
    int thumb;
  };
  // A field the body does not carry is expected at its default, 0 or an empty text. Scroll codes
  // arrive as words and come out as SB_ values: "pagedown" becomes SB_PAGEDOWN. An id of -1 is
  // accepted, and the row with "window":300 shows only that the extra field does no harm, since
  // the window itself is not compared.
  const Case cases[] = {
      {R"({"action":"click","id":)" + to_string(kPrescanButton) + "}", ActionKind::Click, kPrescanButton, "", 0, 0, 0},
      {R"({"action":"type","id":)" + to_string(kScaleEdit) + R"(,"text":"120"})", ActionKind::Type, kScaleEdit, "120",
       0, 0, 0},
      {R"({"action":"focus","id":)" + to_string(kResolutionEdit) + "}", ActionKind::Focus, kResolutionEdit, "", 0, 0,
       0},
      {R"({"action":"pick","id":)" + to_string(kScanModeCombo) + R"(,"index":5})", ActionKind::Pick, kScanModeCombo, "",
       5, 0, 0},
      {R"({"action":"scroll","id":)" + to_string(kResolutionBar) + R"(,"code":"pagedown"})", ActionKind::Scroll,
       kResolutionBar, "", 0, SB_PAGEDOWN, 0},
      {R"({"action":"scroll","id":)" + to_string(kScaleBar) + R"(,"code":"thumbposition","thumb":300})",
       ActionKind::Scroll, kScaleBar, "", 0, SB_THUMBPOSITION, 300},
      {R"({"action":"escape"})", ActionKind::Escape, 0, "", 0, 0, 0},
      {R"({"action":"enter"})", ActionKind::Enter, 0, "", 0, 0, 0},
      {R"({"action":"close"})", ActionKind::Close, 0, "", 0, 0, 0},
      {R"({"action":"answer","id":4})", ActionKind::Answer, 4, "", 0, 0, 0},
      {R"({"action":"click","id":-1})", ActionKind::Click, -1, "", 0, 0, 0},
      {R"({"action":"click","id":1,"window":300})", ActionKind::Click, 1, "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const auto parsed = ParseActionRequest(std::string_view(c.body));
    // The streamed std::get runs only when the assertion fails, which is when the variant holds
    // the string; on success it is not evaluated and cannot throw.
    ASSERT_TRUE(std::holds_alternative<ActionRequest>(parsed)) << std::get<std::string>(parsed);
    const auto& action = std::get<ActionRequest>(parsed);
    EXPECT_EQ(action.kind, c.kind);
    EXPECT_EQ(action.id, c.id);
    EXPECT_EQ(action.text, c.text);
    EXPECT_EQ(action.index, c.index);
    EXPECT_EQ(action.code, c.code);
    EXPECT_EQ(action.thumb, c.thumb);
  }
}

TEST(WebActionRequest, RefusesMalformedActionsWithAReason) {
  // One character over the limit and digits only, so the length alone can be the reason for
  // refusing it.
  const std::string longText(kMaxTypedText + 1, '9');
  const std::string cases[] = {
      "",
      "not json",
      "[]",
      R"({"id":1})",
      R"({"action":7})",
      R"({"action":"doubleclick","id":1})",
      R"({"action":"click"})",
      R"({"action":"click","id":"1"})",
      R"({"action":"click","id":1.5})",
      R"({"action":"click","id":65536})",
      R"({"action":"click","id":-32769})",
      R"({"action":"type","id":)" + to_string(kScaleEdit) + "}",
      R"({"action":"type","id":)" + to_string(kScaleEdit) + R"(,"text":5})",
      R"({"action":"type","id":)" + to_string(kScaleEdit) + R"(,"text":")" + longText + R"("})",
      R"({"action":"type","id":)" + to_string(kScaleEdit) + R"(,"text":"1\u00002"})",
      R"({"action":"pick","id":)" + to_string(kScanModeCombo) + "}",
      R"({"action":"pick","id":)" + to_string(kScanModeCombo) + R"(,"index":-1})",
      R"({"action":"scroll","id":)" + to_string(kScaleBar) + "}",
      R"({"action":"scroll","id":)" + to_string(kScaleBar) + R"(,"code":1})",
      R"({"action":"scroll","id":)" + to_string(kScaleBar) + R"(,"code":"endscroll"})",
      R"({"action":"scroll","id":)" + to_string(kScaleBar) + R"(,"code":"thumbtrack","thumb":"x"})",
      R"({"action":"answer"})",
      R"({"action":"escape","window":-1})",
      R"({"action":"escape","window":"256"})",
      R"({"action":"escape","window":65536})",
  };
  for (const std::string& body : cases) {
    SCOPED_TRACE(body);
    const auto parsed = ParseActionRequest(std::string_view(body));
    // Must stop the test here: std::get on the next line throws if the body was accepted.
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    EXPECT_FALSE(std::get<std::string>(parsed).empty());
  }
}

}  // namespace
}  // namespace app::ui
