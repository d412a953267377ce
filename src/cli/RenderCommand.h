// `vortana render`: pictures through the film looks, exactly as the edit
// screen renders them (set-up, then the chain), without the render cache.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/BatchInputs.h"

namespace vortana {

struct RenderOptions {
  std::vector<std::filesystem::path> inputs;  // files, folders, "-" for standard input
  bool recursive = false;                     // folders: the folders inside them too
  int look = 0;                               // 0 … 4
  std::string userLook;                       // a look of one's own by name (then `look` is not read)
  bool allLooks = false;                      // NAME-look0.jpg … NAME-look4.jpg
  std::filesystem::path output;               // one input and one look ("-": standard output) …
  std::filesystem::path outputDirectory;      // … or a folder
  std::optional<std::string> date;            // the stamp's text; default: the capture date
  bool noDateStamp = false;
  int intensity = 100;      // per cent of the look over the prepared picture
  std::optional<int> dust;  // fixed dust row 0 … 7; default: random
  bool json = false;        // one record per output on `out`
  std::uint64_t maxPixels = 100'000'000;
  std::filesystem::path resources;  // empty: the standard resource folder
  bool save = false;                // also save each result into the album "Vortana"
  std::filesystem::path library;    // the photo library (empty: the default one)
  bool overwrite = false;           // replace existing outputs (never an input)
  std::filesystem::path from;       // a list of more inputs, one a line ("-": standard input)
  Shard shard;                      // this process's share of the inputs
  int quality = 90;                 // JPEG quality, 1 … 100
  int maxSize = 0;                  // longest side of the outputs; 0: the picture's own size
  bool strip = false;               // write no metadata
  bool fast = false;                // with maxSize: the look runs at the output size
  Verbosity verbosity = Verbosity::Normal;
  unsigned jobs = 0;  // pictures side by side; 0: the measured best
};

// Exit status 0 when every output was written, 1 when any picture failed or
// its output was refused (the others are still done), 2 for unusable options
// or resources, or when two outputs would share one name (nothing is written
// then).
int runRender(const RenderOptions& options, std::ostream& out, std::ostream& err);

}  // namespace vortana
