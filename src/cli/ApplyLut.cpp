#include "cli/ApplyLut.h"

#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>

#include "looks/TableFile.h"
#include "cli/JsonText.h"
#include "cli/OutputGuard.h"
#include "engine/ColorTable.h"
#include "platform/image/Downscale.h"
#include "engine/Upright.h"
#include "platform/image/WideImage.h"
#include "output/ImageEncoder.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileNames.h"
#include "engine/BandRender.h"
#include "platform/image/Decode.h"
#include "platform/image/Encode.h"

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

// The table and how a LUT image was read.
Result<ColorCube> loadTable(const ApplyLutOptions& options, std::string& how) {
  auto table = readTableFile(options.lut, TableReading{options.dimension, options.layout});
  if (!table) return table.error();
  how = std::move(table->how);
  return std::move(table->cube);
}

// Where the workers meet: the table, the guard, the messages.
struct Batch {
  const ApplyLutOptions& options;
  const OutputGuard& guard;
  std::shared_future<Result<ColorCube>> table;
  const std::string& layout;  // how a LUT image was read, once the table is loaded
  std::atomic<bool> layoutSaid{false};
  std::mutex lock;
  std::ostream& out;
  std::ostream& err;
  std::atomic<int> failures{0};
  std::atomic<bool> brokenTable{false};

  void say(const std::string& message) {
    const std::lock_guard hold(lock);
    err << "vortana apply-lut: " << message << '\n';
  }
  void write(const nlohmann::ordered_json& record) {
    if (!options.json) return;
    const std::lock_guard hold(lock);
    out << jsonLine(record) << std::flush;
  }
  void fail(nlohmann::ordered_json record, const std::string& error) {
    failures++;
    say(error);
    putText(record, "error", error);
    write(record);
  }
};

// The table over the source's rows a band at a time, each band encoded as
// it comes: the picture never whole in memory. `damaged` says whether an
// error came from reading the picture (else from the encoder).
Result<std::vector<std::uint8_t>> tableInBands(RowSource& source, const ColorCube& cube, int quality, bool& damaged) {
  damaged = false;
  auto writer = JpegRowWriter::start(source.width(), source.height(), quality);
  if (!writer) return writer.error();
  {
    // Decoding, the table and encoding overlap, each on a thread of its
    // own: the table runs on this thread alone (more threads for it would
    // only wait between bands, and compete with the other two).
    struct OneThread {
      int saved = omp_get_max_threads();
      OneThread() { omp_set_num_threads(1); }
      ~OneThread() { omp_set_num_threads(saved); }
    } alone;
    const int bandRows = bandRowsFor(source.width());
    ReadAhead rows(source, bandRows);
    WriteBehind encoder(**writer, source.width());
    Image band;
    for (int y = 0; y < rows.height(); y += bandRows) {
      const int count = std::min(bandRows, rows.height() - y);
      if (band.height() != count) band = Image(rows.width(), count);
      if (Status read = rows.read(band.data(), count); !read) {
        damaged = true;
        return read.error();
      }
      cube.applyInPlace(band);
      if (Status written = encoder.write(band.data(), count); !written) return written.error();
    }
    if (Status written = encoder.finish(); !written) return written.error();
  }
  return (*writer)->finish();
}

void runOne(Batch& batch, std::size_t index, const fs::path& input, const fs::path& output) {
  const auto started = std::chrono::steady_clock::now();
  DecodeOptions decodeOptions;
  decodeOptions.maxPixels = batch.options.maxPixels;
  auto bytes = readInput(input);
  const ImageFormat format = bytes ? sniffFormat(*bytes) : ImageFormat::Unknown;
  // Standard output takes the input's own kind: PNG stays PNG, the rest is JPEG.
  const std::string type = isStandardStream(output) ? (format == ImageFormat::Png ? "public.png" : "public.jpeg")
                                                    : outputType(output);
  // A JPEG at the picture's own size is made in bands, a JPEG input read in
  // rows (one stored turned a strip at a time); the rest works on the whole
  // picture.
  const bool inBands = type == "public.jpeg" && batch.options.maxSize == 0;
  // A 16-bit PNG that goes out as PNG keeps its 16 bits.
  const bool sixteen = bytes && type == "public.png" && isSixteenBitPng(*bytes);
  std::unique_ptr<JpegRows> jpeg;
  Result<DecodedImage> decoded = Error{""};
  Result<DecodedWideImage> wide = Error{""};
  Status opened = success();
  if (!bytes) {
    opened = bytes.error();
  } else if (sixteen) {
    wide = decodeWideImage(*bytes, decodeOptions);
    if (!wide) opened = Error{inputFailure(input, wide.error().message)};
  } else {
    if (inBands && format == ImageFormat::Jpeg) {
      auto rows = JpegRows::open(*bytes, decodeOptions);
      if (!rows) opened = Error{inputFailure(input, rows.error().message)};
      if (rows) jpeg = std::move(*rows);
    }
    if (opened && !jpeg) {
      decoded = decodeImage(*bytes, decodeOptions);
      if (!decoded) opened = Error{inputFailure(input, decoded.error().message)};
    }
  }
  const Result<ColorCube>& cube = batch.table.get();
  if (!cube) {
    if (!batch.brokenTable.exchange(true)) batch.say(cube.error().message);
    return;
  }
  if (batch.options.verbosity == Verbosity::Verbose && !batch.layout.empty() && !batch.layoutSaid.exchange(true))
    batch.say(batch.options.lut.string() + ": read as " + batch.layout);
  nlohmann::ordered_json record = pictureRecord(index, input);
  putText(record, "output", output.string());
  if (!opened) {
    batch.fail(std::move(record), opened.error().message);
    return;
  }
  const Verbosity verbosity = batch.options.verbosity;
  const std::string inputName = isStandardStream(input) ? "standard input" : input.string();
  const std::string outputName = isStandardStream(output) ? "standard output" : output.string();
  std::string warning;
  Size size;
  int bits = 8;
  Result<EncodedPicture> encoded = Error{""};
  if (inBands) {
    std::unique_ptr<UprightRows> held;
    if (!jpeg) held = std::make_unique<UprightRows>(decoded->image);
    RowSource& rows = jpeg ? static_cast<RowSource&>(*jpeg) : *held;
    size = {static_cast<double>(rows.width()), static_cast<double>(rows.height())};
    bool damaged = false;
    auto made = tableInBands(rows, *cube, batch.options.quality, damaged);
    if (damaged) {
      // Damaged picture data shows only on the way: nothing is written.
      batch.fail(std::move(record), inputFailure(input, made.error().message));
      return;
    }
    warning = jpeg ? jpeg->warning() : decoded->warning;
    PropertyDictionary properties = jpeg ? jpeg->properties() : std::move(decoded->properties);
    describeUprightPicture(properties, rows.width(), rows.height());
    if (made) {
      encoded = withMetadata(std::move(*made), batch.options.strip ? nullptr : &properties);
    } else {
      encoded = made.error();
    }
  } else if (sixteen) {
    bits = 16;
    WideImage picture = uprightWide(std::move(wide->image));
    cube->applyInPlace(picture);
    if (batch.options.maxSize > 0) picture = downscaleToFit(std::move(picture), batch.options.maxSize);
    describeUprightPicture(wide->properties, picture.width(), picture.height());
    size = {static_cast<double>(picture.width()), static_cast<double>(picture.height())};
    encoded = dataFromImage(picture, batch.options.strip ? nullptr : &wide->properties, type);
  } else {
    warning = decoded->warning;
    Image picture = removeRotationForImage(std::move(decoded->image));
    cube->applyInPlace(picture);
    if (batch.options.maxSize > 0) picture = downscaleToFit(std::move(picture), batch.options.maxSize);
    describeUprightPicture(decoded->properties, picture);
    size = {static_cast<double>(picture.width()), static_cast<double>(picture.height())};
    encoded = dataFromImage(picture, batch.options.strip ? nullptr : &decoded->properties, type, batch.options.quality);
  }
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
    batch.fail(std::move(record), written.error().message);
    return;
  }
  const std::string leftOut = encoded->metadataLeftOut;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  record["width"] = static_cast<int>(size.width);
  record["height"] = static_cast<int>(size.height);
  record["bits"] = bits;
  record["milliseconds"] = static_cast<long long>(ms.count());
  if (!warning.empty()) putText(record, "warning", warning);
  if (!leftOut.empty()) putText(record, "metadata_left_out", leftOut);
  batch.write(record);
  if (verbosity == Verbosity::Verbose) {
    batch.say(inputName + " -> " + outputName + ": " + std::to_string(static_cast<int>(size.width)) + " × " +
              std::to_string(static_cast<int>(size.height)) + ", " + std::to_string(bits) + "-bit, " +
              std::to_string(ms.count()) + " ms" + (warning.empty() ? std::string() : "; shown despite: " + warning) +
              "; metadata: " + (leftOut.empty() ? std::string("all kept") : leftOut));
  } else if (verbosity == Verbosity::Normal) {
    if (!warning.empty()) batch.say(outputName + ": shown despite: " + warning);
    if (!leftOut.empty()) batch.say(outputName + ": metadata: " + leftOut);
  }
}

}  // namespace

int runApplyLut(const ApplyLutOptions& options, std::ostream& out, std::ostream& err) {
  const auto fail = [&](const std::string& message) {
    err << "vortana apply-lut: " << message << '\n';
    return 2;
  };
  const auto given = gatherInputs(options.inputs, options.from);
  if (!given) return fail(given.error().message);
  if (options.output.empty() == options.outputDirectory.empty()) return fail("give either -o OUT or --out-dir DIR");
  const bool toStandardOutput = isStandardStream(options.output);
  if (toStandardOutput && options.json) return fail("-o - and --json would both write to standard output");
  if (!options.output.empty() && !toStandardOutput && outputType(options.output).empty())
    return fail(options.output.string() + ": unknown output type (use .jpg or .png)");
  if (options.dimension < 2 || options.dimension > 256) return fail("--dimension must be from 2 to 256");
  if (options.jobs > 256) return fail("--jobs must be from 1 to 256");
  if (options.quality < 1 || options.quality > 100) return fail("--quality must be from 1 to 100");
  if (options.maxSize < 0) return fail("--max-size must be a number of pixels from 1");
  if (isStandardStream(options.lut)) return fail("the colour table must be a file, not standard input");
  if (Status kind = checkInputKind(options.lut); !kind) return fail(kind.error().message);

  const ExpandedInputs expanded = expandInputs(*given, options.recursive, options.outputDirectory);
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
  struct Step {
    std::size_t index;
    fs::path input, output;
  };
  std::vector<Step> plan;
  for (std::size_t index = 0; index < expanded.pictures.size(); ++index) {
    const InputPicture& picture = expanded.pictures[index];
    fs::path output = options.output;
    if (output.empty()) {
      const char* ext = lowerExtension(picture.path) == ".png" ? ".png" : ".jpg";
      output = options.outputDirectory / fs::path(picture.relative).replace_extension(ext);
    }
    plan.push_back({index, picture.path, std::move(output)});
  }
  std::vector<std::pair<fs::path, fs::path>> files;
  for (const Step& step : plan)
    if (!isStandardStream(step.output)) files.emplace_back(step.input, step.output);
  if (const auto collisions = findOutputCollisions(files); !collisions.empty()) {
    err << "vortana apply-lut: several inputs would be written to one output; rename them or use separate "
           "folders (nothing was written):\n";
    for (const std::string& line : collisions) err << "  " << line << '\n';
    return 2;
  }

  // Refused before any work: said on stderr, and with --json as a record.
  Refusals refusals("apply-lut", options.json, out, err);
  refusals.refuseFolderProblems(expanded, options.shard);
  // From here on only this process's share (every share saw the same
  // names above, so the shares never write one file twice).
  std::erase_if(plan, [&](const Step& step) { return !options.shard.takes(step.index); });
  OutputGuard guard(options.overwrite);
  guard.addInput(options.lut);
  for (const Step& step : plan)
    if (!isStandardStream(step.input)) guard.addInput(step.input);
  std::erase_if(plan, [&](const Step& step) {
    Status allowed = isStandardStream(step.input) ? success() : checkInputKind(step.input);
    if (allowed && !isStandardStream(step.output)) allowed = guard.check(step.output);
    if (!allowed) {
      nlohmann::ordered_json record = pictureRecord(step.index, step.input);
      putText(record, "output", step.output.string());
      refusals.refuse(std::move(record), allowed.error().message);
    }
    return !allowed;
  });

  // The table loads on its own thread while the first pictures decode.
  std::string layout;
  Batch batch{options, guard, std::async(std::launch::async, loadTable, std::cref(options), std::ref(layout)).share(),
              layout,  {},    {},
              out,     err};
  if (plan.empty()) {
    // Nothing to write, but a table that cannot be used is still said.
    if (const auto& cube = batch.table.get(); !cube) return fail(cube.error().message);
    return refusals.count() == 0 ? 0 : 1;
  }
  const unsigned workers = pictureWorkers(options.jobs, plan.size());
  const bool showProgress = options.verbosity == Verbosity::Normal && plan.size() > 1 && ::isatty(STDERR_FILENO) != 0;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    shareCores(workers);
    for (std::size_t i; (i = next++) < plan.size() && !batch.brokenTable;) {
      if (showProgress) {
        const std::lock_guard hold(batch.lock);
        err << "[" << i + 1 << "/" << plan.size() << "] " << plan[i].input.string() << '\n';
      }
      runOne(batch, plan[i].index, plan[i].input, plan[i].output);
    }
  };
  std::vector<std::thread> pool;
  for (unsigned i = 1; i < workers; ++i) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  if (batch.brokenTable) return 2;
  return batch.failures == 0 && refusals.count() == 0 ? 0 : 1;
}

}  // namespace vortana
