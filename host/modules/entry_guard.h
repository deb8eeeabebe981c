// The host's operations are called from inside the driver, across a boundary where no exception may
// pass: the host's own C++ errors end there as the operation's failure result.
#pragma once

#include <utility>

namespace host {

template <class Result, class Body>
Result Guarded(Result failure, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return failure;
  }
}

}  // namespace host
