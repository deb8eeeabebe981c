/*
 * Keeps a fixed table of file paths that a signal handler can walk without allocating or locking.
 * Constructing a registration claims a slot and fills it; the object then carries only the slot's
 * index until releasing it frees the slot for reuse.
 */
#include "host/temp_registry.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <utility>

namespace host {
namespace {

constexpr std::size_t kSlots = 16;
constexpr std::size_t kPathBytes = 4096;

// free -> writing (the path is being copied) -> live -> free. Only a live slot is read by the
// handler, so it never sees a path half written.
enum SlotState : int { kFree, kWriting, kLive };

struct Slot {
  std::atomic<int> state{kFree};
  char path[kPathBytes];
};

std::array<Slot, kSlots> gSlots;
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

TemporaryFileRegistration::TemporaryFileRegistration(const std::string& path) {
  // 4095 bytes still fit, as the terminating null takes the last one.
  if (path.empty() || path.size() >= kPathBytes) return;
  for (std::size_t i = 0; i < kSlots; ++i) {
    // Set anew each round, since a failed exchange overwrites it with the state found.
    int expected = kFree;
    if (!gSlots[i].state.compare_exchange_strong(expected, kWriting)) continue;
    std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
    gSlots[i].state.store(kLive);
    slot_ = static_cast<int>(i);
    return;
  }
}

// Leaves the source at -1, so its destructor cannot free the moved slot.
TemporaryFileRegistration::TemporaryFileRegistration(TemporaryFileRegistration&& other) noexcept
    : slot_(std::exchange(other.slot_, -1)) {}

TemporaryFileRegistration& TemporaryFileRegistration::operator=(TemporaryFileRegistration&& other) noexcept {
  if (this != &other) {
    // Without this the old index would be lost and its slot stay live.
    Release();
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

void TemporaryFileRegistration::Release() noexcept {
  if (slot_ < 0) return;
  gSlots[static_cast<std::size_t>(slot_)].state.store(kFree);
  slot_ = -1;
}

void RemoveTemporaryFilesNow() noexcept {
  for (Slot& slot : gSlots) {
    if (slot.state.load() == kLive) ::unlink(slot.path);
  }
}

}  // namespace host
