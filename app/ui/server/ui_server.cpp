#include "app/ui/server/ui_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "app/ui/reach/served_names.h"
#include "app/ui/routes/document_routes.h"
#include "app/ui/server/checked_file.h"
#include "app/ui/server/embedded_assets.h"
#include "app/ui/server/http_replies.h"
#include "app/ui/server/ui_server_network.h"
#include "app/ui/sign_in/control_seat.h"
#include "app/ui/sign_in/device_cookie.h"
#include "app/ui/sign_in/session_store.h"
#include "app/ui/sign_in/sign_in_page.h"
#include "app/ui/sign_in/sign_in_throttle.h"

namespace app::ui {
namespace {

using json = nlohmann::json;

constexpr std::size_t kMaxBody = 64 * 1024;
constexpr int kSessionSeconds = 24 * 60 * 60;

// A page of plain text for a person who reached the server the wrong way: no script at all, so
// the page's own policy, which would forbid the inline style, gives way to a stricter one.
void SendPlainPage(httplib::Response& res, int status, const std::string& heading, const std::string& body) {
  res.status = status;
  res.headers.erase("Content-Security-Policy");
  res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
  res.set_content(
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>dozscan: open the printed "
      "address</title><style>body{font:15px/1.5 sans-serif;max-width:40em;margin:3em auto;padding:0 1em}"
      "code,b{font-family:monospace}</style></head><body><h1>" +
          heading + "</h1>" + body + "</body></html>\n",
      "text/html; charset=utf-8");
}

// A person who opens the address without its token (or by another name) gets a page that says what
// to do, not a line of JSON.
void SendRefusalPage(httplib::Response& res, const std::string& authority, bool wrongAddress) {
  const std::string advice =
      wrongAddress ? "<p>This page is served only as <b>http://" + authority +
                         "/</b>, the address that <code>dozscan ui</code> printed when it started. Open that "
                         "address exactly as printed.</p>"
                   : "<p>The address is missing its token, or the token is not the one of this <code>dozscan "
                     "ui</code>. Open the whole address that <code>dozscan ui</code> printed when it started, "
                     "for example <code>http://" +
                         authority +
                         "/?token=&hellip;</code>. The token keeps other programs and web sites away from "
                         "the scanner.</p><p>After <code>dozscan ui --new-token</code> the address printed "
                         "before no longer opens the page.</p>";
  SendPlainPage(res, 403, "dozscan cannot show this page", advice);
}

bool WantsPage(const httplib::Request& req) {
  return req.method == "GET" &&
         (req.path == "/" || req.get_header_value("Accept").find("text/html") != std::string::npos);
}

std::optional<std::string_view> Header(const httplib::Request& req, const char* name) {
  if (!req.has_header(name)) return std::nullopt;
  // A repeated header is ambiguous; treat it as a value that cannot match.
  if (req.get_header_value_count(name) != 1) return std::string_view("\n");
  const auto range = req.headers.equal_range(name);
  return std::string_view(range.first->second);
}

std::optional<std::string_view> Param(const httplib::Request& req, const char* name) {
  if (!req.has_param(name)) return std::nullopt;
  if (req.get_param_value_count(name) != 1) return std::string_view("\n");
  const auto range = req.params.equal_range(name);
  return std::string_view(range.first->second);
}

std::string Replace(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Subresources are fetched by the browser without our header, so their URLs carry the token.
std::string WithTokenInUrls(const EmbeddedAsset& asset, const std::string& token) {
  std::string text(AssetText(asset));
  if (std::string_view(asset.url).ends_with(".html")) return Replace(std::move(text), "{{token}}", token);
  text = Replace(std::move(text), ".woff2)", ".woff2?token=" + token + ")");
  return Replace(std::move(text), ".woff)", ".woff?token=" + token + ")");
}

// The hashes of the page's inline blocks that open with exactly `open`, as sources of a policy: they,
// and nothing else inline, may apply.
std::string InlineSources(const std::string& html, std::string_view open, std::string_view close) {
  std::string sources;
  for (auto at = html.find(open); at != std::string::npos; at = html.find(open, at)) {
    at += open.size();
    const auto end = html.find(close, at);
    if (end == std::string::npos) break;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(html.data() + at, end - at, digest, &size, EVP_sha256(), nullptr);
    unsigned char encoded[2 * EVP_MAX_MD_SIZE];
    const int length = EVP_EncodeBlock(encoded, digest, static_cast<int>(size));
    sources +=
        " 'sha256-" + std::string(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length)) + "'";
    at = end;
  }
  return sources;
}

// The page's policy: as every answer's, and its inline blocks (the message for a page that did not
// arrive whole) by their hashes.
std::string PagePolicy(const std::string& html) {
  return "default-src 'self'; img-src 'self' data:; style-src 'self'" + InlineSources(html, "<style>", "</style>") +
         "; script-src 'self'" + InlineSources(html, "<script>", "</script>") +
         "; font-src 'self'; connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";
}

void ServeAsset(const EmbeddedAsset& asset, const std::string& token, httplib::Response& res,
                std::string_view access = "token") {
  const std::string_view type = ContentTypeFor(asset.url);
  if (type.starts_with("text/")) {
    std::string text = WithTokenInUrls(asset, token);
    if (std::string_view(asset.url).ends_with(".html")) {
      text = Replace(std::move(text), "{{access}}", access);
      res.headers.erase("Content-Security-Policy");
      res.set_header("Content-Security-Policy", PagePolicy(text));
    }
    res.set_content(std::move(text), std::string(type));
  } else {
    res.set_content(std::string(AssetText(asset)), std::string(type));
  }
}

// The value of one cookie of the request; several of the same name are ambiguous and count as none.
std::optional<std::string> CookieOf(const httplib::Request& req, std::string_view name) {
  std::optional<std::string> found;
  const auto range = req.headers.equal_range("Cookie");
  for (auto it = range.first; it != range.second; ++it) {
    std::string_view rest = it->second;
    while (!rest.empty()) {
      const auto end = rest.find(';');
      std::string_view pair = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
      const auto equals = pair.find('=');
      if (equals == std::string_view::npos || pair.substr(0, equals) != name) continue;
      if (found) return std::nullopt;
      found = std::string(pair.substr(equals + 1));
    }
  }
  return found;
}

std::string SessionCookie(const std::string& value, int maxAge) {
  return std::string(kSessionCookie) + "=" + value + "; Path=/; Max-Age=" + std::to_string(maxAge) +
         "; Secure; HttpOnly; SameSite=Strict";
}

void SendSignInPage(httplib::Response& res, int status, std::string_view notice) {
  res.status = status;
  res.headers.erase("Content-Security-Policy");
  res.set_header("Content-Security-Policy", SignInPagePolicy());
  // With no referrer at all a browser sends its form as from origin "null", which is refused; the
  // origin it names must be the page's own.
  res.headers.erase("Referrer-Policy");
  res.set_header("Referrer-Policy", "same-origin");
  res.set_content(SignInPage(notice), "text/html; charset=utf-8");
}

// A body is refused on its head, before a byte of it is read: no route takes an encoded one, which the
// HTTP library would inflate without a limit of its own, nor one sent in chunks, whose size it does
// not limit either.
std::optional<std::pair<int, std::string>> BodyRefusal(const httplib::Request& req) {
  if (req.has_header("Content-Encoding") && req.get_header_value("Content-Encoding") != "identity") {
    return std::pair{415, std::string("request bodies are taken without a Content-Encoding")};
  }
  if (req.has_header("Transfer-Encoding")) {
    return std::pair{411, std::string("a request body needs a Content-Length")};
  }
  if (req.has_header("Content-Length")) {
    const std::string length = req.get_header_value("Content-Length");
    if (length.empty() || length.size() > 12 || length.find_first_not_of("0123456789") != std::string::npos ||
        std::stoull(length) > kMaxBody) {
      return std::pair{413, "a request body may hold at most " + std::to_string(kMaxBody) + " bytes"};
    }
  }
  return std::nullopt;
}

// On loopback every browser holding the token comes from the same address, so each is told apart by
// a random cookie of its own, set with the page; its connections are counted as its own.
constexpr std::string_view kBrowserCookie = "dozscan-browser";

bool IsBrowserId(std::string_view text) {
  return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string Plural(long long n, const char* unit) { return std::to_string(n) + " " + unit + (n == 1 ? "" : "s"); }

}  // namespace

std::string UiServer::Network::Who(const httplib::Request& req) const {
  const auto cookie = CookieOf(req, kSessionCookie);
  return cookie ? SessionStore::IdOf(*cookie) : std::string();
}

UiServer::UiServer(UiPort& port, int tcpPort, std::string token, const ServerLimits& limits)
    : ui_(port), guard_(token, 0), limits_(limits) {
  Listen("127.0.0.1", tcpPort, nullptr, {}, limits);
  guard_ = AccessGuard(std::move(token), port_);
  for (auto& http : http_) InstallRoutes(*http);
}

UiServer::UiServer(UiPort& port, NetworkAccess network, int tcpPort, std::string token, const ServerLimits& limits)
    : ui_(port), guard_(token, 0), limits_(limits) {
  if (network.listen.empty()) throw std::runtime_error("no address to listen on");
  if (!network.identity || !network.passphrase)
    throw std::runtime_error("serving beyond loopback needs TLS and a passphrase");
  SSL_CTX* tls = network.identity->NewServerContext();
  const AllowList allow = network.allow;
  const std::vector<IpAddress> addresses = network.listen;
  // The names are known only once the port is: they are set up after the first bind.
  auto count = std::make_shared<ConnectionSlots>(limits);
  auto knownHost = [this](std::string_view host) { return network_ && network_->names.KnowsHost(host); };
  // The HTTP library makes every IPv6 socket take IPv4 as well, so "::" is reached on every IPv4
  // address already: one of those beside it needs no socket of its own, and could not have one on
  // the same port.
  const IpAddress everyV6 = *IpAddress::Parse("::");
  const bool dualStack = std::find(addresses.begin(), addresses.end(), everyV6) != addresses.end();
  try {
    for (const IpAddress& address : addresses) {
      if (dualStack && address.v4) continue;
      Listen(address.ToString(), port_ != 0 ? port_ : tcpPort, count, ListenerSecurity{allow, tls, knownHost}, limits);
    }
  } catch (...) {
    SSL_CTX_free(tls);
    throw;
  }
  network_ = std::make_unique<Network>(ui_, std::move(network), port_);
  network_->tls = tls;
  guard_ = AccessGuard(std::move(token), port_);
  for (auto& http : http_) InstallRoutes(*http);
}

void UiServer::Listen(const std::string& address, int tcpPort, std::shared_ptr<ConnectionSlots> count,
                      ListenerSecurity security, const ServerLimits& limits) {
  auto http = std::make_unique<GuardedServer>(limits, std::move(count), std::move(security));
  http->set_payload_max_length(kMaxBody);
  const bool v6 = address.find(':') != std::string::npos;
  // Each address is a socket of its own. IPv6 only is asked for, but the library turns it off again
  // before the bind, which the network constructor allows for.
  http->set_socket_options([v6](socket_t sock) {
    int on = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (v6) setsockopt(sock, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  });
  int bound = -1;
  if (tcpPort == 0) {
    bound = http->bind_to_any_port(address);
  } else {
    bound = http->bind_to_port(address, tcpPort) ? tcpPort : -1;
  }
  if (bound <= 0) {
    const std::string shown = v6 ? "[" + address + "]" : address;
    throw std::runtime_error("cannot listen on " + shown + ":" + std::to_string(tcpPort) + ": " + std::strerror(errno));
  }
  port_ = bound;
  http->WidenBacklog();
  http_.push_back(std::move(http));
}

UiServer::~UiServer() { Stop(); }

void UiServer::Start() {
  for (auto& http : http_) {
    listeners_.emplace_back([server = http.get()] { server->listen_after_bind(); });
    // httplib's stop() does nothing to a server whose thread has not begun to listen yet, so a Stop
    // soon after the start (Ctrl-C at once, on a busy machine) would wait for ever on that thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!http->is_running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

void UiServer::Stop() {
  if (stopping_.exchange(true)) return;
  for (auto& http : http_) http->stop();
  for (auto& listener : listeners_) {
    if (listener.joinable()) listener.join();
  }
}

std::vector<std::string> UiServer::PageAddresses() const {
  if (!network_) return {guard_.PageAddress()};
  return network_->names.PageAddresses();
}

httplib::Server::HandlerResponse UiServer::Gate(const httplib::Request& req, httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("Content-Security-Policy",
                 "default-src 'self'; img-src 'self' data:; style-src 'self'; font-src 'self'; "
                 "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
  if (auto refusal = BodyRefusal(req)) {
    GuardedServer::CloseAfterResponse(res);
    SendError(res, refusal->first, refusal->second);
    return httplib::Server::HandlerResponse::Handled;
  }
  if (network_) return NetworkGate(req, res);
  const RequestCredentials credentials{Header(req, "Host"), Header(req, "Origin"), Param(req, "token"),
                                       Header(req, "X-Dozscan-Token")};
  if (auto refusal = guard_.Refusal(credentials)) {
    // The refusal comes before the body is read, so the connection cannot carry another request.
    GuardedServer::CloseAfterResponse(res);
    if (WantsPage(req)) {
      const std::string origin = "http://" + guard_.authority();
      const bool wrongAddress = !credentials.host || *credentials.host != guard_.authority() ||
                                (credentials.origin && *credentials.origin != origin);
      SendRefusalPage(res, guard_.authority(), wrongAddress);
    } else {
      SendError(res, 403, *refusal);
    }
    return httplib::Server::HandlerResponse::Handled;
  }
  const auto cookie = CookieOf(req, kBrowserCookie);
  std::string browser = cookie && IsBrowserId(*cookie) ? "b:" + *cookie : "t:";
  if (browser == "t:" && req.method == "GET" && req.path == "/") {
    const std::string id = MakeAccessToken();
    res.set_header("Set-Cookie",
                   std::string(kBrowserCookie) + "=" + id + "; Path=/; Max-Age=31536000; HttpOnly; SameSite=Strict");
    browser = "b:" + id;
  }
  if (!Identified(browser, req, res)) return httplib::Server::HandlerResponse::Handled;
  return httplib::Server::HandlerResponse::Unhandled;
}

bool UiServer::Identified(const std::string& browser, const httplib::Request& req, httplib::Response& res) {
  if (GuardedServer::Identify(browser)) return true;
  GuardedServer::CloseAfterResponse(res);
  res.set_header("Retry-After", "2");
  if (WantsPage(req)) {
    SendPlainPage(res, 503, "dozscan is busy",
                  "<p>This browser has as many connections open to <code>dozscan ui</code> as it may. Close a "
                  "few of its pages or tabs and <a href=\"\">reload this one</a>.</p>");
  } else {
    SendError(res, 503, "this browser holds as many connections to dozscan as it may; close a few of its tabs");
  }
  return false;
}

// Beyond loopback: the right name, then a signed-in browser, then (but for the page itself, which
// hands it out) the token. Refusals come before the body is read, so their connections close.
httplib::Server::HandlerResponse UiServer::NetworkGate(const httplib::Request& req, httplib::Response& res) {
  using Verdict = httplib::Server::HandlerResponse;
  const auto host = Header(req, "Host");
  const auto origin = Header(req, "Origin");
  if (!host || !network_->names.KnowsHost(*host) || (origin && !network_->names.KnowsOrigin(*origin))) {
    GuardedServer::CloseAfterResponse(res);
    if (WantsPage(req)) {
      std::string list;
      for (const std::string& address : network_->names.PageAddresses())
        list += "<li><code>" + address + "</code></li>";
      SendPlainPage(res, 403, "dozscan is not served by this name",
                    "<p>Open one of the addresses that <code>dozscan ui</code> printed when it started:</p><ul>" +
                        list + "</ul><p>A name of your own can be added with <code>--host-name</code>.</p>");
    } else {
      SendError(res, 403, "this server is not addressed by that name; open one of the addresses dozscan ui printed");
    }
    return Verdict::Handled;
  }
  if (req.path == "/signin") {
    // A connection that showed no session serves this one request only; its answer says so, so that
    // the browser does not send its next request down a connection that is being closed.
    res.set_header("Connection", "close");
    return Verdict::Unhandled;
  }
  const auto cookie = CookieOf(req, kSessionCookie);
  const auto session = cookie ? network_->sessions.Find(*cookie) : std::nullopt;
  if (!session) {
    GuardedServer::CloseAfterResponse(res);
    if (WantsPage(req)) {
      res.status = 303;
      res.set_header("Location", "/signin");
    } else {
      SendError(res, 401, "sign in first", RefusalCode::SignedOut);
    }
    return Verdict::Handled;
  }
  if (!Identified("s:" + session->id, req, res)) return Verdict::Handled;
  if (session->refreshCookie) {
    res.set_header("Set-Cookie", SessionCookie(*cookie, kSessionSeconds));
    network_->sessions.CookieSent(session->id);
  }
  if (req.path == "/" && req.method == "GET") return Verdict::Unhandled;
  const auto presented = req.has_header("X-Dozscan-Token") ? Header(req, "X-Dozscan-Token") : Param(req, "token");
  if (!presented || !SameSecret(*presented, guard_.token())) {
    GuardedServer::CloseAfterResponse(res);
    SendError(res, 403, "a valid token is required");
    return Verdict::Handled;
  }
  return Verdict::Unhandled;
}

void UiServer::InstallSignIn(GuardedServer& http) {
  http.Get("/signin", [this](const httplib::Request& req, httplib::Response& res) {
    const auto cookie = CookieOf(req, kSessionCookie);
    if (cookie && network_->sessions.Find(*cookie, false)) {
      res.status = 303;
      res.set_header("Location", "/");
      return;
    }
    SendSignInPage(res, 200, "");
  });

  http.Post("/signin", [this](const httplib::Request& req, httplib::Response& res) {
    const auto address = IpAddress::Parse(req.remote_addr);
    if (!address) return SendSignInPage(res, 400, "dozscan cannot tell where this sign-in comes from.");
    // A passphrase in the address would stay in the browser's history and in logs on the way.
    if (req.target.find('?') != std::string::npos) {
      return SendSignInPage(res, 400, "dozscan takes the passphrase only from the sign-in form.");
    }
    // A browser that signed in before waits for its own failures only, never for its neighbours'.
    const auto deviceCookie = CookieOf(req, kDeviceCookie);
    const auto device = deviceCookie ? network_->devices.Verify(*deviceCookie) : std::nullopt;
    const std::string key = device ? "device:" + *device : SignInThrottle::KeyOf(*address);
    const std::string who = device ? "a known browser at " + address->ToString() : address->ToString();
    // Refused tries are logged as failed ones are, never with what was typed.
    const auto refuse = [&](std::chrono::seconds wait, const std::string& where) {
      network_->Log("dozscan ui: a sign-in from " + who + " was refused: too many failed sign-ins " + where +
                    ", wait " + Plural(wait.count(), "second"));
      res.set_header("Retry-After", std::to_string(wait.count()));
      SendSignInPage(res, 429,
                     "Too many failed sign-ins " + where + ". Try again in " + Plural(wait.count(), "second") + ".");
    };
    if (!device) {
      if (const auto wait = network_->guesses.Wait(); wait.count() > 0) return refuse(wait, "on this server");
    }
    if (const auto wait = network_->throttle.Begin(key); wait.count() > 0) {
      return refuse(wait, device ? "from this browser" : "from this address");
    }
    bool matches = false;
    try {
      const std::string passphrase = req.has_param("passphrase") ? req.get_param_value("passphrase") : "";
      std::lock_guard lock(network_->checking);
      matches = !passphrase.empty() && network_->access.passphrase->Matches(passphrase);
    } catch (...) {
      matches = false;
    }
    network_->throttle.End(key, matches);
    if (!matches) {
      if (!device) network_->guesses.Failed();
      network_->Log("dozscan ui: a failed sign-in from " + who);
      const auto next = network_->throttle.Remaining(key);
      return SendSignInPage(res, 401,
                            "That is not the passphrase. You can try again in " +
                                Plural(std::max<long long>(1, next.count()), "second") + ".");
    }
    const SessionStore::Opened session = network_->sessions.Open();
    network_->Log("dozscan ui: a browser at " + address->ToString() + " signed in");
    res.status = 303;
    res.set_header("Location", "/");
    res.set_header("Set-Cookie", SessionCookie(session.cookie, kSessionSeconds));
    res.headers.emplace("Set-Cookie", std::string(kDeviceCookie) + "=" +
                                          (device ? *deviceCookie : network_->devices.Issue()) +
                                          "; Path=/; Max-Age=31536000; Secure; HttpOnly; SameSite=Strict");
  });

  http.Post("/signout", [this](const httplib::Request& req, httplib::Response& res) {
    if (const auto cookie = CookieOf(req, kSessionCookie)) network_->sessions.Close(*cookie);
    res.set_header("Set-Cookie", SessionCookie("", 0));
    SendJson(res, 200, R"({"signedOut":true})");
  });

  http.Post("/api/take", [this](const httplib::Request& req, httplib::Response& res) {
    if (auto refusal = network_->seat.TakeOver(network_->Who(req)))
      return SendError(res, 409, refusal->text, refusal->code);
    SendJson(res, 202, R"({"accepted":true})");
  });
}

void UiServer::InstallRoutes(GuardedServer& http) {
  http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) { return Gate(req, res); });
  if (network_) InstallSignIn(http);

  http.Get("/", [this](const httplib::Request&, httplib::Response& res) {
    ServeAsset(*FindAsset("/index.html"), guard_.token(), res, network_ ? "sign-in" : "token");
  });
  http.Get(R"(/assets/([A-Za-z0-9_.-]+))", [this](const httplib::Request& req, httplib::Response& res) {
    const EmbeddedAsset* asset = FindAsset("/" + req.matches[1].str());
    if (!asset) return SendError(res, 404, "no such file");
    ServeAsset(*asset, guard_.token(), res);
  });

  http.Get("/api/snapshot",
           [this](const httplib::Request&, httplib::Response& res) { SendJson(res, 200, ui_.CurrentState()); });

  InstallEventStream(http);
  InstallWindowRoutes(http);
  InstallFileRoutes(http);

  // Beyond loopback, changing the document is for the browser at the controls, as naming scans is.
  if (DocumentPort* documents = ui_.Documents()) {
    InstallDocumentRoutes(http, *documents,
                          [this](const httplib::Request& req, httplib::Response& res) { return Seated(req, res); });
  }
}

}  // namespace app::ui
