// libdozscan_ui.so: `dozscan ui` and everything only it needs (the HTTP server, TLS, the page), kept
// out of the executable so that a scan does not load any of it.
#include "app/ui/ui_command.h"
#include "app/ui/ui_module_entry.h"

extern "C" __attribute__((visibility("default"))) int DOZSCAN_UI_MAIN(const app::ui::UiOptions* options,
                                                                      std::ostream* out, std::ostream* err) {
  return app::ui::RunUi(*options, *out, *err);
}
