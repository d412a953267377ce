// What the picture commands share: the inputs as given (files, folders,
// "-" for standard input), how much they say, and how many pictures run
// side by side.
#pragma once

#include <ostream>

#include "cli/JsonText.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/image/Decode.h"

namespace vortana {

enum class Verbosity { Quiet, Normal, Verbose };

// "-": standard input as an input, standard output as an output.
bool isStandardStream(const std::filesystem::path& path);

// One picture to work on. `relative` is the name its outputs take under
// the output folder: the file name, after the folders between it and the
// folder that was given (so "shots/2024/a.jpg" found in "shots" keeps
// "2024/a.jpg"); "stdin" for standard input.
struct InputPicture {
  std::filesystem::path path;
  std::filesystem::path relative;
};

struct ExpandedInputs {
  std::vector<InputPicture> pictures;
  // Folders that could not be read or held no pictures, and why.
  std::vector<std::pair<std::filesystem::path, std::string>> problems;
};

// A list of inputs, one a line (a file, a folder, "-"), from a file or,
// for "-", from standard input; empty lines are skipped and a CR before the
// line end is dropped. Every other byte of a line is part of the name.
Result<std::vector<std::filesystem::path>> readInputList(const std::filesystem::path& list);

// The inputs given as arguments, then those of the list `from` (when
// given); an error when the list cannot be read, standard input is asked
// for more than once, or there are no inputs at all.
Result<std::vector<std::filesystem::path>> gatherInputs(const std::vector<std::filesystem::path>& arguments,
                                                        const std::filesystem::path& from);

// A deterministic share of the inputs for one of several processes or
// machines: share `index` of `count` (1 ≤ index ≤ count) takes the pictures
// whose input index i has i mod count = index − 1. Every share expands the
// same inputs the same way, so the shares together take every picture once.
struct Shard {
  unsigned index = 1;
  unsigned count = 1;
  bool takes(std::size_t pictureIndex) const { return pictureIndex % count == index - 1; }
};
// "I/N" as typed; nothing unless both are whole numbers with 1 ≤ I ≤ N.
std::optional<Shard> parseShard(const std::string& text);

// Files stay as given; a folder gives the pictures in it (by extension:
// JPEG, PNG, HEIC/HEIF, AVIF, WebP, TIFF), sorted by name, and with
// `recursive` those of the folders below too. Hidden entries are skipped,
// folder links are not followed, and `skip` (the output folder, when it
// lies inside an input folder) is never entered, so that a second run does
// not take the first run's results as inputs.
ExpandedInputs expandInputs(const std::vector<std::filesystem::path>& given, bool recursive,
                            const std::filesystem::path& skip);

// Whether a file name looks like a picture the decoders read.
bool hasPictureExtension(const std::filesystem::path& file);

// Decodes a picture file, or standard input for "-".
Result<DecodedImage> decodeInput(const std::filesystem::path& path, const DecodeOptions& options);
// The encoded bytes of a picture file, or of standard input for "-".
Result<std::vector<std::uint8_t>> readInput(const std::filesystem::path& path);
// A decoder's failure for the input at `path`, named as decodeInput names it.
std::string inputFailure(const std::filesystem::path& path, const std::string& message);

// Writes a whole encoded picture to standard output.
Status writeStandardOutput(std::span<const std::uint8_t> bytes);

// How many pictures run side by side: `requested` (from -j) when given,
// else the measured best for this machine, never more than `pictures`.
unsigned pictureWorkers(unsigned requested, std::size_t pictures);

// Shares the cores between `workers` for the calling thread's parallel
// loops; a thread count the user set with OMP_NUM_THREADS is left alone.
// Returns the threads each picture uses.
int shareCores(unsigned workers);

// Pictures refused before any work: each said on stderr as "vortana
// COMMAND: …" and, with --json, as its record with the error; counted for
// the exit status.
class Refusals {
 public:
  Refusals(std::string command, bool json, std::ostream& out, std::ostream& err)
      : command_(std::move(command)), json_(json), out_(out), err_(err) {}
  void refuse(nlohmann::ordered_json record, const std::string& message);
  // The folders that gave no pictures, said by the first share alone (every
  // share sees them).
  void refuseFolderProblems(const ExpandedInputs& expanded, const Shard& shard);
  int count() const { return count_; }

 private:
  std::string command_;
  bool json_;
  std::ostream& out_;
  std::ostream& err_;
  int count_ = 0;
};

}  // namespace vortana
