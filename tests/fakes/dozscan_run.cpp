/*
 * Turns a list of words into the argument count and pointers that app::RunDozscan takes, and calls
 * it within the test's process.
 */
#include "tests/fakes/dozscan_run.h"

#include "app/cli/cli.h"

namespace fakes {

int RunDozscan(std::vector<std::string> args, std::ostringstream& out, std::ostringstream& err) {
  args.insert(args.begin(), "dozscan");
  std::vector<const char*> argv;
  argv.reserve(args.size());
  // The pointers refer to the strings in args, which must not change from here on.
  for (const std::string& a : args) argv.push_back(a.c_str());
  out.str("");
  err.str("");
  return app::RunDozscan(static_cast<int>(argv.size()), argv.data(), out, err);
}

}  // namespace fakes
