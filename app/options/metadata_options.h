// What a PDF says of itself, from the command line: --title, --author, --subject, --keywords and
// --pdf-plain. The texts go into the document's information and its XMP, so each is checked to be
// a line a reader can show (host/documents/metadata_text.h).
#pragma once

#include <string>

#include "host/images/image_writer.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace app {

struct MetadataOptions {
  host::DocumentMetadata texts;
  bool pdfPlain = false;
  // Any of the above given, to refuse them for a file that is no PDF.
  bool Given() const;

  CLI::Option* title = nullptr;
  CLI::Option* author = nullptr;
  CLI::Option* subject = nullptr;
  CLI::Option* keywords = nullptr;
  CLI::Option* plain = nullptr;
};

void AddMetadataOptions(CLI::App& command, MetadataOptions& options);

}  // namespace app
