// Linked into dozscan and every test program. In a sanitizer build: The leak check normally runs as the very last
// exit handler, after the loader has run the exit code of every library. Libraries that come with a
// module opened at run time (PoDoFo and Tesseract bring GnuTLS, through curl) allocate their
// thread-local blocks on first use, and GnuTLS first uses its own in its exit code. The sanitizer
// runtime of this toolchain guesses the bounds of such a block from the word before it when the block
// starts 16 bytes into a page; under the address sanitizer's allocator that word is its chunk header,
// the guess is a range of 64 GiB at a small address, and the checker's tracer dies reading it
// ("Tracer caught signal 11", whichever way the heap happened to lie). Checking from a handler that
// is registered after the loader's own runs the same full check while every library is still loaded,
// before any of their exit code, and the check at the end is then skipped by the runtime itself.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

#include <cstdlib>

namespace {

const bool kRegistered = [] { return std::atexit([] { __lsan_do_leak_check(); }) == 0; }();

}  // namespace
#endif
