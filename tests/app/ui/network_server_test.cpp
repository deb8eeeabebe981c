// The page server beyond loopback, over real TLS on loopback addresses other than 127.0.0.1, with a
// fake in place of the windows: the sign-in, its cookie and slow-down, the names it answers to, one
// browser at the controls, and --allow.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/ui/server/ui_server.h"
#include "app/ui/sign_in/control_seat.h"
#include "tests/app/ui/fake_ui_port.h"
#include "tests/app/ui/memory_probe.h"
#include "tests/app/ui/slow_clients.h"

namespace app::ui {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kPassphrase = "the right words";

// One certificate and one hash for all cases: making them is the slow part.
struct Secrets {
  // The process id keeps parallel runs out of each other's folder, and anything left there is
  // removed before the identity is generated. The certificate is made for the name "scanner" and
  // the address 127.0.0.2.
  Secrets() : folder(fs::temp_directory_path() / ("dozscan-network-" + std::to_string(getpid()))) {
    fs::remove_all(folder);
    identity = std::make_shared<const TlsIdentity>(TlsIdentity::Generated(folder, {"scanner"}, {"127.0.0.2"}));
    passphrase = std::make_shared<const PassphraseHash>(PassphraseHash::Of(kPassphrase));
  }
  ~Secrets() { fs::remove_all(folder); }
  fs::path folder;
  std::shared_ptr<const TlsIdentity> identity;
  std::shared_ptr<const PassphraseHash> passphrase;
};

Secrets& SharedSecrets() {
  // Built on first use and kept until the process ends; later calls share it.
  static Secrets secrets;
  return secrets;
}

// The addresses are literals of the tests: the result of Parse is dereferenced unchecked, so a
// malformed one must not be passed. The shared pointers give each server the same certificate and
// hash.
NetworkAccess Access(const char* address, std::chrono::milliseconds takeOver = std::chrono::minutes(1)) {
  NetworkAccess access;
  access.listen.push_back(*IpAddress::Parse(address));
  access.identity = SharedSecrets().identity;
  access.passphrase = SharedSecrets().passphrase;
  access.takeOverAfter = takeOver;
  return access;
}

class NetworkServerTest : public ::testing::Test {
 protected:
  // The take-over time is a parameter so that a derived fixture can shorten it. port_ is declared
  // before server_, which keeps a reference to it in use for its whole life.
  explicit NetworkServerTest(std::chrono::milliseconds takeOver = std::chrono::minutes(1))
      : port_(json{{"windows", json::object()}}), server_(port_, Access("127.0.0.2", takeOver), 0) {
    server_.Start();
  }
  ~NetworkServerTest() override {
    port_.CloseFeed();
    server_.Stop();
  }

  std::string Authority() const { return "127.0.0.2:" + std::to_string(server_.port()); }

  std::unique_ptr<httplib::SSLClient> Client() const {
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.2", server_.port());
    // The certificate is generated by the test itself, so no authority vouches for it and
    // verification would fail.
    client->enable_server_certificate_verification(false);
    client->set_connection_timeout(std::chrono::seconds(5));
    client->set_read_timeout(std::chrono::seconds(5));
    return client;
  }

  httplib::Result SignIn(const std::string& passphrase) {
    // The Origin must be the server's own https address, as a browser would send it with the form.
    return Client()->Post("/signin", {{"Origin", "https://" + Authority()}}, "passphrase=" + passphrase,
                          "application/x-www-form-urlencoded");
  }

  // A browser's cookie, waiting out any slow-down the test caused before.
  std::string SignedIn() {
    // Up to 100 tries with 50 ms between them, about 5 seconds, which outlasts a short slow-down.
    // A lost connection is tried again as well.
    for (int i = 0; i < 100; ++i) {
      auto res = SignIn(kPassphrase);
      if (res && res->status == 303) {
        const std::string header = res->get_header_value("Set-Cookie");
        // Keeps "name=value" and drops the attributes after the first semicolon, which is the form
        // a Cookie header needs.
        return header.substr(0, header.find(';'));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "no sign-in";
    return {};
  }

  // A signed-in request needs both proofs: the cookie for the session and the token in its own
  // header.
  httplib::Result Post(const std::string& cookie, const std::string& path, const std::string& body) {
    return Client()->Post(path.c_str(), {{"Cookie", cookie}, {"X-Dozscan-Token", server_.guard().token()}}, body,
                          "application/json");
  }

  FakeUiPort port_;
  UiServer server_;
};

TEST_F(NetworkServerTest, SignsInWithThePassphraseOnlyAndSlowsDownAfterAFailure) {
  // A client that accepts HTML is sent on to the form with a redirect.
  auto page = Client()->Get("/", {{"Accept", "text/html"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 303);
  EXPECT_EQ(page->get_header_value("Location"), "/signin");
  // A browser keeps its connections; without a session a connection serves one request, and says so.
  auto browser = Client();
  browser->set_keep_alive(true);
  auto form = browser->Get("/signin");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 200);
  EXPECT_NE(form->body.find("type=\"password\""), std::string::npos);
  // The client asked to keep the connection, so the "close" is the server's own decision.
  EXPECT_EQ(form->get_header_value("Connection"), "close");

  auto wrong = SignIn("the wrong words");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 401);
  EXPECT_FALSE(wrong->has_header("Set-Cookie"));
  // No pause before this try: the wait applies whether or not the passphrase is right, and the
  // answer gives no cookie.
  auto tooSoon = SignIn(kPassphrase);
  ASSERT_TRUE(tooSoon);
  EXPECT_EQ(tooSoon->status, 429) << "the right passphrase at once after a wrong one";
  EXPECT_EQ(tooSoon->get_header_value("Retry-After"), "1");
  EXPECT_FALSE(tooSoon->has_header("Set-Cookie"));

  // The wait is the subject: the slow-down the server announced (Retry-After: 1) runs out on its
  // own clock, and only a try after it may pass. A sleep never ends early, so this is never too soon.
  std::this_thread::sleep_for(std::chrono::milliseconds(1050));
  auto right = SignIn(kPassphrase);
  ASSERT_TRUE(right);
  ASSERT_EQ(right->status, 303);
  EXPECT_EQ(right->get_header_value("Location"), "/");
  const std::string cookie = right->get_header_value("Set-Cookie");
  EXPECT_TRUE(cookie.starts_with("__Host-dozscan=")) << cookie;
  const std::string value = cookie.substr(0, cookie.find(';'));
  // The value itself is 64 characters long.
  EXPECT_EQ(value.size(), std::string("__Host-dozscan=").size() + 64);
  // Browsers accept the __Host- prefix only with Secure, Path=/ and no Domain, so losing one of
  // these would make them drop the cookie. The age of 86400 seconds is one day.
  EXPECT_EQ(cookie.substr(value.size()), "; Path=/; Max-Age=86400; Secure; HttpOnly; SameSite=Strict");

  auto signedIn = Client()->Get("/", {{"Cookie", value}});
  ASSERT_TRUE(signedIn);
  EXPECT_EQ(signedIn->status, 200);
  EXPECT_NE(signedIn->body.find("content=\"sign-in\""), std::string::npos);
  // The page carries the access token in the address of its script, which is how a signed-in
  // browser comes to know it.
  EXPECT_NE(signedIn->body.find("/assets/app.js?token=" + server_.guard().token()), std::string::npos);
}

TEST_F(NetworkServerTest, NeedsTheCookieTheTokenAndOneOfItsOwnNames) {
  const std::string cookie = SignedIn();
  const std::string token = server_.guard().token();
  // Has the right name and length but was not issued by the server.
  const std::string forged = "__Host-dozscan=" + std::string(64, 'a');
  struct Case {
    const char* what;
    httplib::Headers headers;
    int status;
  };
  const Case cases[] = {
      {"all of it", {{"Cookie", cookie}, {"X-Dozscan-Token", token}}, 200},
      {"no cookie", {{"X-Dozscan-Token", token}}, 401},
      {"an unknown cookie", {{"Cookie", forged}, {"X-Dozscan-Token", token}}, 401},
      // Two session cookies are one too many, whichever is the forged one and wherever it stands.
      {"a forged cookie after the right one", {{"Cookie", cookie + "; " + forged}, {"X-Dozscan-Token", token}}, 401},
      {"a forged cookie before the right one", {{"Cookie", forged + "; " + cookie}, {"X-Dozscan-Token", token}}, 401},
      {"a forged cookie in a header of its own",
       {{"Cookie", cookie}, {"Cookie", forged}, {"X-Dozscan-Token", token}},
       401},
      {"no token", {{"Cookie", cookie}}, 403},
      {"another name", {{"Cookie", cookie}, {"X-Dozscan-Token", token}, {"Host", "evil.example"}}, 403},
      {"another origin", {{"Cookie", cookie}, {"X-Dozscan-Token", token}, {"Origin", "https://evil.example"}}, 403},
      {"plain origin", {{"Cookie", cookie}, {"X-Dozscan-Token", token}, {"Origin", "http://" + Authority()}}, 403},
      {"own origin", {{"Cookie", cookie}, {"X-Dozscan-Token", token}, {"Origin", "https://" + Authority()}}, 200},
      {"localhost",
       {{"Cookie", cookie}, {"X-Dozscan-Token", token}, {"Host", "localhost:" + std::to_string(server_.port())}},
       200},
  };
  for (const Case& c : cases) {
    auto res = Client()->Get("/api/snapshot", c.headers);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
  }
  // A person who typed another name is shown the ones to use.
  auto misnamed = Client()->Get("/", {{"Cookie", cookie}, {"Host", "evil.example"}, {"Accept", "text/html"}});
  ASSERT_TRUE(misnamed);
  EXPECT_EQ(misnamed->status, 403);
  EXPECT_NE(misnamed->body.find("<code>https://" + Authority() + "/</code>"), std::string::npos) << misnamed->body;

  // A stream of the browser that signs out says so, and ends.
  std::mutex mutex;
  // Written by the stream's thread under the mutex and read here only after the join, when no lock
  // is needed any more.
  std::string received;
  std::atomic<bool> open{false};
  std::thread stream([&] {
    Client()->Get("/api/events", {{"Cookie", cookie}, {"X-Dozscan-Token", token}},
                  [&](const char* data, size_t length) {
                    std::lock_guard lock(mutex);
                    received.append(data, length);
                    // Set once the first bytes are in, so the main thread signs out only when the
                    // stream is truly running.
                    open = true;
                    return true;
                  });
  });
  // Waits at most 500 times 10 ms, about 5 seconds, for the stream to open.
  for (int i = 0; i < 500 && !open; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(open) << "no stream";
  auto out = Post(cookie, "/signout", "{}");
  ASSERT_TRUE(out);
  EXPECT_EQ(out->status, 200);
  // An age of 0 tells the browser to drop its cookie; the request after it shows that the server
  // has forgotten the session too.
  EXPECT_NE(out->get_header_value("Set-Cookie").find("Max-Age=0"), std::string::npos);
  auto after = Client()->Get("/api/snapshot", {{"Cookie", cookie}, {"X-Dozscan-Token", token}});
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 401) << "a signed-out cookie still works";
  stream.join();
  EXPECT_NE(received.find("event: state"), std::string::npos) << received;
  EXPECT_NE(received.find("event: signedout\n"), std::string::npos) << received;
}

// Neighbours hold a hundred connections to the TLS listener, from one address and from three, and
// open each again as soon as it closes: the signed-in browser's requests are all served, each at once.
TEST_F(NetworkServerTest, ServesTheSignedInBrowserAtOnceBesideAHundredSlowConnections) {
  // Signs in before the slow connections exist, since the test is about a browser that already has
  // its session.
  const std::string cookie = SignedIn();
  const std::vector<std::vector<std::string>> sources = {{"127.0.0.5"}, {"127.0.0.5", "127.0.0.6", "127.0.0.7"}};
  for (const auto& from : sources) {
    SCOPED_TRACE(from.size());
    // Made inside the loop, so the connections of one round are gone before the next round begins.
    SlowClients slow(100, "127.0.0.2", server_.port(), from);
    for (const char* path : {"/", "/assets/app.js", "/api/snapshot", "/api/snapshot"}) {
      SCOPED_TRACE(path);
      const auto began = std::chrono::steady_clock::now();
      // A new client for each request means a new connection and handshake each time, so the time
      // measured includes getting in beside the hundred others.
      auto res = Client()->Get(path, {{"Cookie", cookie}, {"X-Dozscan-Token", server_.guard().token()}});
      const auto took = std::chrono::steady_clock::now() - began;
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 200);
      EXPECT_LT(took, std::chrono::seconds(1));
    }
  }
}

// A refusal on the TLS listener is a TLS answer, which a browser shows, not plain text it takes
// for a broken handshake.
TEST(NetworkBusyTest, RefusesOverTlsOnTheTlsListener) {
  FakeUiPort port(json{{"windows", json::object()}});
  ServerLimits limits;
  // With no room for unidentified connections, the very first client is already one too many, so
  // no crowd has to be built up.
  limits.unidentified = 0;
  UiServer server(port, Access("127.0.0.2"), 0, MakeAccessToken(), limits);
  server.Start();
  httplib::SSLClient client("127.0.0.2", server.port());
  client.enable_server_certificate_verification(false);
  client.set_read_timeout(std::chrono::seconds(5));
  auto res = client.Get("/signin");
  // A plain-text refusal would end here as a handshake error, with no response at all.
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 503);
  EXPECT_NE(res->body.find("reload"), std::string::npos) << res->body;
  port.CloseFeed();
  server.Stop();
}

// A neighbour behind the user's own address guesses fifty times: the user's browser, which signed in
// here before, signs in at once all the same, while a browser new to the server has to wait.
TEST_F(NetworkServerTest, ABrowserThatSignedInBeforeIsNotLockedOutByItsNeighbours) {
  auto first = SignIn(kPassphrase);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 303);
  std::string device;
  // The answer sets more than one cookie, so every Set-Cookie header is gone through; the one for
  // the device is known by its name.
  for (auto [it, end] = first->headers.equal_range("Set-Cookie"); it != end; ++it) {
    if (it->second.rfind("__Host-dozscan-device=", 0) == 0) device = it->second.substr(0, it->second.find(';'));
  }
  ASSERT_FALSE(device.empty()) << "no device cookie";
  int refused = 0;
  for (int i = 0; i < 50; ++i) {
    auto wrong = SignIn("a wrong guess");
    ASSERT_TRUE(wrong);
    // Adds 1 for each guess that was told to wait, and 0 for one whose passphrase was really
    // checked.
    refused += wrong->status == 429;
  }
  // At least 41 of the 50 guesses must have been held back.
  EXPECT_GT(refused, 40) << "the guesser was not slowed down";
  const auto began = std::chrono::steady_clock::now();
  // Sends the device cookie without the session cookie: it does not sign anyone in, it only spares
  // the browser the wait, and the passphrase is still needed.
  auto mine = Client()->Post("/signin", {{"Origin", "https://" + Authority()}, {"Cookie", device}},
                             std::string("passphrase=") + kPassphrase, "application/x-www-form-urlencoded");
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->status, 303);
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
  // Changes the last character of the device cookie, '0' to '1' and anything else to '0', so the
  // value has the right length and is certain to differ. The 429 also shows that the slow-down was
  // still in force when the real device passed it.
  auto forged = Client()->Post("/signin",
                               {{"Origin", "https://" + Authority()},
                                {"Cookie", device.substr(0, device.size() - 1) + (device.back() == '0' ? "1" : "0")}},
                               std::string("passphrase=") + kPassphrase, "application/x-www-form-urlencoded");
  ASSERT_TRUE(forged);
  EXPECT_EQ(forged->status, 429) << "a forged device cookie passed the wait";
}

TEST_F(NetworkServerTest, TakesThePassphraseOnlyFromTheBody) {
  // The passphrase is correct, encoded in the address, and the body is empty. Addresses end up in
  // logs and histories, so a sign-in this way must fail.
  auto res = Client()->Post((std::string("/signin?passphrase=") + "the%20right%20words").c_str(),
                            {{"Origin", "https://" + Authority()}}, "", "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_FALSE(res->has_header("Set-Cookie"));
}

// Bodies that would inflate a thousandfold are refused on their head, at the sign-in before anyone
// signed in and at an action of a signed-in watcher alike.
TEST_F(NetworkServerTest, AGzipBodyIsRefusedAtTheSignInAndAtAnActionWithoutCostingMemory) {
  const std::string cookie = SignedIn();
  // Grows to 64 MiB of '[' when inflated, which a JSON parser would see as very deep nesting.
  const std::string bomb = GzipOf(64u << 20, '[');
  // Comes after the compressing, so that the memory used for building the body does not count. The
  // server runs in this process, so the process's own figures include it.
  ResetPeakRss();
  const std::size_t idle = CurrentRss();
  for (const char* path : {"/signin", "/api/selection", "/api/action"}) {
    SCOPED_TRACE(path);
    // Origin, cookie and token are all right, so the encoding is the only thing left to refuse.
    auto res = Client()->Post(path,
                              {{"Origin", "https://" + Authority()},
                               {"Cookie", cookie},
                               {"X-Dozscan-Token", server_.guard().token()},
                               {"Content-Encoding", "gzip"}},
                              bomb, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 415);
  }
  // The margin of 20 MiB is well below the 64 MiB of a single inflated body, so inflating even one
  // of the three would show.
  EXPECT_LT(PeakRss(), idle + (20u << 20)) << "idle " << idle << " bytes";
}

class SeatServerTest : public NetworkServerTest {
 protected:
  // A take-over time of 300 ms lets the test wait for it to pass; with the default it would take a
  // minute.
  SeatServerTest() : NetworkServerTest(std::chrono::milliseconds(300)) {}
};

TEST_F(SeatServerTest, OneBrowserAtTheControlsTheOtherRefusedUntilItTakesOverAnIdleDialog) {
  const std::string alice = SignedIn();
  const std::string bob = SignedIn();
  // Opening a dialog puts alice at the controls, though nobody held them before.
  auto opened = Post(alice, "/api/open", R"({"dialog":"settings"})");
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->status, 202);
  // The fake does not derive its activity from the requests it gets, so the test has to say that
  // something is open.
  port_.SetActivity({true, false});

  const std::string click = R"({"action":"click","id":1})";
  // The requests that act on the windows, each well-formed, so that the seat is the only reason
  // for the 409.
  for (const auto& [path, body] : std::vector<std::pair<std::string, std::string>>{
           {"/api/action", click},
           {"/api/selection", R"({"left":1,"top":1,"right":9,"bottom":9})"},
           {"/api/stop", "{}"},
           {"/api/output", R"({"format":"png","pattern":"x-{n}"})"},
           {"/api/open", R"({"dialog":"hardware"})"}}) {
    auto refused = Post(bob, path, body);
    ASSERT_TRUE(refused) << path;
    EXPECT_EQ(refused->status, 409) << path;
    EXPECT_EQ(json::parse(refused->body).value("error", ""), kInUseElsewhere) << path;
  }
  // The one request recorded is alice's own open; the five from bob were stopped before the port.
  EXPECT_EQ(port_.Requests().size(), 1u) << "a watcher's request reached the windows";
  auto taken = Post(alice, "/api/action", click);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->status, 202);
  // Comes right after alice's click, so the controls have not been idle for long enough.
  auto early = Post(bob, "/api/take", "{}");
  ASSERT_TRUE(early);
  EXPECT_EQ(early->status, 409);

  // Idle for the take-over time, then bob takes the seat and alice watches.
  int lateStatus = 0;
  // Tries at once and then every 20 ms, up to about 2 seconds, against a take-over time of 300 ms.
  // Polling avoids depending on one exact sleep.
  for (int i = 0; i < 100 && lateStatus != 202; ++i) {
    if (i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto late = Post(bob, "/api/take", "{}");
    lateStatus = late ? late->status : 0;
  }
  EXPECT_EQ(lateStatus, 202);
  auto bobs = Post(bob, "/api/action", click);
  ASSERT_TRUE(bobs);
  EXPECT_EQ(bobs->status, 202);
  // The same click that alice was allowed before is now refused, so the seat has moved and is not
  // shared.
  auto alices = Post(alice, "/api/action", click);
  ASSERT_TRUE(alices);
  EXPECT_EQ(alices->status, 409);

  // Each browser's stream says who is at the controls.
  std::string received;
  Client()->Get("/api/events", {{"Cookie", alice}, {"X-Dozscan-Token", server_.guard().token()}},
                [&](const char* data, size_t length) {
                  received.append(data, length);
                  // Returning false makes the client end the request. The stream would otherwise
                  // stay open, so it is cut as soon as a seat event has arrived.
                  return received.find("event: seat") == std::string::npos;
                });
  EXPECT_NE(received.find("event: seat\ndata: {\"canTakeOver\":false,\"holder\":\"other\"}"), std::string::npos)
      << received;
}

// What a raw TCP connection from `from` to `to` gets back before the server closes it.
std::string RawExchange(const char* from, const char* to, int port) {
  // Only IPv6 addresses contain a colon, so the target decides the family; `from` has to be of the
  // same one.
  const bool v6 = std::string(to).find(':') != std::string::npos;
  const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the local port stays 0 and the system picks one. Only the source address is fixed
  // by the bind.
  sockaddr_storage local{}, remote{};
  socklen_t length;
  if (v6) {
    auto& l = reinterpret_cast<sockaddr_in6&>(local);
    auto& r = reinterpret_cast<sockaddr_in6&>(remote);
    l.sin6_family = r.sin6_family = AF_INET6;
    inet_pton(AF_INET6, from, &l.sin6_addr);
    inet_pton(AF_INET6, to, &r.sin6_addr);
    r.sin6_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof(sockaddr_in6);
  } else {
    auto& l = reinterpret_cast<sockaddr_in&>(local);
    auto& r = reinterpret_cast<sockaddr_in&>(remote);
    l.sin_family = r.sin_family = AF_INET;
    inet_pton(AF_INET, from, &l.sin_addr);
    inet_pton(AF_INET, to, &r.sin_addr);
    r.sin_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof(sockaddr_in);
  }
  std::string text;
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), length) == 0 &&
      connect(fd, reinterpret_cast<sockaddr*>(&remote), length) == 0) {
    // Plain HTTP sent to a TLS listener on purpose: a server that lets the peer in answers it in
    // plain text. MSG_NOSIGNAL keeps a connection that the server has already closed from killing
    // the process with SIGPIPE.
    const std::string hello = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    (void)send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
    pollfd entry{fd, POLLIN, 0};
    // Reads until the server closes, until an error, or until 3 seconds pass in silence. A closed
    // connection and a silent one both give what was received so far, which may be nothing.
    while (poll(&entry, 1, 3000) > 0) {
      char buffer[512];
      const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
  } else {
    // Not empty, so a failed bind or connect cannot pass for a connection that was closed without
    // a byte.
    text = "no connection";
  }
  close(fd);
  return text;
}

TEST(NetworkAllowTest, ClosesConnectionsFromOutsideTheRangesBeforeAnyByteOnBothFamilies) {
  struct Case {
    const char* listen;
    const char* allow;
    const char* from;
    bool served;
  };
  const Case cases[] = {
      {"127.0.0.2", "127.0.0.3/32", "127.0.0.1", false},
      {"127.0.0.2", "127.0.0.0/30", "127.0.0.3", true},
      {"::1", "fd00::/8", "::1", false},
      {"::1", "::1/128", "::1", true},
  };
  for (const Case& c : cases) {
    FakeUiPort port(json{{"windows", json::object()}});
    // Each case gets a server of its own, and the range must be added before the settings are
    // moved into it.
    NetworkAccess access = Access(c.listen);
    access.allow.Add(*AddressRange::Parse(c.allow));
    UiServer server(port, std::move(access), 0);
    server.Start();
    const std::string answer = RawExchange(c.from, c.listen, server.port());
    // A plain request is answered (with the https:// address) only when the peer may connect at all.
    EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0) == 0, c.served) << c.listen << " " << c.allow << ": " << answer;
    // Being unserved is not enough: even an error text would tell the peer that something is
    // listening here.
    if (!c.served) {
      EXPECT_EQ(answer, "") << c.listen << " " << c.allow;
    }
    port.CloseFeed();
    server.Stop();
  }
}

TEST(NetworkListenTest, EveryAddressOfBothFamiliesAtOnce) {
  FakeUiPort port(json{{"windows", json::object()}});
  NetworkAccess access = Access("0.0.0.0");
  access.listen.push_back(*IpAddress::Parse("::"));
  std::unique_ptr<UiServer> server;
  ASSERT_NO_THROW(server = std::make_unique<UiServer>(port, std::move(access), 0));
  server->Start();
  for (const char* address : {"127.0.0.1", "::1"}) {
    // Each loopback address connects to itself, and both use the one port, so an answer to each
    // shows that both families are served.
    const std::string answer = RawExchange(address, address, server->port());
    EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << address << ": " << answer;
  }
  port.CloseFeed();
  server->Stop();
}

}  // namespace
}  // namespace app::ui
