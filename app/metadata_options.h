// What a PDF says of itself, from the command line: --title, --author, --subject, --keywords and
// --pdf-plain. The texts go into the document's information and its XMP, so each is checked to be
// a line a reader can show: valid UTF-8, no control characters, at most kMaxMetadataBytes.
#pragma once

#include <cstddef>
#include <string>

#include "host/image_writer.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace app {

inline constexpr std::size_t kMaxMetadataBytes = 1000;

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

// Empty when `text` may stand in a document's metadata, else why not, to follow its name ("takes
// at most 1000 bytes, not 1200").
std::string WhyNotMetadataText(const std::string& text);

}  // namespace app
