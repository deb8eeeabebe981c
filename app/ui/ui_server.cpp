/*
 * Serves the page and its API to a browser on this machine, turning HTTP requests into calls on a
 * UiPort. The constructor binds the port and installs the routes, Start() answers on a thread of
 * its own, and Stop() ends that thread. A pre-routing handler sets the common headers and lets the
 * access guard refuse a request before a route sees it. The POST handlers here check only the
 * shape of the body; the port decides the rest, and a refusal from it becomes a status with a JSON
 * reason. A 202 means accepted, not done: the outcome reaches the page through the event stream.
 */
#include "app/ui/ui_server.h"

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/ui/document_routes.h"
#include "app/ui/embedded_assets.h"

namespace app::ui {
namespace {

using json = nlohmann::json;

// Given to httplib as its payload limit, so a body of more than 65,536 bytes is turned away before
// a handler parses it.
constexpr std::size_t kMaxBody = 64 * 1024;
// A silent stream is probed this often, so that the thread of a closed tab comes back soon.
constexpr std::chrono::seconds kKeepAlive{2};

// The JSON library escapes the reason, so quotes in it cannot break the body. Its dump() throws on
// text that is not UTF-8, so a reason must be UTF-8.
void SendError(httplib::Response& res, int status, const std::string& reason) {
  res.status = status;
  res.set_content(json{{"error", reason}}.dump(), "application/json");
}

// A person who opens the address without its token (or by another name) gets a page that says what
// to do, not a line of JSON.
void SendRefusalPage(httplib::Response& res, const std::string& authority, bool wrongAddress) {
  // The authority goes into the markup unescaped. It must be the guard's own value, as the caller
  // passes it, and not the Host header of the request.
  const std::string advice =
      wrongAddress ? "<p>This page is served only as <b>http://" + authority +
                         "/</b>, the address that <code>dozscan ui</code> printed when it started. Open that "
                         "address exactly as printed.</p>"
                   : "<p>The address is missing its token, or the token is not the one of this <code>dozscan "
                     "ui</code>. Open the whole address that <code>dozscan ui</code> printed when it started, "
                     "for example <code>http://" +
                         authority +
                         "/?token=&hellip;</code>. The token keeps other programs and web sites away from "
                         "the scanner.</p><p>A <code>dozscan ui</code> that was started again printed a new "
                         "address.</p>";
  res.status = 403;
  // The page's own policy would forbid the inline style; this page has no script at all.
  res.headers.erase("Content-Security-Policy");
  // httplib's set_header adds to a multimap instead of replacing. Without the erase above, the
  // browser would get both policies and enforce both.
  res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
  res.set_content(
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>dozscan: open the printed "
      "address</title><style>body{font:15px/1.5 sans-serif;max-width:40em;margin:3em auto;padding:0 1em}"
      "code,b{font-family:monospace}</style></head><body><h1>dozscan cannot show this page</h1>" +
          advice + "</body></html>\n",
      "text/html; charset=utf-8");
}

bool WantsPage(const httplib::Request& req) {
  return req.method == "GET" &&
         (req.path == "/" || req.get_header_value("Accept").find("text/html") != std::string::npos);
}

void SendJson(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, "application/json");
}

// An absent header gives nullopt, which the guard can tell from a wrong value. The view points
// into the request's own storage, so it must not outlive the request.
std::optional<std::string_view> Header(const httplib::Request& req, const char* name) {
  if (!req.has_header(name)) return std::nullopt;
  // A repeated header is ambiguous; treat it as a value that cannot match.
  if (req.get_header_value_count(name) != 1) return std::string_view("\n");
  const auto range = req.headers.equal_range(name);
  return std::string_view(range.first->second);
}

// Follows the rules of Header(): "?token=a&token=b" gives the value that cannot match, and does
// not pick one of the two.
std::optional<std::string_view> Param(const httplib::Request& req, const char* name) {
  if (!req.has_param(name)) return std::nullopt;
  if (req.get_param_value_count(name) != 1) return std::string_view("\n");
  const auto range = req.params.equal_range(name);
  return std::string_view(range.first->second);
}

std::string Replace(std::string text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a replacement that contains the pattern is not
  // replaced again. The pattern must not be empty, or the loop would find a match at every step
  // and not end.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Subresources are fetched by the browser without our header, so their URLs carry the token.
std::string WithTokenInUrls(const EmbeddedAsset& asset, const std::string& token) {
  std::string text(AssetText(asset));
  // HTML marks the places with a placeholder. Other text is searched for font URLs with the
  // closing parenthesis: "url(a.woff2)" becomes "url(a.woff2?token=T)". A quoted URL ends in
  // another character before the parenthesis and would stay without its token.
  if (std::string_view(asset.url).ends_with(".html")) return Replace(std::move(text), "{{token}}", token);
  text = Replace(std::move(text), ".woff2)", ".woff2?token=" + token + ")");
  return Replace(std::move(text), ".woff)", ".woff?token=" + token + ")");
}

// Missing, non-integer and out-of-range fields all give nullopt, so callers need one error message
// for them. For example 40000, 3.0 and "3" are all turned down. The range is that of INT16, to
// which the session narrows the coordinates later.
std::optional<int> IntField(const json& body, const char* name) {
  if (!body.contains(name) || !body.at(name).is_number_integer()) return std::nullopt;
  const auto value = body.at(name).get<std::int64_t>();
  if (value < -32768 || value > 32767) return std::nullopt;
  return static_cast<int>(value);
}

void ServeAsset(const EmbeddedAsset& asset, const std::string& token, httplib::Response& res) {
  const std::string_view type = ContentTypeFor(asset.url);
  // Only text is rewritten; a font or picture must go out byte for byte.
  if (type.starts_with("text/")) {
    res.set_content(WithTokenInUrls(asset, token), std::string(type));
  } else {
    res.set_content(std::string(AssetText(asset)), std::string(type));
  }
}

}  // namespace

// Binding happens here and not in Start(), so that port() and the guard know the real port before
// the first request is answered. Both ways of binding report failure as a port below 1, which the
// check turns into the exception.
UiServer::UiServer(UiPort& port, int tcpPort, std::string token, const ServerLimits& limits)
    : ui_(port), http_(std::make_unique<GuardedServer>(limits)), port_(0), guard_(token, 0) {
  http_->set_payload_max_length(kMaxBody);
  if (tcpPort == 0) {
    port_ = http_->bind_to_any_port("127.0.0.1");
  } else {
    port_ = http_->bind_to_port("127.0.0.1", tcpPort) ? tcpPort : -1;
  }
  if (port_ <= 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(tcpPort));
  }
  http_->WidenBacklog();
  // The first guard was built with port 0, because the real port is known only after binding. The
  // initializer copied the token, so it can still be moved here. No listener thread runs yet, so
  // nobody reads the guard while it is replaced.
  guard_ = AccessGuard(std::move(token), port_);
  InstallRoutes();
}

// The listener thread uses this object, and destroying a std::thread that is still joinable ends
// the process, so it has to be joined first.
UiServer::~UiServer() { Stop(); }

// Call it once: assigning to a std::thread that is still running ends the process.
void UiServer::Start() {
  listener_ = std::thread([this] { http_->listen_after_bind(); });
}

void UiServer::Stop() {
  // The flag is set before the join because event streams look at it to end themselves; a silent
  // one may notice only after its two-second wait. A second caller returns at once, even while the
  // first is still joining.
  if (stopping_.exchange(true)) return;
  http_->stop();
  if (listener_.joinable()) listener_.join();
}

void UiServer::InstallRoutes() {
  // The headers are set before the verdict, so refusals carry them too. Handled ends the request
  // here; Unhandled passes it on to the routes.
  http_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Content-Security-Policy",
                   "default-src 'self'; img-src 'self' data:; style-src 'self'; font-src 'self'; "
                   "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
    // The token may come in the query, for URLs the browser loads by itself, or in a header. The
    // views borrow from the request and are used only within this call.
    const RequestCredentials credentials{Header(req, "Host"), Header(req, "Origin"), Param(req, "token"),
                                         Header(req, "X-Dozscan-Token")};
    if (auto refusal = guard_.Refusal(credentials)) {
      // The refusal comes before the body is read, so the connection cannot carry another request.
      GuardedServer::CloseAfterResponse(res);
      if (WantsPage(req)) {
        const std::string origin = "http://" + guard_.authority();
        // Picks the advice: a missing or different Host, or an Origin other than the page's own,
        // points to the address. Otherwise the page blames the token.
        const bool wrongAddress = !credentials.host || *credentials.host != guard_.authority() ||
                                  (credentials.origin && *credentials.origin != origin);
        SendRefusalPage(res, guard_.authority(), wrongAddress);
      } else {
        SendError(res, 403, *refusal);
      }
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // Relies on /index.html being among the embedded assets, since the result is dereferenced
  // without a test.
  http_->Get("/", [this](const httplib::Request&, httplib::Response& res) {
    ServeAsset(*FindAsset("/index.html"), guard_.token(), res);
  });
  // Assets are looked up without the /assets prefix: /assets/app.css asks for "/app.css". The
  // pattern has no slash, so names are flat.
  http_->Get(R"(/assets/([A-Za-z0-9_.-]+))", [this](const httplib::Request& req, httplib::Response& res) {
    const EmbeddedAsset* asset = FindAsset("/" + req.matches[1].str());
    if (!asset) return SendError(res, 404, "no such file");
    ServeAsset(*asset, guard_.token(), res);
  });

  http_->Get("/api/snapshot",
             [this](const httplib::Request&, httplib::Response& res) { SendJson(res, 200, ui_.CurrentState()); });

  http_->Get("/api/events", [this](const httplib::Request&, httplib::Response& res) {
    // Counting before comparing keeps two requests from both taking the last place. With a limit
    // of 4, the fifth stream reads 4, gives its place back and gets the 503. An admitted stream
    // gives its place back in the release callback at the end.
    if (openStreams_.fetch_add(1) >= http_->limits().eventStreams) {
      openStreams_.fetch_sub(1);
      GuardedServer::CloseAfterResponse(res);
      return SendError(res, 503, "dozscan follows too many browsers already");
    }
    // The provider outlives this handler and is called again for each message, so the last version
    // sent is kept on the heap. Starting at 0 makes the first state with a higher version count as
    // new.
    auto seen = std::make_shared<std::uint64_t>(0);
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, seen](std::size_t, httplib::DataSink& sink) {
          const FeedState state = ui_.Feed().WaitNewer(*seen, kKeepAlive);
          if (!sink.is_writable()) return false;
          if (stopping_ || ui_.Feed().closed()) {
            // The last word, so the page can tell a stop from a lost connection.
            static const std::string farewell = "event: stopped\ndata: {}\n\n";
            sink.write(farewell.data(), farewell.size());
            return false;
          }
          std::string message;
          // Each event carries the whole state, so a slow stream may jump from version 5 to 8 and
          // miss nothing the page needs. The state must be a single line, because a raw newline
          // would end the data field.
          if (state.version > *seen) {
            *seen = state.version;
            message = "id: " + std::to_string(state.version) + "\nevent: state\ndata: " + state.state + "\n\n";
          } else {
            // A line that starts with a colon is ignored by the browser's event parser; it is sent
            // to find out whether the connection still takes data.
            message = ": keep-alive\n\n";
          }
          return sink.write(message.data(), message.size());
        },
        [this](bool) { openStreams_.fetch_sub(1); });
  });

  http_->Post("/api/action", [this](const httplib::Request& req, httplib::Response& res) {
    auto parsed = ParseActionRequest(std::string_view(req.body));
    if (auto* reason = std::get_if<std::string>(&parsed)) return SendError(res, 400, *reason);
    if (auto refusal = ui_.SubmitAction(std::get<ActionRequest>(parsed))) {
      return SendError(res, refusal->status, refusal->reason);
    }
    SendJson(res, 202, R"({"accepted":true})");
  });

  http_->Post("/api/open", [this](const httplib::Request& req, httplib::Response& res) {
    // With exceptions off, bad JSON gives a discarded value, for which is_object() is false, so it
    // ends in the 400 as well.
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("dialog") || !body.at("dialog").is_string()) {
      return SendError(res, 400, "\"dialog\" must be \"settings\" or \"hardware\"");
    }
    const auto dialog = body.at("dialog").get<std::string>();
    if (dialog != "settings" && dialog != "hardware") {
      return SendError(res, 400, "unknown dialog \"" + dialog + "\"");
    }
    if (auto refusal = ui_.OpenDialog(dialog)) return SendError(res, refusal->status, refusal->reason);
    SendJson(res, 202, R"({"accepted":true})");
  });

  http_->Post("/api/selection", [this](const httplib::Request& req, httplib::Response& res) {
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object()) return SendError(res, 400, "the selection must be a JSON object");
    const auto left = IntField(body, "left"), top = IntField(body, "top");
    const auto right = IntField(body, "right"), bottom = IntField(body, "bottom");
    if (!left || !top || !right || !bottom) {
      return SendError(res, 400, "\"left\", \"top\", \"right\" and \"bottom\" must be 16-bit integers");
    }
    // Right and bottom are exclusive: left 10 with right 10 is empty, with right 11 it is one
    // wide. Negative values pass here, as the session cuts the selection to the page.
    if (*left >= *right || *top >= *bottom) return SendError(res, 400, "the selection is empty");
    if (auto refusal = ui_.SetSelection({*left, *top, *right, *bottom})) {
      return SendError(res, refusal->status, refusal->reason);
    }
    SendJson(res, 202, R"({"accepted":true})");
  });

  http_->Post("/api/stop", [this](const httplib::Request&, httplib::Response& res) {
    if (auto refusal = ui_.RequestStop()) return SendError(res, refusal->status, refusal->reason);
    SendJson(res, 202, R"({"accepted":true})");
  });

  http_->Post("/api/output", [this](const httplib::Request& req, httplib::Response& res) {
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("format") || !body.at("format").is_string() || !body.contains("pattern") ||
        !body.at("pattern").is_string()) {
      return SendError(res, 400, "\"format\" and \"pattern\" must be strings");
    }
    // Only the types were checked here; whether the format and the pattern are usable is for the
    // port to say.
    if (auto refusal = ui_.SetScanNaming(body.at("format").get<std::string>(), body.at("pattern").get<std::string>())) {
      return SendError(res, refusal->status, refusal->reason);
    }
    SendJson(res, 202, R"({"accepted":true})");
  });

  http_->Get("/api/preview.png", [this](const httplib::Request&, httplib::Response& res) {
    auto png = ui_.PreviewPng();
    if (!png) return SendError(res, 404, "no prescan yet");
    res.set_content(std::move(*png), "image/png");
  });

  http_->Get(R"(/api/files/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    const auto path = ui_.WrittenFile(req.matches[1].str());
    if (!path) return SendError(res, 404, "no such scan");
    std::ifstream file(*path, std::ios::binary);
    if (!file) return SendError(res, 404, "the scan can no longer be read");
    // The whole file is read before the answer starts, so each download holds the full scan in
    // memory.
    std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::string name = path->filename().string();
    res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
    res.set_content(std::move(bytes), std::string(ContentTypeFor(name)));
  });

  // A port without documents returns null, and then those routes are not installed at all.
  if (DocumentPort* documents = ui_.Documents()) InstallDocumentRoutes(*http_, *documents);
}

}  // namespace app::ui
