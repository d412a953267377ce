#include "cli/ApplyLut.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>

#include "cli/CubeFile.h"
#include "cli/OutputGuard.h"
#include "engine/ColorTable.h"
#include "engine/Upright.h"
#include "output/ImageEncoder.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileNames.h"
#include "platform/image/Decode.h"

namespace vortana {
namespace fs = std::filesystem;
namespace {

// The type identifier an output name asks for; empty for names we cannot write.
std::string outputType(const fs::path& path) {
  const std::string ext = lowerExtension(path);
  if (ext == ".jpg" || ext == ".jpeg") return "public.jpeg";
  if (ext == ".png") return "public.png";
  return {};
}

// The table as the image holds it: in tiles, as a Hald table, or, when
// the layout is not given, the one its size allows (both: the smoother
// reading). `how` says which was taken.
Result<ColorCube> loadTable(const ApplyLutOptions& options, std::string& how) {
  if (lowerExtension(options.lut) == ".cube") return readCubeFile(options.lut);
  auto lut = decodeImageFile(options.lut);
  if (!lut) return lut.error();
  const int n = options.dimension;
  const int w = lut->image.width();
  const int h = lut->image.height();
  const std::string name = options.lut.string() + ": a " + std::to_string(w) + " × " + std::to_string(h) + " picture";
  const bool tilesFit = w % n == 0 && h % n == 0 && (w / n) * (h / n) == n;
  const auto level = haldLevel(w, h);
  const std::string tilesText =
      "a " + std::to_string(n) + "-step table in tiles (" + std::to_string(n) + " tiles of " + std::to_string(n) +
      " × " + std::to_string(n) + " pixels; --dimension sets the steps)";
  const std::string haldText = "a Hald table (a square of L³ pixels a side for level L: 8, 27, 64, … 512, … 4096)";
  const auto tiles = [&]() -> Result<ColorCube> {
    if (!tilesFit) return Error{name + " does not hold " + tilesText};
    auto cube = filterWithLUT(lut->image, n);
    if (!cube) return Error{name + ": not enough memory for its table"};
    return std::move(*cube);
  };
  const auto hald = [&]() -> Result<ColorCube> {
    if (!level) return Error{name + " is not " + haldText};
    auto cube = filterWithHald(lut->image);
    if (!cube) return Error{name + ": not enough memory for its table"};
    return std::move(*cube);
  };
  const std::string haldName =
      level ? "a level-" + std::to_string(*level) + " Hald table (" + std::to_string(*level * *level) + " steps)" : "";
  const std::string tilesName = std::to_string(n) + "-step tiles";
  if (options.layout == LutLayout::Tiles) return how = tilesName + ", as asked", tiles();
  if (options.layout == LutLayout::Hald) return how = haldName + ", as asked", hald();
  if (tilesFit && !level) return how = tilesName + ", the only layout of its size", tiles();
  if (level && !tilesFit) return how = haldName + ", the only layout of its size", hald();
  if (!tilesFit && !level) return Error{name + " is neither " + tilesText + " nor " + haldText};
  auto asTiles = tiles();
  auto asHald = hald();
  if (!asTiles) return asTiles;
  if (!asHald) return asHald;
  const auto layout = smootherLayout(*asTiles, *asHald);
  if (!layout) {
    return Error{name + " may be " + tilesName + " or " + haldName +
                 ", and its colours do not tell which; give --layout tiles or --layout hald"};
  }
  if (*layout == LutLayout::Tiles) return how = tilesName + ", its smoother reading (not a Hald table)", std::move(asTiles);
  return how = haldName + ", its smoother reading (not tiles)", std::move(asHald);
}

// Where the workers meet: the table, the guard, the messages.
struct Batch {
  const ApplyLutOptions& options;
  const OutputGuard& guard;
  std::shared_future<Result<ColorCube>> table;
  const std::string& layout;  // how a LUT image was read, once the table is loaded
  std::atomic<bool> layoutSaid{false};
  std::mutex lock;
  std::ostream& err;
  std::atomic<int> failures{0};
  std::atomic<bool> brokenTable{false};

  void say(const std::string& message) {
    const std::lock_guard hold(lock);
    err << "vortana apply-lut: " << message << '\n';
  }
};

void runOne(Batch& batch, const fs::path& input, const fs::path& output) {
  const auto started = std::chrono::steady_clock::now();
  DecodeOptions decodeOptions;
  decodeOptions.maxPixels = batch.options.maxPixels;
  Result<DecodedImage> decoded = decodeInput(input, decodeOptions);
  const Result<ColorCube>& cube = batch.table.get();
  if (!cube) {
    if (!batch.brokenTable.exchange(true)) batch.say(cube.error().message);
    return;
  }
  if (batch.options.verbosity == Verbosity::Verbose && !batch.layout.empty() && !batch.layoutSaid.exchange(true))
    batch.say(batch.options.lut.string() + ": read as " + batch.layout);
  if (!decoded) {
    batch.failures++;
    batch.say(decoded.error().message);
    return;
  }
  const Verbosity verbosity = batch.options.verbosity;
  const std::string inputName = isStandardStream(input) ? "standard input" : input.string();
  const std::string outputName = isStandardStream(output) ? "standard output" : output.string();
  // Standard output takes the input's own kind: PNG stays PNG, the rest is JPEG.
  const std::string type = isStandardStream(output)
                               ? (decoded->format == ImageFormat::Png ? "public.png" : "public.jpeg")
                               : outputType(output);
  const std::string warning = decoded->warning;
  Image picture = removeRotationForImage(std::move(decoded->image));
  cube->applyInPlace(picture);
  describeUprightPicture(decoded->properties, picture);

  const auto encoded = dataFromImage(picture, &decoded->properties, type);
  Status written = encoded ? Status(success())
                           : Status(Error{outputName + ": cannot encode the picture: " + encoded.error().message});
  if (written && isStandardStream(output)) {
    written = writeStandardOutput(encoded->bytes);
  } else if (written) {
    // Pictures found in folders keep their folders under the output folder.
    std::error_code ec;
    if (!output.parent_path().empty()) fs::create_directories(output.parent_path(), ec);
    written = batch.guard.write(output, encoded->bytes);
  }
  if (!written) {
    batch.failures++;
    batch.say(written.error().message);
    return;
  }
  const std::string leftOut = encoded->metadataLeftOut;
  if (verbosity == Verbosity::Verbose) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    batch.say(inputName + " -> " + outputName + ": " + std::to_string(picture.width()) + " × " +
              std::to_string(picture.height()) + ", " + std::to_string(ms.count()) + " ms" +
              (warning.empty() ? std::string() : "; shown despite: " + warning) + "; metadata: " +
              (leftOut.empty() ? std::string("all kept") : leftOut));
  } else if (verbosity == Verbosity::Normal) {
    if (!warning.empty()) batch.say(outputName + ": shown despite: " + warning);
    if (!leftOut.empty()) batch.say(outputName + ": metadata: " + leftOut);
  }
}

}  // namespace

int runApplyLut(const ApplyLutOptions& options, std::ostream& err) {
  const auto fail = [&](const std::string& message) {
    err << "vortana apply-lut: " << message << '\n';
    return 2;
  };
  if (options.inputs.empty()) return fail("no input pictures");
  if (options.output.empty() == options.outputDirectory.empty()) return fail("give either -o OUT or --out-dir DIR");
  if (std::count_if(options.inputs.begin(), options.inputs.end(), isStandardStream) > 1)
    return fail("standard input (-) can be read only once");
  const bool toStandardOutput = isStandardStream(options.output);
  if (!options.output.empty() && !toStandardOutput && outputType(options.output).empty())
    return fail(options.output.string() + ": unknown output type (use .jpg or .png)");
  if (options.dimension < 2 || options.dimension > 256) return fail("--dimension must be from 2 to 256");
  if (options.jobs > 256) return fail("--jobs must be from 1 to 256");
  if (isStandardStream(options.lut)) return fail("the colour table must be a file, not standard input");
  if (Status kind = checkInputKind(options.lut); !kind) return fail(kind.error().message);

  const ExpandedInputs expanded = expandInputs(options.inputs, options.recursive, options.outputDirectory);
  for (const std::string& problem : expanded.problems) err << "vortana apply-lut: " << problem << '\n';
  int refused = static_cast<int>(expanded.problems.size());
  if (!options.output.empty() && expanded.pictures.size() > 1)
    return fail(toStandardOutput ? "-o - takes one input" : "-o takes one input; use --out-dir for several");
  if (!options.outputDirectory.empty()) {
    std::error_code ec;
    fs::create_directories(options.outputDirectory, ec);
    if (!fs::is_directory(options.outputDirectory))
      return fail(options.outputDirectory.string() + ": cannot create the output folder");
  }

  // Every output is named before any work, so that a batch that would write
  // two pictures under one name is refused whole.
  std::vector<std::pair<fs::path, fs::path>> plan;
  for (const InputPicture& picture : expanded.pictures) {
    fs::path output = options.output;
    if (output.empty()) {
      const char* ext = lowerExtension(picture.path) == ".png" ? ".png" : ".jpg";
      output = options.outputDirectory / fs::path(picture.relative).replace_extension(ext);
    }
    plan.emplace_back(picture.path, std::move(output));
  }
  std::vector<std::pair<fs::path, fs::path>> files;
  std::copy_if(plan.begin(), plan.end(), std::back_inserter(files),
               [](const auto& step) { return !isStandardStream(step.second); });
  if (const auto collisions = findOutputCollisions(files); !collisions.empty()) {
    err << "vortana apply-lut: several inputs would be written to one output; rename them or use separate "
           "folders (nothing was written):\n";
    for (const std::string& line : collisions) err << "  " << line << '\n';
    return 2;
  }
  OutputGuard guard(options.overwrite);
  guard.addInput(options.lut);
  for (const auto& [input, output] : plan)
    if (!isStandardStream(input)) guard.addInput(input);
  std::erase_if(plan, [&](const std::pair<fs::path, fs::path>& step) {
    Status allowed = isStandardStream(step.first) ? success() : checkInputKind(step.first);
    if (allowed && !isStandardStream(step.second)) allowed = guard.check(step.second);
    if (!allowed) {
      err << "vortana apply-lut: " << allowed.error().message << '\n';
      ++refused;
    }
    return !allowed;
  });

  // The table loads on its own thread while the first pictures decode.
  std::string layout;
  Batch batch{options, guard,
              std::async(std::launch::async, loadTable, std::cref(options), std::ref(layout)).share(), layout, {}, {}, err};
  if (plan.empty()) {
    // Nothing to write, but a table that cannot be used is still said.
    if (const auto& cube = batch.table.get(); !cube) return fail(cube.error().message);
    return refused == 0 ? 0 : 1;
  }
  const unsigned workers = pictureWorkers(options.jobs, plan.size());
  const bool showProgress = options.verbosity == Verbosity::Normal && plan.size() > 1 && ::isatty(STDERR_FILENO) != 0;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    shareCores(workers);
    for (std::size_t i; (i = next++) < plan.size() && !batch.brokenTable;) {
      if (showProgress) {
        const std::lock_guard hold(batch.lock);
        err << "[" << i + 1 << "/" << plan.size() << "] " << plan[i].first.string() << '\n';
      }
      runOne(batch, plan[i].first, plan[i].second);
    }
  };
  std::vector<std::thread> pool;
  for (unsigned i = 1; i < workers; ++i) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  if (batch.brokenTable) return 2;
  return batch.failures == 0 && refused == 0 ? 0 : 1;
}

}  // namespace vortana
