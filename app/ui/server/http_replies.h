// The answers every route of the page's server gives the same way.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/ui/server/refusal_code.h"
#include "app/ui/session/ui_port.h"

namespace app::ui {

inline void SendJson(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, "application/json");
}

// A refusal as the page's script reads it: the status and {"error": reason, "code": code}, the code
// left out when the page has no words of its own for it.
inline void SendError(httplib::Response& res, int status, const std::string& reason,
                      RefusalCode code = RefusalCode::None) {
  res.status = status;
  nlohmann::json body{{"error", reason}};
  if (code != RefusalCode::None) body["code"] = CodeName(code);
  res.set_content(body.dump(), "application/json");
}

inline void SendError(httplib::Response& res, const Refusal& refusal) {
  SendError(res, refusal.status, refusal.reason, refusal.code);
}

}  // namespace app::ui
