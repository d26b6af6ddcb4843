#pragma once

#include <cstddef>

namespace qd {

// Large pieces of heap memory that one owner freed, kept for the next owner that fills as much
// (the record blocks of a dataset closed and another opened, a query run again). On a virtual
// machine whose host maps guest memory on demand, the first write to each fresh page costs the
// host's work for that page even when the kernel made it present beforehand (measured here:
// about 2.5 ns a byte, as much as fetching a record of 100 bytes, and more on a loaded host),
// while memory the process still holds costs nothing more than the write. At most
// RetainedLimit bytes are kept; a piece given beyond that sends the pieces given longest ago back
// to the heap.
namespace RetainedMemory {

// Pieces smaller than this are not kept: the heap reuses small pieces itself.
constexpr size_t SmallestPiece = size_t(1) << 20;
constexpr size_t RetainedLimit = size_t(128) << 20;

// The largest kept piece of at least `least` and at most an eighth more than `bytes` bytes (its
// real size goes to `size`), or nullptr when none fits. The content is whatever was there. Free
// it with Give or std::free.
void *Take(size_t least, size_t bytes, size_t &size);

// Keeps a piece from std::malloc, std::realloc or posix_memalign of `size` bytes for a later
// Take (freeing the oldest kept pieces as far as it needs the room), or frees it when it is small
// or larger than the limit.
void Give(void *memory, size_t size);

// The bytes kept now.
size_t KeptBytes();

// Frees every kept piece.
void Release();

} // namespace RetainedMemory
} // namespace qd
