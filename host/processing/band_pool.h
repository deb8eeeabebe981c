// Helper threads kept for the page's bands. A page's steps hand out bands several times in a few
// milliseconds; threads started for each hand-out cost their start, and the cores they land on have
// often fallen idle since the last one, so the same workers stay and wait a moment before they sleep.
#pragma once

#include <functional>

namespace host::processing {

// Runs band(0) .. band(count - 1), band 0 on the caller's thread, the others on the pool's threads
// (or on threads of their own while another caller has the pool). Returns once every band has
// ended; what a band throws is the band's to catch.
void RunBands(int count, const std::function<void(int)>& band);

}  // namespace host::processing
