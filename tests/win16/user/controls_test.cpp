// Control state: texts, combo box lists, scroll bars, check marks, geometry, windows of the caller's
// own class, and the snapshot.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/win16/user/user_fixture.h"
#include "win16/kernel/selector.h"
#include "win16/user/message_box.h"
#include "win16/user/snapshot.h"
#include "win16/user/user.h"
#include "win16/user/window_manager.h"

namespace usertest {
namespace {

using namespace win16;

class ControlsTest : public UserTest {
 protected:
  // Runs the body as the one step of a script, at the moment the modal loop asks for input. The
  // dialog and its controls therefore exist and have been initialised while the body runs, and the
  // dialog closes afterwards because the script has nothing more to offer.
  template <class Body>
  void InDialog(Body body) {
    ScriptInput script{Expect([&] { body(ActiveModalWindow()); })};
    Run(script);
    // Without this check a dialog that failed to open would skip the body, and the test would pass
    // with nothing tested.
    EXPECT_TRUE(script.Done());
  }
};

TEST_F(ControlsTest, TextsAreCutToTheBufferAndNeverOverrun) {
  struct Case {
    const char* name;
    INT16 size;
    const char* expected;
    INT16 count;
  };
  // The size includes the NUL and the count does not: size 11 just holds the ten digits, while
  // size 5 holds four of them.
  const Case cases[] = {
      {"fits", 16, "0123456789", 10},
      {"exactly one short", 11, "0123456789", 10},
      {"cut", 5, "0123", 4},
      {"room for the NUL only", 1, "", 0},
  };
  InDialog([&](HWND dialog) {
    SetDlgItemText(dialog, kLabel, "0123456789");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Larger than the biggest size in the table, so that the byte at index c.size exists and can
      // be checked for an overrun.
      std::array<char, 20> buffer;
      buffer.fill('#');
      EXPECT_EQ(GetDlgItemText(dialog, kLabel, buffer.data(), c.size), c.count);
      EXPECT_STREQ(buffer.data(), c.expected);
      EXPECT_EQ(buffer[static_cast<std::size_t>(c.size)], '#') << "written past the buffer";
      buffer.fill('#');
      EXPECT_EQ(GetWindowText(GetDlgItem(dialog, kLabel), buffer.data(), c.size), c.count);
      EXPECT_EQ(buffer[static_cast<std::size_t>(c.size)], '#');
    }
    // With size 0 there is no room even for a NUL, so the single byte must stay as it is.
    char untouched = '#';
    EXPECT_EQ(GetDlgItemText(dialog, kLabel, &untouched, 0), 0);
    EXPECT_EQ(untouched, '#');
    // A missing control reads as empty text.
    char text[8] = "xxxxxxx";
    EXPECT_EQ(GetDlgItemText(dialog, 77, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
  });
}

TEST_F(ControlsTest, ComboBoxListFollowsThePlatform) {
  InDialog([](HWND dialog) {
    // The pointer defaults to null for the messages that carry no text.
    auto send = [dialog](UINT message, WPARAM wParam, const void* pointer = nullptr) {
      return SendDlgItemMessage(dialog, kComboId, message, wParam, pointer);
    };
    EXPECT_EQ(send(CB_GETCURSEL, 0), CB_ERR) << "no selection at first";
    EXPECT_EQ(send(CB_ADDSTRING, 0, "beta"), 0);
    EXPECT_EQ(send(CB_ADDSTRING, 0, "alpha"), 1) << "an unsorted list appends";
    EXPECT_EQ(send(CB_ADDSTRING, 0, "gamma"), 2);
    EXPECT_EQ(send(CB_GETCOUNT, 0), 3);
    EXPECT_EQ(send(CB_SETCURSEL, 2), 2);
    EXPECT_EQ(send(CB_GETCURSEL, 0), 2);
    char text[16] = {};
    EXPECT_EQ(send(CB_GETLBTEXT, 1, text), 5);
    EXPECT_STREQ(text, "alpha");
    EXPECT_EQ(send(CB_GETLBTEXT, 3, text), CB_ERR);
    EXPECT_EQ(send(CB_GETLBTEXTLEN, 0), 4);
    // Deleting before the selection keeps the same item selected.
    EXPECT_EQ(send(CB_DELETESTRING, 0), 2);
    EXPECT_EQ(send(CB_GETCURSEL, 0), 1);
    EXPECT_EQ(send(CB_DELETESTRING, 5), CB_ERR);
    // The call reports an error and still has an effect: the selection made before is gone, as the
    // next line shows.
    EXPECT_EQ(send(CB_SETCURSEL, 7), CB_ERR) << "a bad index clears the selection";
    EXPECT_EQ(send(CB_GETCURSEL, 0), CB_ERR);
    EXPECT_EQ(send(CB_SETCURSEL, 0), 0);
    EXPECT_EQ(send(CB_RESETCONTENT, 0), 0);
    EXPECT_EQ(send(CB_GETCOUNT, 0), 0);
    EXPECT_EQ(send(CB_GETCURSEL, 0), CB_ERR);
  });
}

TEST_F(ControlsTest, TextMessagesThroughFarAddressesAreBoundsChecked) {
  InDialog([](HWND dialog) {
    char segment[8] = {'a', 'b', 'c', 0, 'x', 'y', 'z', 'w'};  // "abc", then text without its NUL
    const WORD selector = RegisterSegment(segment, sizeof segment);
    ASSERT_NE(selector, 0);
    // The string starts at offset 0 and its NUL is at offset 3, well inside the eight bytes.
    EXPECT_EQ(SendDlgItemMessage(dialog, kComboId, CB_ADDSTRING, 0, MAKELP(selector, 0)), 0);
    // From offset 4 the text is "xyzw" up to the end of the segment with no NUL. This must run
    // before the copy to offset 4 below, which overwrites those bytes with a terminated string.
    EXPECT_EQ(SendDlgItemMessage(dialog, kComboId, CB_ADDSTRING, 0, MAKELP(selector, 4)), CB_ERR)
        << "a text that runs off its segment is refused";
    EXPECT_EQ(SendDlgItemMessage(dialog, kComboId, CB_GETLBTEXT, 0, MAKELP(selector, 6)), CB_ERR)
        << "four bytes do not fit in the last two of the segment";
    // "abc" and its NUL need four bytes, and offset 4 leaves exactly four. The result counts the
    // three characters only.
    EXPECT_EQ(SendDlgItemMessage(dialog, kComboId, CB_GETLBTEXT, 0, MAKELP(selector, 4)), 3);
    EXPECT_STREQ(segment + 4, "abc");
    // The segment is a local array, so its selector must not outlive this body.
    UnregisterSegment(selector);
  });
}

TEST_F(ControlsTest, ScrollBarsKeepRangeAndClampedPosition) {
  InDialog([](HWND dialog) {
    const HWND bar = GetDlgItem(dialog, kHorizontalBar);
    // Both start at a value other than 0, so the zeros expected below prove that the call wrote
    // them.
    INT16 low = 1, high = 1;
    GetScrollRange(bar, SB_CTL, &low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 0);
    EXPECT_TRUE(SetScrollRange(bar, SB_CTL, -127, 127, FALSE));
    // The result is the position before the call, which is why it is 0 here and 127 two lines on.
    // The new position 500 is clamped to 127.
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 500, TRUE), 0);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 127);
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, -500, TRUE), 127);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), -127);
    // A narrower range pulls the position in.
    SetScrollRange(bar, SB_CTL, 2, 1620, TRUE);
    // The position was -127, below the new minimum, so it moves up to 2 without a call to
    // SetScrollPos.
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 2);
    GetScrollRange(bar, SB_CTL, &low, &high);
    EXPECT_EQ(low, 2);
    EXPECT_EQ(high, 1620);
    // SB_CTL means nothing for a window that is not a scroll bar.
    EXPECT_FALSE(SetScrollRange(GetDlgItem(dialog, kGoButton), SB_CTL, 0, 10, FALSE));
    EXPECT_EQ(GetScrollPos(GetDlgItem(dialog, kGoButton), SB_CTL), 0);
  });
}

TEST_F(ControlsTest, TheSnapshotRecordsWhetherTheRangeWasRedrawn) {
  InDialog([](HWND dialog) {
    const HWND bar = GetDlgItem(dialog, kHorizontalBar);
    // Takes a new snapshot on each call and picks out the bar by its handle. If the bar is not
    // listed, the result is a JSON null, which fails the comparisons below.
    auto barJson = [bar] {
      const nlohmann::json snapshot = nlohmann::json::parse(SnapshotJson());
      for (const auto& w : snapshot["windows"]) {
        if (w["handle"] == bar) return w["scroll"];
      }
      return nlohmann::json();
    };
    // The last argument is the redraw flag. Range and position get different flags here, so the
    // snapshot must keep the two apart.
    SetScrollRange(bar, SB_CTL, 38, 300, FALSE);
    SetScrollPos(bar, SB_CTL, 100, TRUE);
    EXPECT_EQ(barJson(), nlohmann::json({{"minimum", 38},
                                         {"maximum", 300},
                                         {"position", 100},
                                         {"rangeRedrawn", false},
                                         {"positionRedrawn", true}}));
    // The range is the same as before and only the flag differs, so the record must follow the
    // latest call even when no number changes.
    SetScrollRange(bar, SB_CTL, 38, 300, TRUE);
    EXPECT_EQ(barJson()["rangeRedrawn"], true);
  });
}

TEST_F(ControlsTest, CheckMarksAndEnabling) {
  InDialog([](HWND dialog) {
    CheckDlgButton(dialog, kPlainCheck, 1);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kPlainCheck), 1u);
    CheckDlgButton(dialog, kPlainCheck, 0);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kPlainCheck), 0u);
    CheckDlgButton(dialog, kLabel, 1);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kLabel), 0u) << "only buttons carry a check mark";
    const HWND go = GetDlgItem(dialog, kGoButton);
    // EnableWindow returns whether the window was disabled before the call, not whether the call
    // worked, so FALSE is the right answer for an enabled button.
    EXPECT_FALSE(EnableWindow(go, FALSE)) << "was enabled";
    EXPECT_FALSE(IsWindowEnabled(go));
    EXPECT_TRUE(EnableWindow(go, TRUE)) << "was disabled";
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kDisabledButton)));
  });
}

TEST_F(ControlsTest, DisablingTheFocusedEditTakesTheFocusAwayWithItsNotification) {
  InDialog([this](HWND dialog) {
    const HWND edit = GetDlgItem(dialog, kFirstEdit);
    ASSERT_EQ(GetFocus(), edit);
    // Drops what opening the dialog has sent, so that the count below covers only the effect of
    // EnableWindow.
    messages.clear();
    EnableWindow(edit, FALSE);
    // The focus goes to no window at all and is not passed on to the next control.
    EXPECT_EQ(GetFocus(), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(Render(messages[0]), "COMMAND 10 #10 KILLFOCUS");
  });
}

TEST_F(ControlsTest, ScreenSizeAndMovingWindows) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
  EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), 640);
  // Set before the dialog opens; both the full-screen and the plain screen metrics must follow it.
  SetScreenSize(320, 200);
  EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), 320);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 200);
  InDialog([](HWND dialog) {
    // Takes a width and a height, while GetWindowRect gives edges: top 40 plus height 100 makes
    // the bottom 140.
    MoveWindow(dialog, 0, 40, 320, 100, FALSE);
    RECT rect{};
    GetWindowRect(dialog, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 40);
    EXPECT_EQ(rect.right, 320);
    EXPECT_EQ(rect.bottom, 140);
    // Children move with their dialog.
    GetWindowRect(GetDlgItem(dialog, kFirstEdit), &rect);
    EXPECT_EQ(rect.left, 6);
    EXPECT_EQ(rect.top, 40 + 7);  // 4 dialog units: 6.5 pixels, rounded
  });
}

TEST_F(ControlsTest, AWindowOfTheCallersOwnClassGetsItsMessagesAndData) {
  struct Page {
    int value = 0;
  };
  // Declared outside the dialog body because the window procedure still adds to it when the dialog
  // is torn down, after the body has returned.
  std::vector<UINT> received;
  ASSERT_TRUE(RegisterWindowClass("PageWindow", [&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
    received.push_back(message);
    // A value unlikely to come from a default, so SendMessage returning it shows that this
    // procedure answered.
    return 42;
  }));
  EXPECT_FALSE(RegisterWindowClass("button", [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }))
      << "the platform's classes are its own";
  InDialog([&](HWND dialog) {
    const HWND frame = GetDlgItem(dialog, kLabel);
    // The class was registered as PageWindow, so class names match regardless of case. The parent
    // is a control of the dialog, which makes the page a grandchild that must be destroyed along
    // with it.
    const HWND page = CreateWindow("pagewindow", "", WS_CHILD | WS_VISIBLE, 1, 2, 30, 40, frame, 7, 0);
    ASSERT_NE(page, 0);
    EXPECT_EQ(GetParent(page), frame);
    EXPECT_EQ(GetDlgCtrlID(page), 7);
    auto data = std::make_shared<Page>();
    data->value = 5;
    SetWindowData(page, data);
    EXPECT_EQ(GetWindowDataAs<Page>(page)->value, 5);
    EXPECT_EQ(SendMessage(page, WM_USER + 1, 0, LPARAM{0}), 42);
    EXPECT_EQ(CreateWindow("NoSuchClass", "", WS_CHILD, 0, 0, 1, 1, frame, 8, 0), 0);
    // 0x7FFF stands for no existing window, and a child without a valid parent is refused.
    EXPECT_EQ(CreateWindow("PageWindow", "", WS_CHILD, 0, 0, 1, 1, 0x7FFF, 8, 0), 0) << "no parent";
  });
  // The page went with its dialog and had WM_DESTROY as its last message.
  EXPECT_THAT(received, ::testing::ElementsAre(WM_USER + 1, WM_DESTROY));
}

TEST_F(ControlsTest, DestroyingAWindowSendsWmDestroyToItBeforeItsChildren) {
  std::vector<std::string> order;
  RegisterWindowClass("Probe", [&](HWND window, UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_DESTROY) {
      char text[8];
      // The text can still be read here, so a window remains usable while it handles WM_DESTROY.
      GetWindowText(window, text, sizeof text);
      order.push_back(text);
    }
    return 0;
  });
  const HWND top = CreateWindow("Probe", "top", WS_POPUP, 0, 0, 10, 10, 0, 0, 0);
  const HWND child = CreateWindow("Probe", "child", WS_CHILD, 0, 0, 5, 5, top, 1, 0);
  CreateWindow("Probe", "grand", WS_CHILD, 0, 0, 5, 5, child, 1, 0);
  EXPECT_TRUE(DestroyWindow(top));
  // Each window has a different text, so the list gives the order: a parent first, then its
  // descendants from the top down.
  EXPECT_THAT(order, ::testing::ElementsAre("top", "child", "grand"));
  EXPECT_FALSE(IsWindow(child));
  // The first call has already removed the window, so a second one fails and sends nothing.
  EXPECT_FALSE(DestroyWindow(top));
}

TEST_F(ControlsTest, SnapshotShowsWindowsFocusModalAndMessageBoxes) {
  nlohmann::json dialogSnapshot, boxSnapshot;
  // Fills the combo box and sets the check mark during initialisation, so the first scripted step
  // already sees both. The message box opens inside the handling of the button click.
  handler = [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> BOOL {
    if (message == WM_INITDIALOG) {
      SendDlgItemMessage(dialog, kComboId, CB_ADDSTRING, 0, "one");
      SendDlgItemMessage(dialog, kComboId, CB_SETCURSEL, 0, LPARAM{0});
      CheckDlgButton(dialog, kPlainCheck, 1);
    }
    if (message == WM_COMMAND && wParam == kGoButton)
      MessageBox(dialog, "Sure?", "Question", MB_OKCANCEL | MB_ICONQUESTION);
    return message == WM_INITDIALOG;
  };
  // The box runs its own loop within the click, so the third step runs while it is open and the
  // fourth one closes it.
  ScriptInput script{Expect([&] { dialogSnapshot = nlohmann::json::parse(SnapshotJson()); }), Click(kGoButton),
                     Expect([&] { boxSnapshot = nlohmann::json::parse(SnapshotJson()); }), Answer(IDOK)};
  Run(script);
  ASSERT_TRUE(script.Done());

  const HWND dialog = dialogSnapshot["modal"];
  // Ids are unique only within one parent, so the windows are filtered by parent before they are
  // keyed by id.
  std::map<int, nlohmann::json> byId;
  for (const auto& w : dialogSnapshot["windows"]) {
    if (w["parent"] == dialog) byId[w["id"]] = w;
  }
  EXPECT_EQ(byId.size(), 13u);
  EXPECT_EQ(byId[kFirstEdit]["text"], "first");
  EXPECT_EQ(byId[kFirstEdit]["kind"], "edit");
  EXPECT_EQ(dialogSnapshot["focus"], byId[kFirstEdit]["handle"]);
  EXPECT_EQ(byId[kComboId]["items"], nlohmann::json({"one"}));
  EXPECT_EQ(byId[kComboId]["selection"], 0);
  EXPECT_EQ(byId[kPlainCheck]["checked"], 1);
  EXPECT_EQ(byId[kPlainCheck]["kind"], "checkBox");
  EXPECT_EQ(byId[kDefaultButton]["kind"], "defaultPushButton");
  EXPECT_EQ(byId[kDisabledButton]["enabled"], false);
  EXPECT_EQ(byId[kVerticalBar]["kind"], "verticalScrollBar");
  EXPECT_TRUE(dialogSnapshot["messageBoxes"].empty());

  ASSERT_EQ(boxSnapshot["messageBoxes"].size(), 1u);
  const auto& box = boxSnapshot["messageBoxes"][0];
  EXPECT_EQ(box["caption"], "Question");
  EXPECT_EQ(box["text"], "Sure?");
  EXPECT_EQ(box["icon"], "question");
  EXPECT_EQ(box["owner"], dialog);
  EXPECT_EQ(box["buttons"], nlohmann::json::parse(R"([{"id":1,"text":"OK"},{"id":2,"text":"Cancel"}])"));
  EXPECT_EQ(boxSnapshot["modal"], box["handle"]);
  // The outermost modal window comes first and the active one last, so the last entry equals the
  // "modal" handle.
  EXPECT_EQ(boxSnapshot["modalStack"], nlohmann::json({dialog, box["handle"]}));
}

// The web page takes snapshots from its own thread while the loop waits for the next action.
class QueueInput : public InputSource {
 public:
  // Announces under the lock that the loop is waiting, then sleeps until an action is queued. The
  // wait gives up the mutex, which is what lets Post get in. An empty optional passes through like
  // any other entry and means the end of input.
  std::optional<UserAction> Next() override {
    std::unique_lock lock(mutex_);
    waiting_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !queue_.empty(); });
    waiting_ = false;
    auto action = queue_.front();
    queue_.erase(queue_.begin());
    return action;
  }
  void Post(std::optional<UserAction> action) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(action));
    // One condition variable serves both kinds of waiter, so all are woken and each checks its own
    // condition.
    changed_.notify_all();
  }
  void AwaitWaiting() {
    std::unique_lock lock(mutex_);
    // Both parts are needed: after a Post, waiting_ stays true until Next wakes up, and only the
    // filled queue shows that the loop still has work.
    changed_.wait(lock, [this] { return waiting_ && queue_.empty(); });
  }

 private:
  // Guards queue_ and waiting_, which the loop thread and the test thread both use.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::optional<UserAction>> queue_;
  bool waiting_ = false;
};

TEST_F(ControlsTest, AnotherThreadCanTakeASnapshotWhileTheLoopWaits) {
  QueueInput input;
  std::atomic<INT16> result{0};
  std::thread loop([&] {
    // Installed on the loop thread and removed when DialogBox returns, while input is still alive
    // in the test body.
    ScopedInputSource source(&input);
    result = DialogBox(instance, kFullDialog, 0, &UserTest::Procedure);
  });
  // Without this the snapshot could be taken before the dialog exists, and "modal" might still be
  // 0.
  input.AwaitWaiting();
  std::string snapshot;
  {
    // The loop must have released the lock while it waits; try_lock would fail otherwise.
    std::unique_lock lock(PlatformLock(), std::try_to_lock);
    EXPECT_TRUE(lock.owns_lock());
  }
  // The lock tried above has been released at the end of its block, so the snapshot starts with
  // the platform lock free.
  snapshot = SnapshotJson();
  EXPECT_NE(nlohmann::json::parse(snapshot)["modal"], 0);
  // The end of input closes the dialog with -1. Without it the loop would wait forever and the
  // join would hang.
  input.Post(std::nullopt);
  loop.join();
  EXPECT_EQ(result.load(), -1);
}

}  // namespace
}  // namespace usertest
