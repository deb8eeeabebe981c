// The answers every route of the page's server gives the same way.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

namespace app::ui {

// A refusal as the page's script reads it: the status and {"error": reason}.
inline void SendError(httplib::Response& res, int status, const std::string& reason) {
  res.status = status;
  res.set_content(nlohmann::json{{"error", reason}}.dump(), "application/json");
}

}  // namespace app::ui
