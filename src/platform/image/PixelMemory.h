// Memory for picture rasters.
//
// Small rasters come from the heap. Large ones are mappings of their own,
// aligned to 2 MiB and backed by transparent huge pages (a 12-megapixel
// picture takes a few dozen page faults instead of 12,000). A freed large
// raster is kept for the next one of the same size: a render allocates and
// frees the same few picture-sized blocks, and a fresh block costs the
// kernel 48 MB of zeroing (on the test machine about a fifth of a look's
// render). At most a few blocks are kept, all of one size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vortana {

// Throws std::bad_alloc when the memory is not there.
std::uint8_t* allocatePixels(std::size_t bytes);
// Gives back what allocatePixels(bytes) returned.
void releasePixels(std::uint8_t* pixels, std::size_t bytes);

}  // namespace vortana
