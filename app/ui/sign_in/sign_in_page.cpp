/*
 * Builds the sign-in page as one HTML string and supplies the policy that goes with it. The form
 * posts the field named passphrase to /signin. The notice is the only part that varies, and it
 * passes through Escape before it is joined in.
 */
#include "app/ui/sign_in/sign_in_page.h"

namespace app::ui {
namespace {

// Each input character is looked at once, so the ampersands of the entities written here are not
// escaped again. Other bytes pass unchanged, which keeps UTF-8 text whole.
std::string Escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace

const char* SignInPagePolicy() {
  // Everything not named here is blocked, so a script or an image added to the page would need its
  // own directive. Inline style is allowed for the page's style element.
  return "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'; "
         "base-uri 'none'";
}

std::string SignInPage(std::string_view notice) {
  const std::string message =
      notice.empty() ? std::string() : "<p id=\"notice\" role=\"alert\">" + Escape(notice) + "</p>";
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width\"><title>dozscan: sign in</title><style>"
         "body{font:16px/1.5 sans-serif;max-width:26em;margin:3em auto;padding:0 1em}"
         "label,input,button{display:block;font:inherit}input{width:100%;box-sizing:border-box;padding:.4em;"
         "margin:.3em 0 1em}button{padding:.4em 1.4em}#notice{color:#a00000;font-weight:bold}"
         "</style></head><body><h1>Sign in to dozscan</h1>"
         "<p>The scanner on this machine is shared. Sign in with the passphrase that was set with "
         "<code>dozscan ui --set-passphrase</code>.</p>" +
         message +
         "<form method=\"post\" action=\"/signin\"><label for=\"passphrase\">Passphrase</label>"
         "<input id=\"passphrase\" name=\"passphrase\" type=\"password\" autocomplete=\"current-password\" "
         "required autofocus><button type=\"submit\">Sign in</button></form></body></html>\n";
}

}  // namespace app::ui
