// dozscan run in process, as a shell would run it: argv[0] "dozscan", then the words given; what it
// prints lands in the two streams, emptied first, and the exit status comes back.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace fakes {

int RunDozscan(std::vector<std::string> args, std::ostringstream& out, std::ostringstream& err);

}  // namespace fakes
