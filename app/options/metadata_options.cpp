/*
 * Registers the PDF text options and the plain-PDF flag with CLI11 and keeps the option pointers,
 * from which Given() tells whether the user wrote one. CLI11 writes into the struct's fields
 * during the parse, so the struct must stay alive and in place until then.
 */
#include "app/options/metadata_options.h"

#include <CLI/CLI.hpp>

#include "host/documents/metadata_text.h"

namespace app {
namespace {

CLI::Option* AddText(CLI::App& command, const char* name, std::string& value, const char* what) {
  // CLI11 takes an empty result as a pass and other text as the error to show.
  return command.add_option(name, value, what)
      ->type_name("TEXT")
      ->check(CLI::Validator([](std::string& text) { return host::WhyNotMetadataText(text); }, ""));
}

}  // namespace

bool MetadataOptions::Given() const {
  // Uses are counted, so an option given with its default value counts too.
  for (const CLI::Option* option : {title, author, subject, keywords, plain}) {
    if (option != nullptr && option->count() > 0) return true;
  }
  return false;
}

void AddMetadataOptions(CLI::App& command, MetadataOptions& o) {
  o.title = AddText(command, "--title", o.texts.title, "the PDF's title (UTF-8)");
  o.author = AddText(command, "--author", o.texts.author, "the PDF's author (UTF-8)");
  o.subject = AddText(command, "--subject", o.texts.subject, "what the PDF is about (UTF-8)");
  o.keywords = AddText(command, "--keywords", o.texts.keywords, "the PDF's keywords, as one text (UTF-8)");
  o.plain = command.add_flag("--pdf-plain", o.pdfPlain,
                             "write a plain PDF instead of PDF/A-2b (the archival PDF written by default)");
}

}  // namespace app
