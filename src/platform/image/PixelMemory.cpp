#include "platform/image/PixelMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace vortana {
namespace {

constexpr std::size_t kHugePage = 2u << 20;
constexpr std::size_t kLargeRaster = 8u << 20;
// Enough for a render's picture, its blurred copy and the result.
constexpr std::size_t kKeptBlocks = 4;

std::size_t mappedSize(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// A fresh mapping of `size` bytes starting on a huge-page boundary.
std::uint8_t* mapAligned(std::size_t size) {
  void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  auto* base = static_cast<std::uint8_t*>(raw);
  const std::size_t lead = (kHugePage - reinterpret_cast<std::uintptr_t>(base) % kHugePage) % kHugePage;
  if (lead > 0) ::munmap(base, lead);
  if (kHugePage - lead > 0) ::munmap(base + lead + size, kHugePage - lead);
  ::madvise(base + lead, size, MADV_HUGEPAGE);
  return base + lead;
}

class KeptBlocks {
 public:
  // A kept block of exactly `size` bytes, or null. Blocks of other sizes
  // are unmapped: a picture of a new size means the old ones are done.
  std::uint8_t* take(std::size_t size) {
    std::lock_guard lock(mutex_);
    std::uint8_t* found = nullptr;
    std::erase_if(blocks_, [&](const Block& b) {
      if (b.size == size && found == nullptr) {
        found = b.pixels;
        return true;
      }
      if (b.size != size) {
        ::munmap(b.pixels, b.size);
        return true;
      }
      return false;
    });
    return found;
  }

  void keep(std::uint8_t* pixels, std::size_t size) {
    std::lock_guard lock(mutex_);
    if (blocks_.size() < kKeptBlocks) {
      blocks_.push_back({pixels, size});
    } else {
      ::munmap(pixels, size);
    }
  }

 private:
  struct Block {
    std::uint8_t* pixels;
    std::size_t size;
  };
  std::mutex mutex_;
  std::vector<Block> blocks_;
};

KeptBlocks& keptBlocks() {
  static auto* blocks = new KeptBlocks;  // never destroyed: rasters may outlive static destruction
  return *blocks;
}

}  // namespace

std::uint8_t* allocatePixels(std::size_t bytes) {
  if (bytes < kLargeRaster) {
    void* p = std::malloc(bytes);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<std::uint8_t*>(p);
  }
  const std::size_t size = mappedSize(bytes);
  if (std::uint8_t* kept = keptBlocks().take(size)) return kept;
  return mapAligned(size);
}

void releasePixels(std::uint8_t* pixels, std::size_t bytes) {
  if (pixels == nullptr) return;
  if (bytes < kLargeRaster) {
    std::free(pixels);
  } else {
    keptBlocks().keep(pixels, mappedSize(bytes));
  }
}

}  // namespace vortana
