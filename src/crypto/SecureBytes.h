// Byte buffers for secrets: passwords and keys are wiped (OPENSSL_cleanse)
// whenever their memory is given back, including on reallocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vortana::crypto {

void wipe(void* data, std::size_t size);

template <typename T>
struct CleansingAllocator {
  using value_type = T;
  CleansingAllocator() = default;
  template <typename U>
  CleansingAllocator(const CleansingAllocator<U>&) {}  // NOLINT: allocator conversion
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) {
    wipe(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  friend bool operator==(const CleansingAllocator&, const CleansingAllocator&) { return true; }
};

using SecureBytes = std::vector<std::uint8_t, CleansingAllocator<std::uint8_t>>;

inline SecureBytes secureCopy(std::span<const std::uint8_t> bytes) { return SecureBytes(bytes.begin(), bytes.end()); }
inline SecureBytes secureCopy(std::string_view text) { return SecureBytes(text.begin(), text.end()); }

}  // namespace vortana::crypto
