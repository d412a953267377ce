// `vortana apply-lut`: pictures through a colour table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/BatchInputs.h"
#include "engine/ColorTable.h"

namespace vortana {

struct ApplyLutOptions {
  std::filesystem::path lut;                  // LUT image (tile layout) or .cube file
  std::vector<std::filesystem::path> inputs;  // files, folders, "-" for standard input
  bool recursive = false;                     // folders: the folders inside them too
  std::filesystem::path output;               // one input: the output file ("-": standard output) …
  std::filesystem::path outputDirectory;      // … or a folder for any number
  int dimension = 64;                         // steps of a LUT image's table in tiles
  std::optional<LutLayout> layout;            // a LUT image's layout; nothing: recognised
  std::uint64_t maxPixels = 100'000'000;
  bool overwrite = false;      // replace existing outputs (never an input)
  bool json = false;           // one record per picture on `out`
  std::filesystem::path from;  // a list of more inputs, one a line ("-": standard input)
  Shard shard;                 // this process's share of the inputs
  int quality = 90;            // JPEG quality, 1 … 100
  int maxSize = 0;             // longest side of the outputs; 0: the picture's own size
  bool strip = false;          // write no metadata
  Verbosity verbosity = Verbosity::Normal;
  unsigned jobs = 0;  // pictures side by side; 0: the measured best
};

// Runs the command; JSON records go to `out`, messages to `err`. Returns the exit status: 0 when
// every picture was written, 1 when any failed or its output was refused
// (the others still are), 2 for unusable options or table, or when two
// inputs would share one output (nothing is written then).
int runApplyLut(const ApplyLutOptions& options, std::ostream& out, std::ostream& err);

}  // namespace vortana
