// The page server over real HTTP on the loopback interface, with a fake in place of the windows.
#include "app/ui/server/ui_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "driver/abi.h"
#include "tests/app/ui/fake_ui_port.h"
#include "tests/app/ui/memory_probe.h"
#include "tests/app/ui/slow_clients.h"

namespace app::ui {
namespace {

using json = nlohmann::json;

class WebServerTest : public ::testing::Test {
 protected:
  // Port 0 lets the system choose a free port, so that tests can run side by side. The order of
  // the members matters: the server is given `port_`, and the client's initializer asks the server
  // for its port, which is therefore known before Start().
  WebServerTest() : port_(json{{"windows", json::object()}}), server_(port_, 0) {
    server_.Start();
    client_.set_connection_timeout(std::chrono::seconds(5));
    client_.set_read_timeout(std::chrono::seconds(5));
  }
  ~WebServerTest() override {
    // Closing the feed ends the open event streams, so no stream is still waiting for a next state
    // when the server is stopped.
    port_.CloseFeed();
    server_.Stop();
  }

  // The token travels in a header here and in the URL with Query(). The page needs the second way,
  // since a browser adds no header of the page's choosing when it loads a script, style sheet or
  // font.
  httplib::Headers Authorized() const { return {{"X-Dozscan-Token", server_.guard().token()}}; }
  std::string Query() const { return "?token=" + server_.guard().token(); }

  httplib::Result Post(const std::string& path, const std::string& body) {
    return client_.Post(path.c_str(), Authorized(), body, "application/json");
  }

  FakeUiPort port_;
  UiServer server_;
  httplib::Client client_{"127.0.0.1", server_.port()};
};

TEST_F(WebServerTest, RefusesEveryPathWithoutTheTokenOrFromAnotherAddress) {
  // No file "x" was ever written, yet without the token the answer is 403 and not 404: the token
  // is judged before the path is looked up, so a refusal does not tell what exists.
  const char* paths[] = {"/", "/assets/app.js", "/api/snapshot", "/api/events", "/api/preview.png", "/api/files/x"};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    auto bare = client_.Get(path);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->status, 403);
    // The token is valid here, so only the foreign Host header can be the reason for the refusal.
    auto wrongHost = client_.Get((std::string(path) + Query()).c_str(), {{"Host", "evil.example"}});
    ASSERT_TRUE(wrongHost);
    EXPECT_EQ(wrongHost->status, 403);
  }
  // Token, host and body are all in order; the foreign Origin alone has to be enough to refuse the
  // action.
  auto crossSite =
      client_.Post("/api/action", {{"X-Dozscan-Token", server_.guard().token()}, {"Origin", "http://evil.example"}},
                   R"({"action":"escape"})", "application/json");
  ASSERT_TRUE(crossSite);
  EXPECT_EQ(crossSite->status, 403);
  EXPECT_TRUE(port_.Requests().empty()) << "a refused request reached the windows";
}

TEST_F(WebServerTest, ServesThePageWithTheTokenInItsSubresourceUrls) {
  auto page = client_.Get(("/" + Query()).c_str());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  // No placeholder of the page's template may be left over, or the browser would ask for its
  // assets with a literal "{{token}}" and be refused.
  EXPECT_EQ(page->body.find("{{token}}"), std::string::npos);
  EXPECT_NE(page->body.find("/assets/app.js?token=" + server_.guard().token()), std::string::npos);
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'self'"), std::string::npos);

  auto style = client_.Get(("/assets/fonts.css" + Query()).c_str());
  ASSERT_TRUE(style);
  EXPECT_EQ(style->status, 200);
  // The font's address stands inside the style sheet, so the token has to be written into the
  // sheet's text as well as into the page.
  EXPECT_NE(style->body.find("LiberationSans-Regular.woff2?token=" + server_.guard().token()), std::string::npos);

  auto font = client_.Get(("/assets/LiberationSans-Regular.woff2" + Query()).c_str());
  ASSERT_TRUE(font);
  EXPECT_EQ(font->status, 200);
  EXPECT_EQ(font->get_header_value("Content-Type"), "font/woff2");

  // With a valid token an unknown asset is plainly not found, unlike the 403 that every path gives
  // without one.
  auto missing = client_.Get(("/assets/nothing.js" + Query()).c_str());
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

TEST_F(WebServerTest, HandsWellFormedActionsOnAndRefusesTheRest) {
  // 202 says only that the request was accepted and handed on; what comes of it is not part of the
  // answer.
  auto taken =
      Post("/api/action", R"({"action":"pick","id":)" + std::to_string(driver::kScanModeCombo) + R"(,"index":5})");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->status, 202);

  // A pick without its index. The reason has to name the missing field, and the request must stop
  // at the server.
  auto malformed = Post("/api/action", R"({"action":"pick","id":)" + std::to_string(driver::kScanModeCombo) + "}");
  ASSERT_TRUE(malformed);
  EXPECT_EQ(malformed->status, 400);
  EXPECT_NE(json::parse(malformed->body).value("error", "").find("index"), std::string::npos);

  EXPECT_FALSE(json::parse(malformed->body).contains("code")) << "the page words it by its text";

  // The page goes by the code, so whatever the reason says, the code travels unchanged.
  const std::string reworded = "that box stays as it is for now";
  // The fake port refuses the next request it gets. The server has to pass on status, text and
  // code as they are, with the code in its written form "control-disabled".
  port_.RefuseNextWith({409, reworded, RefusalCode::ControlDisabled});
  auto refused =
      Post("/api/action", R"({"action":"click","id":)" + std::to_string(driver::kAutoBackgroundCheckBox) + "}");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 409);
  EXPECT_EQ(json::parse(refused->body), (json{{"error", reworded}, {"code", "control-disabled"}}));

  // The fake records a request even when it refuses it, so the pick and the refused click make
  // two; the malformed pick would be a third.
  const auto requests = port_.Requests();
  ASSERT_EQ(requests.size(), 2u) << "the malformed action must not reach the windows";
  EXPECT_EQ(requests[0],
            (json{{"request", "action"}, {"action", "pick"}, {"id", driver::kScanModeCombo}, {"index", 5}}));
}

TEST_F(WebServerTest, ChecksDialogAndSelectionRequests) {
  struct Case {
    const char* path;
    const char* body;
    int status;
  };
  // The bad selections fail for different reasons: the right edge lies left of the left one, an
  // edge is missing, or an edge is too large although the order is right. The dialog has to be a
  // known one and has to be named.
  const Case cases[] = {
      {"/api/open", R"({"dialog":"settings"})", 202},
      {"/api/open", R"({"dialog":"hardware"})", 202},
      {"/api/open", R"({"dialog":"about"})", 400},
      {"/api/open", R"({})", 400},
      {"/api/selection", R"({"left":10,"top":20,"right":300,"bottom":400})", 202},
      {"/api/selection", R"({"left":300,"top":20,"right":10,"bottom":400})", 400},
      {"/api/selection", R"({"left":10,"top":20,"right":300})", 400},
      {"/api/selection", R"({"left":10,"top":20,"right":70000,"bottom":400})", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.body);
    auto res = Post(c.path, c.body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
  }
  // Just the three cases answered with 202 reached the port: two dialogs and one selection.
  EXPECT_EQ(port_.Requests().size(), 3u);
}

TEST_F(WebServerTest, OffersOnlyFilesTheHostWrote) {
  const auto dir = std::filesystem::temp_directory_path() / ("ui_server_test_" + server_.guard().token());
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "scan-0001.png") << "PNGDATA"; }
  { std::ofstream(dir / "secret.txt") << "not a scan"; }
  // Each writer above has a block of its own, so its file is flushed and closed by now. Only the
  // scan is announced to the port; secret.txt lies in the same folder but was never reported as
  // written.
  port_.AddWrittenFile(dir / "scan-0001.png");

  auto scan = client_.Get("/api/files/scan-0001.png", Authorized());
  ASSERT_TRUE(scan);
  EXPECT_EQ(scan->status, 200);
  EXPECT_EQ(scan->body, "PNGDATA");
  EXPECT_EQ(scan->get_header_value("Content-Type"), "image/png");
  // The first name exists but was not announced. The other two carry slashes encoded as %2F, which
  // must not lead out of the list of written files once they are decoded. All get the same 404, so
  // the answer does not tell an existing file from a missing one.
  for (const char* path : {"/api/files/secret.txt", "/api/files/..%2Fsecret.txt", "/api/files/%2Fetc%2Fpasswd"}) {
    SCOPED_TRACE(path);
    auto res = client_.Get(path, Authorized());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
  }
  std::filesystem::remove_all(dir);
}

// Someone who may rename entries in the scans folder swaps the scan with a link to a secret and with
// a hard link of it, over and over, while a browser downloads: only the scan's bytes may ever leave.
TEST_F(WebServerTest, ServesNothingButTheScanWhileItsNameIsSwappedWithLinks) {
  const auto dir = std::filesystem::temp_directory_path() / ("ui_server_swap_" + server_.guard().token());
  std::filesystem::create_directories(dir);
  const auto scan = dir / "scan-0001.png";
  { std::ofstream(scan) << "PNGDATA"; }
  { std::ofstream(dir / "secret.key") << "PRIVATE KEY"; }
  port_.AddWrittenFile(scan);
  // Two different disguises: a symbolic link can be recognised by its type, while a hard link is a
  // regular file like any other and has to be told apart from the scan in some other way.
  std::filesystem::create_symlink(dir / "secret.key", dir / "soft");
  std::filesystem::create_hard_link(dir / "secret.key", dir / "hard");

  std::atomic<bool> done{false};
  std::thread swapper([&] {
    // Even rounds use the hard link, odd ones the symbolic link. RENAME_EXCHANGE swaps both names
    // in one step, so the scan's name exists at every moment and only what it leads to changes.
    for (int round = 0; !done; ++round) {
      const auto other = dir / (round % 2 ? "soft" : "hard");
      // Twice, so the scan is back under its name after every round.
      for (int i = 0; i < 2; ++i) renameat2(AT_FDCWD, scan.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
    }
  });
  int served = 0, refused = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // Which file a request meets is a matter of timing, so either answer is allowed: 200 with
  // exactly the scan's bytes, or 404 with nothing of the secret in its body.
  while (std::chrono::steady_clock::now() < end) {
    auto res = client_.Get("/api/files/scan-0001.png", Authorized());
    ASSERT_TRUE(res);
    if (res->status == 200) {
      ++served;
      ASSERT_EQ(res->body, "PNGDATA");
    } else {
      ++refused;
      ASSERT_EQ(res->status, 404);
      ASSERT_EQ(res->body.find("PRIVATE"), std::string::npos);
    }
  }
  // The swapper runs until it sees this flag, so it must be set before the join, and the join must
  // come before the folder is removed.
  done = true;
  swapper.join();
  // A server that refused every request would pass the checks in the loop, so at least one
  // download has to succeed.
  EXPECT_GT(served, 0) << "the scan itself was never served (" << refused << " refused)";
  std::filesystem::remove_all(dir);
}

TEST_F(WebServerTest, ServesARangeOfAScan) {
  const auto dir = std::filesystem::temp_directory_path() / ("ui_server_range_" + server_.guard().token());
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "scan-0001.png") << "0123456789"; }
  port_.AddWrittenFile(dir / "scan-0001.png");
  auto headers = Authorized();
  // Both ends of a range are included: 2-5 means four bytes, "2345", out of the ten.
  headers.emplace("Range", "bytes=2-5");
  auto res = client_.Get("/api/files/scan-0001.png", headers);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 206);
  EXPECT_EQ(res->body, "2345");
  std::filesystem::remove_all(dir);
}

// A download is streamed from the file in pieces: twelve at once of a large scan take hardly more
// memory than one. The file is sparse, so the test needs no disk.
TEST_F(WebServerTest, ParallelDownloadsOfALargeScanCostNoMoreMemoryThanOne) {
  const auto dir = std::filesystem::temp_directory_path() / ("ui_server_large_" + server_.guard().token());
  std::filesystem::create_directories(dir);
  const auto scan = dir / "scan-0001.tif";
  constexpr std::size_t kSize = 170u << 20;
  { std::ofstream(scan) << "II*"; }
  // Growing the file past its first three bytes leaves a hole that reads as zeros, so 170 MiB are
  // served without being stored.
  std::filesystem::resize_file(scan, kSize);
  port_.AddWrittenFile(scan);
  // Client and server share this process, so the client's memory would be measured too. The
  // receiver therefore only counts the bytes and drops them.
  const auto download = [&] {
    httplib::Client client("127.0.0.1", server_.port());
    client.set_read_timeout(std::chrono::seconds(30));
    std::size_t got = 0;
    auto res = client.Get("/api/files/scan-0001.tif", Authorized(), [&](const char*, std::size_t n) {
      got += n;
      return true;
    });
    // A failed download yields 0, which can never be mistaken for the full size.
    return res && res->status == 200 ? got : 0;
  };
#if defined(__SANITIZE_THREAD__)
  // The thread sanitizer's shadow of each client thread's memory is what this would weigh.
  GTEST_SKIP() << "memory is not measured under the thread sanitizer";
#endif
  ResetPeakRss();
  const std::size_t idle = CurrentRss();
  ASSERT_EQ(download(), kSize);
  const std::size_t one = PeakRss() - idle;
  // The peak is a high-water mark; without this reset the second measurement would still contain
  // the peak of the single download.
  ResetPeakRss();
  std::vector<std::thread> clients;
  std::atomic<int> whole{0};
  for (int i = 0; i < 12; ++i) clients.emplace_back([&] { whole += download() == kSize; });
  for (auto& client : clients) client.join();
  EXPECT_EQ(whole, 12);
  // The sizes are unsigned: should the new peak lie below the earlier idle size, a plain
  // subtraction would wrap to a huge number. Taking the smaller of the two gives 0 instead.
  const std::size_t twelve = PeakRss() - std::min(idle, PeakRss());
  std::cout << "peak above idle: one download " << one / 1024 << " KiB, twelve " << twelve / 1024 << " KiB\n";
  // The allowance of 20 MiB is far below one more copy of the 170 MiB file, so even a single
  // download held whole in memory beyond the first would show; twelve would take about 2 GiB.
  EXPECT_LT(twelve, one + (20u << 20));
  std::filesystem::remove_all(dir);
}

TEST_F(WebServerTest, StreamsEachNewStateAsAnEvent) {
  std::mutex mutex;
  std::string received;
  std::atomic<bool> gotFirst{false};
  // Get does not return while the stream is open, so it runs on a thread of its own and the test
  // publishes the next state meanwhile.
  std::thread reader([&] {
    httplib::Client stream("127.0.0.1", server_.port());
    stream.set_read_timeout(std::chrono::seconds(5));
    stream.Get("/api/events", Authorized(), [&](const char* data, size_t length) {
      std::lock_guard lock(mutex);
      // An event may arrive cut into pieces, so the search goes over all the text so far and not
      // over the latest piece.
      received.append(data, length);
      if (received.find("event: state") != std::string::npos) gotFirst = true;
      return received.find("\"second\"") == std::string::npos;  // stop after the second state
    });
  });
  // The state at connection comes at once; the next one only when it is published.
  for (int i = 0; i < 500 && !gotFirst; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The loop above waits at most 500 times 10 ms, five seconds.
  ASSERT_TRUE(gotFirst) << "no first event";
  // Published only after the first event was seen; otherwise the reader might connect late and get
  // this state as its first, and there would be no second event to find.
  port_.SetState(json{{"windows", json::object()}, {"mark", "second"}});
  reader.join();
  const auto first = received.find("event: state\ndata: {");
  // The search starts one character after the first event and so finds the next one. What lies
  // between the two is the first event, which must not hold the mark yet. The reader has been
  // joined, so the text can be read without the lock.
  const auto second = received.find("event: state\ndata: {", first + 1);
  ASSERT_NE(second, std::string::npos) << received;
  EXPECT_EQ(received.substr(first, second - first).find("second"), std::string::npos) << received;
  EXPECT_NE(received.find("\"second\"", second), std::string::npos) << received;
}

TEST_F(WebServerTest, ABrowserWithoutTheTokenGetsAPageThatSaysWhatToDo) {
  // The Accept header makes the difference: a client that asks for HTML gets a page for a person,
  // with a policy that allows nothing but its own inline style.
  auto page = client_.Get("/", {{"Accept", "text/html"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 403);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page->body.find("Open the whole address"), std::string::npos);
  EXPECT_EQ(page->get_header_value("Content-Security-Policy"), "default-src 'none'; style-src 'unsafe-inline'");
  // Here the token is right and the host is wrong, so the page has to name the address that does
  // work instead of asking for the token.
  auto wrongHost = client_.Get(("/" + Query()).c_str(), {{"Host", "evil.example"}, {"Accept", "text/html"}});
  ASSERT_TRUE(wrongHost);
  EXPECT_NE(wrongHost->body.find("served only as <b>http://" + server_.guard().authority()), std::string::npos);
  // Scripts keep getting a reason they can read.
  auto api = client_.Get("/api/snapshot");
  // This request did not ask for HTML, so the refusal comes as JSON.
  ASSERT_TRUE(api);
  EXPECT_EQ(json::parse(api->body).value("error", ""), "a valid token is required");
}

TEST_F(WebServerTest, HandsTheScanNamingOn) {
  auto taken = Post("/api/output", R"({"format":"tiff","pattern":"page-{n}"})");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->status, 202);
  // The pattern is missing. The request is refused as a whole, with no default filled in, and the
  // single recorded request below shows that it went no further.
  auto malformed = Post("/api/output", R"({"format":"tiff"})");
  ASSERT_TRUE(malformed);
  EXPECT_EQ(malformed->status, 400);
  ASSERT_EQ(port_.Requests().size(), 1u);
  EXPECT_EQ(port_.Requests()[0], (json{{"request", "output"}, {"format", "tiff"}, {"pattern", "page-{n}"}}));
}

TEST_F(WebServerTest, HandsTheAutomaticStepsOnOnlyWhenEveryChoiceIsGiven) {
  // In turn: three of the four choices missing, a number where a boolean belongs, and an array in
  // place of the object. A 1 is not taken for true.
  for (const char* malformed :
       {R"({"deskew":true})", R"({"deskew":1,"autoRotate":false,"crop":false,"skipBlank":false})",
        "[true,true,true,true]"}) {
    auto refused = Post("/api/processing", malformed);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400) << malformed;
  }
  auto taken = Post("/api/processing", R"({"deskew":true,"autoRotate":false,"crop":true,"skipBlank":false})");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->status, 202);
  ASSERT_EQ(port_.Requests().size(), 1u);
  EXPECT_EQ(
      port_.Requests()[0],
      (json{{"request", "processing"}, {"deskew", true}, {"autoRotate", false}, {"crop", true}, {"skipBlank", false}}));
}

TEST_F(WebServerTest, SaysFarewellOnTheStreamWhenTheWindowsClose) {
  std::mutex mutex;
  std::string received;
  std::atomic<bool> open{false};
  // The receiver never asks to stop, so Get returns when the server ends the stream, or at the
  // latest when the read timeout of five seconds passes; the join below cannot hang for good.
  std::thread reader([&] {
    httplib::Client stream("127.0.0.1", server_.port());
    stream.set_read_timeout(std::chrono::seconds(5));
    stream.Get("/api/events", Authorized(), [&](const char* data, size_t length) {
      std::lock_guard lock(mutex);
      received.append(data, length);
      if (received.find("event: state") != std::string::npos) open = true;
      return true;
    });
  });
  for (int i = 0; i < 500 && !open; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(open) << "no first event";
  // Closed only once the stream is known to be open, so the farewell has a reader.
  port_.CloseFeed();
  reader.join();
  EXPECT_NE(received.find("event: stopped\n"), std::string::npos) << received;
}

// A raw connection, so that a test can send what no well-behaved client would.
class RawConnection {
 public:
  // A failed connect does not throw; connected() tells of it. The object owns its descriptor and
  // closes it when it goes, so it must not be copied: a copy would close the same descriptor
  // again. The tests that keep several hold them by unique_ptr for that.
  explicit RawConnection(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConnection() { close(fd_); }
  bool connected() const { return connected_; }
  // The server may have closed the connection already, which several tests wait for. MSG_NOSIGNAL
  // keeps such a write from ending the process with SIGPIPE, and its failure is ignored, since
  // ReadAll reports the close.
  void Send(std::string_view bytes) { (void)send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Everything until the server closes the connection or `wait` passes; `closed` says which.
  std::string ReadAll(std::chrono::milliseconds wait, bool* closed = nullptr) {
    std::string text;
    // One end is set for the whole call and the time left is worked out anew in each round, so a
    // server that sends a little at a time cannot stretch the wait.
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd entry{fd_, POLLIN, 0};
      if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[4096];
      const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
      // 0 is an orderly close, a negative result an error such as a reset; both count as closed.
      // The text received before it is returned either way.
      if (got <= 0) {
        if (closed) *closed = true;
        return text;
      }
      text.append(buffer, static_cast<std::size_t>(got));
    }
    // Time ran out with the connection still open. For a kept-alive connection or a stream this is
    // the normal way out, so such a call takes the full `wait`.
    if (closed) *closed = false;
    return text;
  }

 private:
  int fd_;
  bool connected_ = false;
};

// No route takes an encoded or chunked body, and a body's size is judged on its head: each is refused
// before a byte of it is read, so none can grow in the server's memory.
TEST_F(WebServerTest, RefusesBodiesThatCouldGrowBeforeReadingThem) {
  // `headers` goes into the request as it stands, each line with its own line end; `status` is how
  // the answer has to begin. The two encoded bodies state a length of only 10, so their size
  // cannot be what refuses them.
  struct Case {
    const char* name;
    std::string headers;
    const char* status;
  };
  const Case cases[] = {
      {"gzip", "Content-Encoding: gzip\r\nContent-Length: 10\r\n", "HTTP/1.1 415"},
      {"brotli", "Content-Encoding: br\r\nContent-Length: 10\r\n", "HTTP/1.1 415"},
      {"chunked", "Transfer-Encoding: chunked\r\n", "HTTP/1.1 411"},
      {"too long", "Content-Length: 1000000000\r\n", "HTTP/1.1 413"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection raw(server_.port());
    // Only the head is sent and no body ever follows. An answer within two seconds therefore shows
    // that the server decided on the head alone.
    raw.Send("POST /api/action" + Query() + " HTTP/1.1\r\nHost: " + server_.guard().authority() + "\r\n" + c.headers +
             "Content-Type: application/json\r\n\r\n");
    bool closed = false;
    const std::string answer = raw.ReadAll(std::chrono::milliseconds(2000), &closed);
    EXPECT_EQ(answer.rfind(c.status, 0), 0u) << answer;
    // The connection has to end with the refusal: bytes of an unread body arriving later would
    // otherwise be taken for the start of the next request.
    EXPECT_TRUE(closed);
  }
  EXPECT_TRUE(port_.Requests().empty());
}

TEST_F(WebServerTest, AGzipBodyCostsTheServerNoMemory) {
  // 64 MB of "[" in a body well within the size allowed: once inflated, a deeply nested JSON array.
  const std::string bomb = GzipOf(64u << 20, '[');
  // Packed, the body is below 64 KiB, so that its encoding and not its length is what gets it
  // refused.
  ASSERT_LT(bomb.size(), 64u * 1024);
  // Reset after the body has been built, so that the memory used for packing it does not count.
  ResetPeakRss();
  const std::size_t idle = CurrentRss();
  for (int i = 0; i < 4; ++i) {
    auto headers = Authorized();
    headers.emplace("Content-Encoding", "gzip");
    auto res = client_.Post("/api/action", headers, bomb, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 415);
  }
  // Inflating the body even once would add 64 MiB, well over the 20 MiB allowed here.
  EXPECT_LT(PeakRss(), idle + (20u << 20)) << "idle " << idle << " bytes";
}

// A local user without the token holds a hundred connections open, from one address and from three:
// the page's own requests are served all the same, each at once.
TEST_F(WebServerTest, ServesThePageAtOnceBesideAHundredSlowConnections) {
  const std::vector<std::vector<std::string>> sources = {{"127.0.0.1"}, {"127.0.0.1", "127.0.0.2", "127.0.0.3"}};
  for (const auto& from : sources) {
    SCOPED_TRACE(from.size());
    // All hundred are opened before the constructor returns, and those the server closes are
    // opened again until this object goes at the end of the round. The pressure thus lasts through
    // all the requests below.
    SlowClients slow(100, "127.0.0.1", server_.port(), from);
    std::string browser;
    for (const char* path : {"/", "/assets/app.js", "/assets/style.css", "/api/snapshot", "/", "/api/snapshot"}) {
      SCOPED_TRACE(path);
      // A new client for each path, so every request needs a new connection accepted beside the
      // slow ones and cannot reuse one that is already in.
      httplib::Client fresh("127.0.0.1", server_.port());
      fresh.set_read_timeout(std::chrono::seconds(5));
      auto headers = Authorized();
      // The first request comes without a cookie, as from a new browser; the later ones send back
      // the one it was given and so count as the same browser.
      if (!browser.empty()) headers.emplace("Cookie", browser);
      const auto began = std::chrono::steady_clock::now();
      auto res = fresh.Get((std::string(path) + Query()).c_str(), headers);
      const auto took = std::chrono::steady_clock::now() - began;
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 200);
      EXPECT_LT(took, std::chrono::seconds(1));
      // "dozscan-browser=" is 16 characters and the id after it 32, so the first 48 are the name
      // and value a browser would send back, without the attributes that follow.
      if (res->has_header("Set-Cookie")) browser = res->get_header_value("Set-Cookie").substr(0, 48);
    }
    EXPECT_EQ(browser.rfind("dozscan-browser=", 0), 0u) << browser;
  }
}

class GuardedServerTest : public ::testing::Test {
 protected:
  // Limits low enough to be reached with a handful of connections in fractions of a second. They
  // have to fit together: one browser may hold 3 of the 5 connections, which leaves room for
  // another browser, and the idle timeout of 3 s is ten times the deadlines, so a connection held
  // between requests stays open while a test goes on.
  static ServerLimits Tight() {
    ServerLimits limits;
    limits.requestDeadline = std::chrono::milliseconds(300);
    limits.firstHeadDeadline = std::chrono::milliseconds(300);
    limits.idleTimeout = std::chrono::milliseconds(3000);
    limits.waiting = 4;
    limits.waitingPerClient = 4;
    limits.waitingPatience = std::chrono::milliseconds(300);
    limits.unidentified = 4;
    limits.connectionsPerBrowser = 3;
    limits.connections = 5;
    limits.threads = 16;
    limits.eventStreams = 1;
    return limits;
  }
  GuardedServerTest() : port_(json{{"windows", json::object()}}), server_(port_, 0, MakeAccessToken(), Tight()) {
    server_.Start();
  }
  ~GuardedServerTest() override {
    port_.CloseFeed();
    server_.Stop();
  }
  // Without "Connection: close" an HTTP/1.1 connection stays open after its answer, so a test that
  // uses this also holds a place.
  std::string Get(const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: " + server_.guard().authority() + "\r\n\r\n";
  }

  FakeUiPort port_;
  UiServer server_;
};

TEST_F(GuardedServerTest, CutsOffARequestHeadThatTricklesPastItsDeadline) {
  RawConnection slow(server_.port());
  ASSERT_TRUE(slow.connected());
  // The request line is complete, but the blank line that would end the head never comes.
  slow.Send("GET /?token=" + server_.guard().token() + " HTTP/1.1\r\n");
  bool closed = false;
  // Each byte comes well within the read timeout of a plain server; the whole head does not.
  for (int i = 0; i < 20 && !closed; ++i) {
    // Up to 20 bytes about 50 ms apart make one second, against a deadline of 300 ms for the whole
    // head. If each byte started the deadline again, the connection would never be cut off.
    // ReadAll sets the pace and notices the close.
    slow.Send("X");
    slow.ReadAll(std::chrono::milliseconds(50), &closed);
  }
  EXPECT_TRUE(closed) << "a head trickled for a second was still being read";
}

TEST_F(GuardedServerTest, ConnectionsThatSaySomethingTakeTheRoomOfSilentOnes) {
  // More silent connections than there is room for: the oldest make room for the newer.
  std::vector<std::unique_ptr<RawConnection>> silent;
  // Eight connections start a head and leave it unfinished, twice as many as the four places for
  // waiting ones.
  for (int i = 0; i < 8; ++i) {
    silent.push_back(std::make_unique<RawConnection>(server_.port()));
    silent.back()->Send("GET / HTTP/1.1\r\n");
  }
  RawConnection speaking(server_.port());
  speaking.Send(Get("/api/snapshot?token=" + server_.guard().token()));
  // It came last, behind all the silent ones, and is answered nevertheless because its head is
  // complete.
  EXPECT_EQ(speaking.ReadAll(std::chrono::milliseconds(500)).rfind("HTTP/1.1 200", 0), 0u);
  int closed = 0;
  for (auto& client : silent) {
    bool gone = false;
    // Some were closed to make room, the rest at their deadline of 300 ms; the second allowed here
    // covers both, so all eight have to be gone.
    client->ReadAll(std::chrono::milliseconds(1000), &gone);
    closed += gone;
  }
  EXPECT_EQ(closed, 8) << "silent connections outlived their head's deadline";
}

// One browser keeps its connections open between requests; beyond its share the next is refused
// readably, while another browser is served.
TEST_F(GuardedServerTest, CountsConnectionsPerBrowserNotPerAddress) {
  const auto request = [&](const std::string& browser) {
    return "GET /api/snapshot?token=" + server_.guard().token() + " HTTP/1.1\r\nHost: " + server_.guard().authority() +
           "\r\nCookie: dozscan-browser=" + browser + "\r\n\r\n";
  };
  const std::string busy(32, 'a'), other(32, 'b');
  std::vector<std::unique_ptr<RawConnection>> held;
  // Keeping the connections in `held` leaves them open. Each ReadAll returns after 300 ms with the
  // answer, about 0.9 s for all three and so within the idle timeout of 3 s.
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<RawConnection>(server_.port()));
    held.back()->Send(request(busy));
    EXPECT_EQ(held.back()->ReadAll(std::chrono::milliseconds(300)).rfind("HTTP/1.1 200", 0), 0u) << i;
  }
  // The fourth connection of this browser would be only the fourth of five overall, so its refusal
  // can come only from the browser's share of three.
  RawConnection beyond(server_.port());
  beyond.Send(request(busy));
  bool closed = false;
  const std::string refusal = beyond.ReadAll(std::chrono::milliseconds(1000), &closed);
  EXPECT_EQ(refusal.rfind("HTTP/1.1 503", 0), 0u) << refusal;
  EXPECT_TRUE(closed);
  // It comes from the same loopback address as the refused one and differs only in its cookie,
  // which shows that the address is not what is counted.
  RawConnection second(server_.port());
  second.Send(request(other));
  EXPECT_EQ(second.ReadAll(std::chrono::milliseconds(300)).rfind("HTTP/1.1 200", 0), 0u);
}

// A refused connection lingers a moment after its answer so that the client can read it, but holds
// no room meanwhile: a crowd of refusals cannot keep another browser out.
TEST_F(GuardedServerTest, RefusalsLingeringForTheirAnswerKeepNobodyOut) {
  const auto request = [&](const std::string& browser) {
    return "GET /api/snapshot?token=" + server_.guard().token() + " HTTP/1.1\r\nHost: " + server_.guard().authority() +
           "\r\nCookie: dozscan-browser=" + browser + "\r\n\r\n";
  };
  const std::string busy(32, 'a'), other(32, 'b');
  std::vector<std::unique_ptr<RawConnection>> held, refused;
  // The busy browser first fills its share of three, so that each further connection of its own is
  // refused.
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<RawConnection>(server_.port()));
    held.back()->Send(request(busy));
    ASSERT_EQ(held.back()->ReadAll(std::chrono::milliseconds(300)).rfind("HTTP/1.1 200", 0), 0u) << i;
  }
  // As many refusals as there is room for connections not yet known, each still open on this side.
  for (int i = 0; i < 4; ++i) {
    refused.push_back(std::make_unique<RawConnection>(server_.port()));
    refused.back()->Send(request(busy));
    bool closed = false;
    const std::string refusal = refused.back()->ReadAll(std::chrono::milliseconds(1000), &closed);
    ASSERT_EQ(refusal.rfind("HTTP/1.1 503", 0), 0u) << refusal;
  }
  // If the four refused connections still counted, they would fill the four places for
  // unidentified ones, and with the three held there would be seven against a limit of five. The
  // other browser has to be answered within 300 ms all the same.
  RawConnection second(server_.port());
  second.Send(request(other));
  const std::string answer = second.ReadAll(std::chrono::milliseconds(300));
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
}

TEST_F(GuardedServerTest, RefusesAStreamBeyondTheCapAndClosesItsConnection) {
  // This connection stays in scope to the end of the test and its stream stays open, so it holds
  // the only place for streams that the limits allow.
  RawConnection first(server_.port());
  first.Send(Get("/api/events?token=" + server_.guard().token()));
  EXPECT_NE(first.ReadAll(std::chrono::milliseconds(300)).find("event: state"), std::string::npos);
  RawConnection second(server_.port());
  second.Send(Get("/api/events?token=" + server_.guard().token()));
  bool closed = false;
  const std::string refusal = second.ReadAll(std::chrono::milliseconds(1000), &closed);
  EXPECT_EQ(refusal.rfind("HTTP/1.1 503", 0), 0u) << refusal;
  // The header tells the client not to send another request on this connection, and the check
  // below makes sure that the server really closes it.
  EXPECT_NE(refusal.find("Connection: close"), std::string::npos) << refusal;
  EXPECT_TRUE(closed) << "a refused stream kept its connection";
}

}  // namespace
}  // namespace app::ui
