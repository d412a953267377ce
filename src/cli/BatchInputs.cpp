/*
 * Turns command-line inputs into a list of pictures, and holds the I/O and threading helpers that
 * the picture commands share. gatherInputs merges the arguments with a list read from a file or
 * standard input. expandInputs then walks any given folders into sorted InputPicture entries,
 * recording unreadable or empty folders as problems that Refusals reports later. readInput and
 * writeStandardOutput move whole byte buffers through files or the standard streams, retrying
 * calls interrupted by signals. pictureWorkers picks how many pictures run at once, and shareCores
 * divides the machine's cores among them for OpenMP loops.
 */
#include "cli/BatchInputs.h"

#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "cli/OutputGuard.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileNames.h"

namespace vortana {
namespace fs = std::filesystem;

bool isStandardStream(const fs::path& path) { return path.native() == "-"; }

bool hasPictureExtension(const fs::path& file) {
  // Compared against the lowercased extension, so "A.JPG" matches ".jpg"; a name without a dot
  // gives no extension and never matches.
  static const char* const kExtensions[] = {".jpg",  ".jpeg", ".png", ".heic", ".heif",
                                            ".avif", ".webp", ".tif", ".tiff"};
  const std::string ext = lowerExtension(file);
  return std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](const char* e) { return ext == e; });
}

namespace {

// Everything on standard input, for the list of inputs or a picture (`what`
// names it in the error; empty for a picture).
Result<std::vector<std::uint8_t>> readStandardInput(const std::string& what) {
  std::vector<std::uint8_t> bytes;
  // A 64 KiB stack buffer; reads go on until ::read returns 0 at end of input, and each partial
  // read is appended as it comes.
  std::uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got == 0) return bytes;
    if (got < 0) {
      // A read cut short by a signal is retried rather than reported as a failure.
      if (errno == EINTR) continue;
      return Error{"standard input: cannot read" + (what.empty() ? std::string() : " " + what) + ": " +
                   std::strerror(errno)};
    }
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
}

bool hidden(const fs::path& path) {
  const std::string name = path.filename().string();
  return !name.empty() && name[0] == '.';
}

bool sameFolder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // An empty `skip` means there is no output folder to avoid; if the comparison itself fails (for
  // example `b` does not exist), `ec` absorbs the error and the folder is not skipped.
  return !b.empty() && fs::equivalent(a, b, ec);
}

// The pictures of `folder` (its name under the given folder: `relative`),
// and with `recursive` those of the folders inside it. A folder that cannot
// be read is said and the walk goes on; folder links are not followed, so
// the walk cannot loop.
void walk(const fs::path& folder, const fs::path& relative, bool recursive, const fs::path& skip,
          std::vector<InputPicture>& found, ExpandedInputs& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  std::vector<fs::path> folders;
  // increment(ec) ends the loop at the first error; pictures found before it stay in `found`, but
  // the folders inside are not walked.
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (hidden(path)) continue;
    std::error_code kindError;
    // is_directory follows links, so the separate link test is what keeps linked folders out of
    // the walk.
    const bool link = it->is_symlink(kindError);
    if (it->is_directory(kindError)) {
      if (recursive && !link && !sameFolder(path, skip)) folders.push_back(path);
      continue;
    }
    // An entry whose kind cannot be read fails both tests and is silently passed over.
    if (it->is_regular_file(kindError) && hasPictureExtension(path))
      found.push_back({path, relative / path.filename()});
  }
  if (ec) {
    out.problems.emplace_back(folder, folder.string() + ": cannot read the folder: " + ec.message());
    return;
  }
  for (const fs::path& inside : folders) walk(inside, relative / inside.filename(), recursive, skip, found, out);
}

void walkFolder(const fs::path& folder, bool recursive, const fs::path& skip, ExpandedInputs& out) {
  std::vector<InputPicture> found;
  const std::size_t problemsBefore = out.problems.size();
  walk(folder, fs::path(), recursive, skip, found, out);
  // Only when nothing was found and this walk added no problem, so an unreadable folder is
  // reported once, not also as empty.
  if (found.empty() && out.problems.size() == problemsBefore) {
    out.problems.emplace_back(
        folder, folder.string() + ": holds no pictures" + (recursive ? "" : " (-r takes the folders inside too)"));
    return;
  }
  // Sorting by the relative name makes the order the same in every process, which Shard::takes
  // relies on when it splits the pictures by index.
  std::sort(found.begin(), found.end(),
            [](const InputPicture& a, const InputPicture& b) { return a.relative < b.relative; });
  out.pictures.insert(out.pictures.end(), found.begin(), found.end());
}

}  // namespace

ExpandedInputs expandInputs(const std::vector<fs::path>& given, bool recursive, const fs::path& skip) {
  ExpandedInputs out;
  for (const fs::path& path : given) {
    std::error_code ec;
    // "-" is never looked up on disk; a path whose kind cannot be read counts as a file, so a
    // missing file fails later, when it is read.
    if (!isStandardStream(path) && fs::is_directory(path, ec)) {
      walkFolder(path, recursive, skip, out);
      continue;
    }
    out.pictures.push_back({path, isStandardStream(path) ? fs::path("stdin") : path.filename()});
  }
  return out;
}

Result<std::vector<fs::path>> readInputList(const fs::path& list) {
  std::vector<std::uint8_t> bytes;
  if (isStandardStream(list)) {
    auto read = readStandardInput("the list of inputs");
    if (!read) return read.error();
    bytes = std::move(*read);
  } else {
    if (Status kind = checkInputKind(list); !kind) return kind.error();
    auto read = readFile(list);
    if (!read) return Error{list.string() + ": cannot read the list of inputs: " + read.error().message};
    bytes = std::move(*read);
  }
  std::vector<fs::path> inputs;
  std::string line;
  const auto finish = [&] {
    // Drops a CR before the newline, so lists with CRLF line ends give the same names.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) inputs.emplace_back(line);
    line.clear();
  };
  for (const std::uint8_t byte : bytes) {
    if (byte == '\n') {
      finish();
    } else {
      line += static_cast<char>(byte);
    }
  }
  // Catches a last line that has no newline at its end.
  finish();
  return inputs;
}

Result<std::vector<fs::path>> gatherInputs(const std::vector<fs::path>& arguments, const fs::path& from) {
  std::vector<fs::path> inputs = arguments;
  if (!from.empty()) {
    // Checked before reading, so standard input is not consumed for a combination that would be
    // refused anyway.
    if (isStandardStream(from) && std::any_of(inputs.begin(), inputs.end(), isStandardStream))
      return Error{"standard input cannot give both the list of inputs (--from -) and a picture (-)"};
    auto listed = readInputList(from);
    if (!listed) return listed.error();
    if (isStandardStream(from) && std::any_of(listed->begin(), listed->end(), isStandardStream))
      return Error{"the list of inputs on standard input cannot name standard input (-)"};
    inputs.insert(inputs.end(), listed->begin(), listed->end());
  }
  if (inputs.empty()) return Error{from.empty() ? "no input pictures" : "no input pictures (the list is empty)"};
  // Counted after merging, so "-" given twice among the arguments is also refused.
  if (std::count_if(inputs.begin(), inputs.end(), isStandardStream) > 1)
    return Error{"standard input (-) can be read only once"};
  return inputs;
}

std::optional<Shard> parseShard(const std::string& text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const auto number = [](std::string_view digits) -> std::optional<unsigned> {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end check rejects trailing text such as "2x", and from_chars fails on an empty string, a
    // sign, spaces or overflow; "2/3" gives index 2 of 3, while "0/3" and "4/3" fail the range
    // test below.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
  };
  const auto index = number(std::string_view(text).substr(0, slash));
  const auto count = number(std::string_view(text).substr(slash + 1));
  if (!index || !count || *index < 1 || *index > *count) return std::nullopt;
  return Shard{*index, *count};
}

Result<DecodedImage> decodeInput(const fs::path& path, const DecodeOptions& options) {
  auto bytes = readInput(path);
  if (!bytes) return bytes.error();
  auto decoded = decodeImage(*bytes, options);
  if (!decoded) return Error{inputFailure(path, decoded.error().message)};
  return decoded;
}

Result<std::vector<std::uint8_t>> readInput(const fs::path& path) {
  if (!isStandardStream(path)) return readFile(path);
  auto read = readStandardInput("");
  if (!read) return read.error();
  // Empty standard input is an error here, before any decoder sees zero bytes.
  if (read->empty()) return Error{"standard input: no picture (nothing was read)"};
  return read;
}

std::string inputFailure(const fs::path& path, const std::string& message) {
  return (isStandardStream(path) ? std::string("standard input") : path.string()) + ": " + message;
}

Status writeStandardOutput(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Loops because write may take only part of the buffer; each call resumes at `done`.
    const ssize_t wrote = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return Error{std::string("standard output: cannot write: ") + std::strerror(errno)};
    }
    done += static_cast<std::size_t>(wrote);
  }
  return success();
}

unsigned pictureWorkers(unsigned requested, std::size_t pictures) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // Without -j, at most two pictures at once, or one on a single-core machine.
  const unsigned wanted = requested != 0 ? requested : std::min(cores, 2u);
  // For example, -j 8 with 3 pictures gives 3 workers; 0 pictures still gives 1.
  return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(wanted, pictures)));
}

int shareCores(unsigned workers) {
  const char* userThreads = std::getenv("OMP_NUM_THREADS");
  // A non-empty OMP_NUM_THREADS is respected, and the current OpenMP maximum is returned
  // unchanged.
  if (userThreads != nullptr && *userThreads != '\0') return omp_get_max_threads();
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // For example, 8 cores and 3 workers give 2 threads each; more workers than cores still give
  // each worker 1.
  const int threads = static_cast<int>(std::max(1u, cores / std::max(1u, workers)));
  omp_set_num_threads(threads);
  return threads;
}

void Refusals::refuse(nlohmann::ordered_json record, const std::string& message) {
  err_ << "vortana " << command_ << ": " << message << '\n';
  // Counted whether or not --json is set, since the count feeds the exit status.
  ++count_;
  if (!json_) return;
  putText(record, "error", message);
  out_ << jsonLine(record);
}

void Refusals::refuseFolderProblems(const ExpandedInputs& expanded, const Shard& shard) {
  // Every share expands the same inputs and so sees the same problems; only share 1 reports them,
  // so each is said once.
  if (shard.index != 1) return;
  for (const auto& [folderGiven, problem] : expanded.problems) {
    nlohmann::ordered_json record;
    putText(record, "input", folderGiven.string());
    refuse(std::move(record), problem);
  }
}

}  // namespace vortana
