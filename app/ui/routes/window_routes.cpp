// The routes that work the windows: actions, dialogs, the selection, stopping, and the choices for scans.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "app/ui/routes/action_request.h"
#include "app/ui/server/http_replies.h"
#include "app/ui/server/ui_server.h"
#include "app/ui/server/ui_server_network.h"

namespace app::ui {
namespace {

using json = nlohmann::json;

// Yields nothing for a missing field, a number written with a fraction, or a value outside the
// signed 16-bit range, so 12.0 and 40000 both count as absent and the caller needs one check.
std::optional<int> IntField(const json& body, const char* name) {
  if (!body.contains(name) || !body.at(name).is_number_integer()) return std::nullopt;
  // Read at 64 bits so that the range is tested before narrowing: 4294967297 cut to 32 bits would
  // be 1 and pass.
  const auto value = body.at(name).get<std::int64_t>();
  if (value < -32768 || value > 32767) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

// Without a network there is no seat, and every request may act. When this returns false the 409
// is already in `res`, so a caller must return at once and write nothing more.
bool UiServer::Seated(const httplib::Request& req, httplib::Response& res) {
  if (!network_) return true;
  if (auto refusal = network_->seat.Act(network_->Who(req))) {
    SendError(res, 409, *refusal, RefusalCode::SeatTaken);
    return false;
  }
  return true;
}

// Runs once for each listener, so the handlers capture just `this` and share one port and one
// seat. Gate, the pre-routing handler, has let a request through before any of them runs; a 202
// says that the port took it.
void UiServer::InstallWindowRoutes(GuardedServer& http) {
  http.Post("/api/action", [this](const httplib::Request& req, httplib::Response& res) {
    // A watcher's body is never parsed: it is refused on who sent it.
    if (!Seated(req, res)) return;
    auto parsed = ParseActionRequest(std::string_view(req.body));
    if (auto* reason = std::get_if<std::string>(&parsed)) return SendError(res, 400, *reason);
    if (auto refusal = ui_.SubmitAction(std::get<ActionRequest>(parsed))) {
      return SendError(res, *refusal);
    }
    SendJson(res, 202, R"({"accepted":true})");
  });

  http.Post("/api/open", [this](const httplib::Request& req, httplib::Response& res) {
    if (network_ && !network_->seat.MayAct(network_->Who(req)))
      return SendError(res, 409, kInUseElsewhere, RefusalCode::SeatTaken);
    // With exceptions off, a body that is not JSON parses to a discarded value, which is no
    // object, so it ends in the same 400.
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("dialog") || !body.at("dialog").is_string()) {
      return SendError(res, 400, "\"dialog\" must be \"settings\" or \"hardware\"");
    }
    const auto dialog = body.at("dialog").get<std::string>();
    if (dialog != "settings" && dialog != "hardware") {
      return SendError(res, 400, "unknown dialog \"" + dialog + "\"");
    }
    if (!network_) {
      if (auto refusal = ui_.OpenDialog(dialog)) return SendError(res, *refusal);
      return SendJson(res, 202, R"({"accepted":true})");
    }
    // The seat's callback can hand back a reason alone, so the port's whole refusal, with its
    // status and code, is kept out here.
    std::optional<Refusal> portRefusal;
    const auto seatRefusal = network_->seat.Open(network_->Who(req), [&]() -> std::optional<std::string> {
      portRefusal = ui_.OpenDialog(dialog);
      if (portRefusal) return portRefusal->reason;
      return std::nullopt;
    });
    // Asked before the seat's answer: a refusal by the port may come back through the seat as
    // text, and would then go out as a 409 with the seat-taken code.
    if (portRefusal) return SendError(res, *portRefusal);
    if (seatRefusal) return SendError(res, 409, *seatRefusal, RefusalCode::SeatTaken);
    SendJson(res, 202, R"({"accepted":true})");
  });

  http.Post("/api/selection", [this](const httplib::Request& req, httplib::Response& res) {
    if (!Seated(req, res)) return;
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object()) return SendError(res, 400, "the selection must be a JSON object");
    const auto left = IntField(body, "left"), top = IntField(body, "top");
    const auto right = IntField(body, "right"), bottom = IntField(body, "bottom");
    if (!left || !top || !right || !bottom) {
      return SendError(res, 400, "\"left\", \"top\", \"right\" and \"bottom\" must be 16-bit integers");
    }
    // Right and bottom must lie strictly beyond left and top: 10 to 10 is refused, 10 to 11
    // passes, and negative edges are allowed.
    if (*left >= *right || *top >= *bottom) return SendError(res, 400, "the selection is empty");
    if (auto refusal = ui_.SetSelection({*left, *top, *right, *bottom})) {
      return SendError(res, *refusal);
    }
    SendJson(res, 202, R"({"accepted":true})");
  });

  http.Post("/api/stop", [this](const httplib::Request& req, httplib::Response& res) {
    if (!Seated(req, res)) return;
    if (auto refusal = ui_.RequestStop()) return SendError(res, *refusal);
    SendJson(res, 202, R"({"accepted":true})");
  });

  http.Post("/api/output", [this](const httplib::Request& req, httplib::Response& res) {
    if (!Seated(req, res)) return;
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("format") || !body.at("format").is_string() || !body.contains("pattern") ||
        !body.at("pattern").is_string()) {
      return SendError(res, 400, "\"format\" and \"pattern\" must be strings");
    }
    // Just the types are checked above, so empty strings reach the port, which may still refuse
    // them with a status of its own.
    if (auto refusal = ui_.SetScanNaming(body.at("format").get<std::string>(), body.at("pattern").get<std::string>())) {
      return SendError(res, *refusal);
    }
    SendJson(res, 202, R"({"accepted":true})");
  });

  http.Post("/api/processing", [this](const httplib::Request& req, httplib::Response& res) {
    const json body = json::parse(req.body, nullptr, false);
    AutoChoices choices;
    const std::pair<const char*, bool*> fields[] = {{"deskew", &choices.deskew},
                                                    {"autoRotate", &choices.autoRotate},
                                                    {"crop", &choices.crop},
                                                    {"skipBlank", &choices.skipBlank}};
    // Each value lands in the local `choices`, so a missing or non-boolean field ends in a 400
    // with nothing changed; no default stands in for it.
    for (const auto& [name, value] : fields) {
      if (!body.is_object() || !body.contains(name) || !body.at(name).is_boolean()) {
        return SendError(res, 400, "\"deskew\", \"autoRotate\", \"crop\" and \"skipBlank\" must be true or false");
      }
      *value = body.at(name).get<bool>();
    }
    if (!Seated(req, res)) return;
    if (auto refusal = ui_.SetAutoProcessing(choices)) return SendError(res, *refusal);
    SendJson(res, 202, R"({"accepted":true})");
  });
}

}  // namespace app::ui
