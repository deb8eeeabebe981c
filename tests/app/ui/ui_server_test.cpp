// The page server over real HTTP on the loopback interface, with a fake in place of the windows.
#include "app/ui/ui_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "driver/abi.h"
#include "tests/app/ui/fake_ui_port.h"

namespace app::ui {
namespace {

using json = nlohmann::json;

class WebServerTest : public ::testing::Test {
 protected:
  WebServerTest() : port_(json{{"windows", json::object()}}), server_(port_, 0) {
    server_.Start();
    client_.set_connection_timeout(std::chrono::seconds(5));
    client_.set_read_timeout(std::chrono::seconds(5));
  }
  ~WebServerTest() override {
    port_.CloseFeed();
    server_.Stop();
  }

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
  const char* paths[] = {"/", "/assets/app.js", "/api/snapshot", "/api/events", "/api/preview.png", "/api/files/x"};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    auto bare = client_.Get(path);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->status, 403);
    auto wrongHost = client_.Get((std::string(path) + Query()).c_str(), {{"Host", "evil.example"}});
    ASSERT_TRUE(wrongHost);
    EXPECT_EQ(wrongHost->status, 403);
  }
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
  EXPECT_EQ(page->body.find("{{token}}"), std::string::npos);
  EXPECT_NE(page->body.find("/assets/app.js?token=" + server_.guard().token()), std::string::npos);
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'self'"), std::string::npos);

  auto style = client_.Get(("/assets/98.css" + Query()).c_str());
  ASSERT_TRUE(style);
  EXPECT_EQ(style->status, 200);
  EXPECT_NE(style->body.find("ms_sans_serif.woff2?token=" + server_.guard().token()), std::string::npos);

  auto font = client_.Get(("/assets/ms_sans_serif.woff2" + Query()).c_str());
  ASSERT_TRUE(font);
  EXPECT_EQ(font->status, 200);
  EXPECT_EQ(font->get_header_value("Content-Type"), "font/woff2");

  auto missing = client_.Get(("/assets/nothing.js" + Query()).c_str());
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

TEST_F(WebServerTest, HandsWellFormedActionsOnAndRefusesTheRest) {
  auto taken =
      Post("/api/action", R"({"action":"pick","id":)" + std::to_string(driver::kScanModeCombo) + R"(,"index":5})");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->status, 202);

  auto malformed = Post("/api/action", R"({"action":"pick","id":)" + std::to_string(driver::kScanModeCombo) + "}");
  ASSERT_TRUE(malformed);
  EXPECT_EQ(malformed->status, 400);
  EXPECT_NE(json::parse(malformed->body).value("error", "").find("index"), std::string::npos);

  const std::string disabled = "control " + std::to_string(driver::kAutoBackgroundCheckBox) + " is disabled";
  port_.RefuseNextWith({409, disabled});
  auto refused =
      Post("/api/action", R"({"action":"click","id":)" + std::to_string(driver::kAutoBackgroundCheckBox) + "}");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 409);
  EXPECT_EQ(json::parse(refused->body).value("error", ""), disabled);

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
  EXPECT_EQ(port_.Requests().size(), 3u);
}

TEST_F(WebServerTest, OffersOnlyFilesTheHostWrote) {
  const auto dir = std::filesystem::temp_directory_path() / ("ui_server_test_" + server_.guard().token());
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "scan-0001.png") << "PNGDATA"; }
  { std::ofstream(dir / "secret.txt") << "not a scan"; }
  port_.AddWrittenFile(dir / "scan-0001.png");

  auto scan = client_.Get("/api/files/scan-0001.png", Authorized());
  ASSERT_TRUE(scan);
  EXPECT_EQ(scan->status, 200);
  EXPECT_EQ(scan->body, "PNGDATA");
  EXPECT_EQ(scan->get_header_value("Content-Type"), "image/png");
  for (const char* path : {"/api/files/secret.txt", "/api/files/..%2Fsecret.txt", "/api/files/%2Fetc%2Fpasswd"}) {
    SCOPED_TRACE(path);
    auto res = client_.Get(path, Authorized());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
  }
  std::filesystem::remove_all(dir);
}

TEST_F(WebServerTest, StreamsEachNewStateAsAnEvent) {
  std::mutex mutex;
  std::string received;
  std::atomic<bool> gotFirst{false};
  std::thread reader([&] {
    httplib::Client stream("127.0.0.1", server_.port());
    stream.set_read_timeout(std::chrono::seconds(5));
    stream.Get("/api/events", Authorized(), [&](const char* data, size_t length) {
      std::lock_guard lock(mutex);
      received.append(data, length);
      if (received.find("event: state") != std::string::npos) gotFirst = true;
      return received.find("\"second\"") == std::string::npos;  // stop after the second state
    });
  });
  // The state at connection comes at once; the next one only when it is published.
  for (int i = 0; i < 500 && !gotFirst; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(gotFirst) << "no first event";
  port_.SetState(json{{"windows", json::object()}, {"mark", "second"}});
  reader.join();
  const auto first = received.find("event: state\ndata: {");
  const auto second = received.find("event: state\ndata: {", first + 1);
  ASSERT_NE(second, std::string::npos) << received;
  EXPECT_EQ(received.substr(first, second - first).find("second"), std::string::npos) << received;
  EXPECT_NE(received.find("\"second\"", second), std::string::npos) << received;
}

}  // namespace
}  // namespace app::ui
