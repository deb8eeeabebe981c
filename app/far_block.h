// A block whose far address the host hands to a dialog; registered for as long as it lives.
#pragma once

#include "win16/kernel/selector.h"
#include "win16/types.h"

namespace app {

template <class T>
class FarBlock {
 public:
  FarBlock() : selector_(win16::RegisterSegment(&value, sizeof(T))) {}
  ~FarBlock() { win16::UnregisterSegment(selector_); }
  FarBlock(const FarBlock&) = delete;
  FarBlock& operator=(const FarBlock&) = delete;
  FARADDR Address() const { return win16::FarAddressOf(selector_, &value); }
  T value{};

 private:
  WORD selector_;
};

}  // namespace app
