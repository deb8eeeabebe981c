// What the recogniser makes of a page: lines of words, each with its place in the page's pixels. The
// PDF's text layer and the plain text out are both made from it.
#pragma once

#include <string>
#include <vector>

namespace host {

struct OcrWord {
  std::string text;                              // UTF-8
  int left = 0, top = 0, right = 0, bottom = 0;  // pixels, top left origin, right and bottom exclusive
};

struct OcrLine {
  int top = 0, bottom = 0;
  int baseline = 0;  // pixels from the top, where the letters of the line sit
  std::vector<OcrWord> words;
};

}  // namespace host
