// Large buffers (whole table files held in memory) and the machine's memory size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {

// Buffers at least this big come from largeAlloc.
constexpr std::size_t kLargeBuffer = std::size_t(4) << 20;

// Fresh anonymous memory, its first page at a 2 MiB boundary and asked to be backed by huge
// pages where the system allows: a buffer filled at once then costs a handful of page faults
// instead of one per 4 KiB, which on a busy or virtual machine costs more than reading the file.
// Reads as zeros; no more memory is taken than `bytes` rounded to a page. Throws std::bad_alloc.
void* largeAlloc(std::size_t bytes);
// `bytes` as given to largeAlloc.
void largeFree(void* p, std::size_t bytes) noexcept;

// Physical memory of the machine in bytes (0 when unknown).
std::uint64_t physicalMemory();

}  // namespace os
