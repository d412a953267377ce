#include "cli/RenderCommand.h"

#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <chrono>
#include <cstdlib>
#include <future>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

#include "platform/image/CaptureDate.h"
#include "cli/JsonText.h"
#include "looks/LookNames.h"
#include "looks/UserLooks.h"
#include "cli/OutputGuard.h"
#include "engine/BandRender.h"
#include "engine/DateStamp.h"
#include "platform/image/Downscale.h"
#include "engine/EditSetup.h"
#include "engine/LookRecipes.h"
#include "output/ImageEncoder.h"
#include "output/LibraryWriter.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileNames.h"
#include "platform/image/Decode.h"
#include "platform/image/Encode.h"

namespace vortana {
namespace fs = std::filesystem;
namespace {

struct Output {
  int look;  // 0 … 4, or kOwnLook
  fs::path file;
  std::uint32_t dustRandom;
};

// The person's own look (RenderOptions::userLook) in an Output.
constexpr int kOwnLook = -1;

struct Job {
  std::size_t index;  // the picture's place among all the inputs
  fs::path input;
  std::vector<Output> outputs;
};

// Shared by the workers: resources, reporting.
struct Context {
  const RenderOptions& options;
  const OutputGuard& guard;
  fs::path folder;
  const ColorCube* ownTable;  // the look of one's own, with its name
  std::string ownName;
  photos::PhotoLibrary* library;                // for --save; changes are serialised by the library
  std::shared_future<LookResources> resources;  // loading while the first pictures decode
  std::array<bool, 5> tablesWanted;             // the built-in looks the batch renders
  std::mutex reportLock;
  std::ostream& out;
  std::ostream& err;
  std::atomic<int> failures{0};
  std::atomic<bool> brokenResources{false};
  std::atomic<std::size_t> finished{0};
  std::size_t total = 0;
  bool progress = false;
};

// Says `message` (an error, or a note when not quiet) and moves the
// progress bar on by one output.
void report(Context& context, const std::string& message) {
  const std::lock_guard lock(context.reportLock);
  if (!message.empty()) context.err << (context.progress ? "\r\033[K" : "") << "vortana render: " << message << '\n';
  if (context.progress) {
    const std::size_t done = ++context.finished;
    const int filled = static_cast<int>(30 * done / context.total);
    context.err << "\r[" << std::string(filled, '#') << std::string(30 - filled, '.') << "] " << done << '/'
                << context.total << std::flush;
    if (done == context.total) context.err << '\n';
  }
}

// A look's name: the built-in one's, or the one the person gave theirs.
std::string lookName(const std::string& ownName, int look) {
  return look == kOwnLook ? ownName : std::string(kLookNames[static_cast<std::size_t>(look)]);
}

void addOutput(nlohmann::ordered_json& record, const fs::path& output, int look, std::uint32_t dustRandom,
               const std::string& ownName) {
  putText(record, "output", output.string());
  record["look"] = look == kOwnLook ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(look);
  record["dust"] = dustRandom & 7;
  putText(record, "look_name", lookName(ownName, look));
  if (look == kOwnLook) record["user_look"] = true;
}

// A failure: said on stderr (unless the same words were said already) and,
// with --json, as the picture's record with its error.
void failPicture(Context& context, nlohmann::ordered_json record, const std::string& error) {
  context.failures++;
  report(context, error);
  if (!context.options.json) return;
  putText(record, "error", error);
  const std::lock_guard lock(context.reportLock);
  context.out << jsonLine(record) << std::flush;
}

using Clock = std::chrono::steady_clock;

std::string millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count()) + " ms";
}

// One finished output: written (file or standard output), saved to the
// library on request, and reported. `stages` is the verbose note's account
// of where the time went; `noted` says whether the picture's notes were
// said already.
void deliver(Context& context, const Job& job, const Output& o, const Result<EncodedPicture>& encoded, int width,
             int height, const std::string& warning, const std::string& stages, Clock::time_point started,
             bool& noted) {
  const fs::path& output = o.file;
  const auto finishedAt = Clock::now();
  Status written = encoded ? Status(success())
                           : Status(Error{output.string() + ": cannot encode the picture: " + encoded.error().message});
  if (written && isStandardStream(output)) {
    written = writeStandardOutput(encoded->bytes);
  } else if (written) {
    // Pictures found in folders keep their folders under the output folder.
    std::error_code ec;
    if (!output.parent_path().empty()) fs::create_directories(output.parent_path(), ec);
    written = context.guard.write(output, encoded->bytes);
  }
  nlohmann::ordered_json record = pictureRecord(job.index, job.input);
  addOutput(record, output, o.look, o.dustRandom, context.ownName);
  if (!written) {
    failPicture(context, std::move(record), written.error().message);
    return;
  }
  if (context.library != nullptr) {
    if (auto saved = saveFileToAlbum(*context.library, output, "Vortana"); !saved) {
      failPicture(context, std::move(record), output.string() + ": not saved to the library: " + saved.error().message);
      return;
    }
  }
  const auto now = Clock::now();
  const auto ms = std::chrono::duration<double, std::milli>(now - started).count();
  if (context.options.json) {
    record["width"] = width;
    record["height"] = height;
    record["milliseconds"] = static_cast<long long>(ms);
    if (!warning.empty()) putText(record, "warning", warning);
    if (!encoded->metadataLeftOut.empty()) putText(record, "metadata_left_out", encoded->metadataLeftOut);
    const std::lock_guard lock(context.reportLock);
    context.out << jsonLine(record) << std::flush;
  }
  // What the decoder noticed and what metadata had to be left out are the
  // same for every look of a picture: said once, with the first output.
  std::string note;
  const std::string inputName = isStandardStream(job.input) ? "standard input" : job.input.string();
  if (context.options.verbosity == Verbosity::Verbose) {
    note = inputName + " -> " + (isStandardStream(output) ? std::string("standard output") : output.string()) +
           ": look " +
           (o.look == kOwnLook ? "\"" + context.ownName + "\" (yours)"
                               : std::to_string(o.look) + " (" + lookName(context.ownName, o.look) + ")") +
           ", dust " + std::to_string(o.dustRandom & 7) + ", " + std::to_string(width) + " × " +
           std::to_string(height) + "; " + stages + ", write " + millisecondsBetween(finishedAt, now) +
           (warning.empty() ? std::string() : "; shown despite: " + warning) +
           "; metadata: " + (encoded->metadataLeftOut.empty() ? std::string("all kept") : encoded->metadataLeftOut);
  } else if (context.options.verbosity != Verbosity::Quiet && !noted) {
    if (!warning.empty()) note = "shown despite: " + warning;
    if (!encoded->metadataLeftOut.empty())
      note += (note.empty() ? "" : "; ") + std::string("metadata: ") + encoded->metadataLeftOut;
    if (!note.empty()) note = inputName + ": " + note;
    noted = true;
  }
  report(context, note);
}

// The resources, once loaded; false (said once) when a colour table the
// batch needs cannot be opened: then no look is rendered.
const LookResources* usableResources(Context& context) {
  const LookResources& resources = context.resources.get();
  for (int k = 0; k < kLookCount; ++k) {
    if (!context.tablesWanted[static_cast<std::size_t>(k)] || !resources.filterArray[k].empty()) continue;
    if (!context.brokenResources.exchange(true))
      report(context, (context.folder / lookTableName(k)).string() + ": cannot read the colour table");
    return nullptr;
  }
  return &resources;
}

// The stamp's text for a picture: --date, else its capture date; none
// without the stamp.
std::string stampDate(const Context& context, const Job& job, const PropertyDictionary& properties) {
  if (context.options.noDateStamp) return {};
  if (context.options.date) return *context.options.date;
  return getDateString(captureDate(properties, isStandardStream(job.input) ? fs::path() : job.input));
}

LookInput lookInputFor(const Context& context, const LookResources& resources, const Output& o, const Image& lastD) {
  LookInput input;
  input.filterArray = &resources.filterArray;
  input.cuFilter = o.look == kOwnLook ? kUserLookRecipe : o.look;
  input.colourCube = o.look == kOwnLook ? context.ownTable : nullptr;
  input.dustRandom = o.dustRandom;
  input.dustTextures = &resources.dustTextures;
  input.viTexture = &resources.viTexture;
  input.lastD = &lastD;
  input.dateStampOff = context.options.noDateStamp;
  input.intensity = context.options.intensity / 100.0;
  return input;
}

// Time spent in a source's reads or a sink's writes, for the verbose note.
class TimedSource final : public RowSource {
 public:
  explicit TimedSource(RowSource& source) : source_(source) {}
  int width() const override { return source_.width(); }
  int height() const override { return source_.height(); }
  Status read(std::uint8_t* rows, int count) override {
    const auto from = Clock::now();
    Status read = source_.read(rows, count);
    spent += Clock::now() - from;
    failed = failed || !read;
    return read;
  }
  Clock::duration spent{};
  bool failed = false;  // the picture could not be read on

 private:
  RowSource& source_;
};

class TimedSink final : public RowSink {
 public:
  explicit TimedSink(RowSink& sink) : sink_(sink) {}
  Status write(const std::uint8_t* rows, int count) override {
    const auto from = Clock::now();
    Status written = sink_.write(rows, count);
    spent += Clock::now() - from;
    return written;
  }
  Clock::duration spent{};

 private:
  RowSink& sink_;
};

std::string milliseconds(Clock::duration d) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) + " ms";
}

// The picture streamed through every look at once in bands of rows, each
// look's rows encoded as they come: memory for a few bands per look, not
// for the picture. JPEGs are read in rows (those stored turned a strip at a
// time); other formats are decoded whole and turned upright band by band.
void runJobInBands(Context& context, const Job& job) {
  const auto started = Clock::now();
  auto bytes = readInput(job.input);
  if (!bytes) {
    failPicture(context, pictureRecord(job.index, job.input), bytes.error().message);
    return;
  }
  DecodeOptions decodeOptions;
  decodeOptions.maxPixels = context.options.maxPixels;
  std::unique_ptr<JpegRows> jpeg;
  Result<DecodedImage> whole = Error{""};
  std::unique_ptr<UprightRows> held;
  if (sniffFormat(*bytes) == ImageFormat::Jpeg) {
    auto opened = JpegRows::open(*bytes, decodeOptions);
    if (!opened) {
      failPicture(context, pictureRecord(job.index, job.input), inputFailure(job.input, opened.error().message));
      return;
    }
    jpeg = std::move(*opened);
  }
  if (!jpeg) {
    whole = decodeImage(*bytes, decodeOptions);
    if (!whole) {
      failPicture(context, pictureRecord(job.index, job.input), inputFailure(job.input, whole.error().message));
      return;
    }
    bytes->clear();
    bytes->shrink_to_fit();
    held = std::make_unique<UprightRows>(whole->image);
  }
  RowSource& rows = jpeg ? static_cast<RowSource&>(*jpeg) : *held;
  const PropertyDictionary properties = jpeg ? jpeg->properties() : whole->properties;
  const int width = rows.width(), height = rows.height();
  // The set-up overlaps itself and the decoding: the picture's first rows
  // are read ahead and its stamp is drawn, each on a thread of its own,
  // while the looks' tables are made here.
  TimedSource source(rows);
  const int bandRows = bandRowsFor(width);
  auto ahead = std::make_unique<ReadAhead>(source, bandRows, 4);
  ahead->start();
  auto stamp = std::async(std::launch::async, [&context, &job, &properties, width, height] {
    return imageWithView(Size{static_cast<double>(width), static_cast<double>(height)},
                         stampDate(context, job, properties), 2.0);
  });
  const LookResources* resources = usableResources(context);
  if (resources == nullptr) return;

  // Decoding, the looks and encoding overlap: the picture is read ahead on
  // a thread of its own, each look's rows are encoded behind on another.
  std::vector<std::unique_ptr<JpegRowWriter>> writers;
  std::vector<TimedSink> sinks;
  std::vector<std::unique_ptr<WriteBehind>> behind;
  sinks.reserve(job.outputs.size());
  std::vector<BandedLook> looks;
  for (const Output& o : job.outputs) {
    auto writer = JpegRowWriter::start(width, height, context.options.quality);
    if (!writer) {
      failPicture(context, pictureRecord(job.index, job.input),
                  o.file.string() + ": cannot encode the picture: " + writer.error().message);
      return;
    }
    writers.push_back(std::move(*writer));
    sinks.emplace_back(*writers.back());
    behind.push_back(std::make_unique<WriteBehind>(sinks.back(), width, 4));
  }
  Image lastD;  // the looks read it when their rows come
  for (std::size_t i = 0; i < job.outputs.size(); ++i)
    looks.push_back({lookInputFor(context, *resources, job.outputs[i], lastD), behind[i].get()});
  BandedRender render(looks, width, height, bandRows);
  lastD = stamp.get();
#ifdef __GLIBC__
  // What the set-up's threads freed (the stamp's layers, the tables' files)
  // goes back to the system before the bands take their memory.
  malloc_trim(0);
#endif

  const auto preparedAt = Clock::now();
  Status rendered = render.run(*ahead);
  for (auto& sink : behind)
    if (Status written = sink->finish(); rendered && !written) rendered = written;
  ahead.reset();  // its reading has ended: what it measured can be read
  const bool damaged = source.failed;
  const Clock::duration decoding = source.spent;
  const std::string warning = jpeg ? jpeg->warning() : whole->warning;
  // The picture is read: its file and pixels go before the outputs are finished.
  jpeg.reset();
  held.reset();
  whole = Error{""};
  bytes = Error{""};
  if (!rendered) {
    // Damaged picture data shows only on the way: nothing is written.
    const std::string& message = rendered.error().message;
    failPicture(context, pictureRecord(job.index, job.input),
                inputFailure(job.input, damaged ? message : "cannot encode the picture: " + message));
    return;
  }
  const auto renderedAt = Clock::now();
  Clock::duration encoding{};
  for (const TimedSink& sink : sinks) encoding += sink.spent;

  bool noted = false;
  for (std::size_t i = 0; i < job.outputs.size(); ++i) {
    const auto finishing = Clock::now();
    Result<std::vector<std::uint8_t>> finished = writers[i]->finish();
    writers[i].reset();
    Result<EncodedPicture> encoded = Error{""};
    if (finished) {
      PropertyDictionary metadata = properties;
      describeUprightPicture(metadata, width, height);
      encoded = withMetadata(std::move(*finished), context.options.strip ? nullptr : &metadata);
    } else {
      encoded = finished.error();
    }
    const std::string stages = "read and set-up " + millisecondsBetween(started, preparedAt) + ", in bands " +
                               millisecondsBetween(preparedAt, renderedAt) + " (decode " + milliseconds(decoding) +
                               ", encode " + milliseconds(encoding) + ", the looks the rest), metadata " +
                               millisecondsBetween(finishing, Clock::now());
    deliver(context, job, job.outputs[i], encoded, width, height, warning, stages, started, noted);
  }
}

void runJob(Context& context, const Job& job) {
  // A picture made smaller needs the whole of it.
  if (context.options.maxSize == 0) {
    runJobInBands(context, job);
    return;
  }
  const auto started = Clock::now();
  DecodeOptions decodeOptions;
  decodeOptions.maxPixels = context.options.maxPixels;
  auto decoded = decodeInput(job.input, decodeOptions);
  if (!decoded) {
    failPicture(context, pictureRecord(job.index, job.input), decoded.error().message);
    return;
  }
  const auto decodedAt = Clock::now();
  EditSetupInput setupInput;
  setupInput.imageDate = stampDate(context, job, decoded->properties);
  // --fast makes the picture small before the look instead of after it.
  setupInput.editOriImage = context.options.fast ? downscaleToFit(std::move(decoded->image), context.options.maxSize)
                                                 : std::move(decoded->image);
  setupInput.keepUpright = false;
  // The batch makes no thumbnails, so the set-up needs no colour tables.
  EditSetup setup = prepareEditScreen(std::move(setupInput), {});
  const LookResources* resources = usableResources(context);
  if (resources == nullptr) return;

  const auto preparedAt = Clock::now();
  bool noted = false;
  for (std::size_t index = 0; index < job.outputs.size(); ++index) {
    const Output& o = job.outputs[index];
    LookInput input = lookInputFor(context, *resources, o, setup.lastD);
    input.editOriImageFix = &setup.editOriImageFix;
    // The last look may use the prepared picture's own memory.
    const bool last = index + 1 == job.outputs.size();
    const auto lookStarted = Clock::now();
    Image editImage = last ? renderLook(input, std::move(setup.editOriImageFix)) : renderLook(input);
    // The look runs at full size; only the finished picture is made smaller.
    editImage = downscaleToFit(std::move(editImage), context.options.maxSize);
    const auto lookDone = Clock::now();

    PropertyDictionary metadata = decoded->properties;
    describeUprightPicture(metadata, editImage);
    const auto encoded = dataFromImage(editImage, context.options.strip ? nullptr : &metadata, "public.jpeg",
                                       context.options.quality);
    const std::string stages = "decode " + millisecondsBetween(started, decodedAt) + ", set-up " +
                               millisecondsBetween(decodedAt, preparedAt) + ", look " +
                               millisecondsBetween(lookStarted, lookDone) + ", encode " +
                               millisecondsBetween(lookDone, Clock::now());
    deliver(context, job, o, encoded, editImage.width(), editImage.height(), decoded->warning, stages, started, noted);
  }
}

}  // namespace

int runRender(const RenderOptions& options, std::ostream& out, std::ostream& err) {
  const auto fail = [&](const std::string& message) {
    err << "vortana render: " << message << '\n';
    return 2;
  };
  const auto given = gatherInputs(options.inputs, options.from);
  if (!given) return fail(given.error().message);
  if (options.output.empty() == options.outputDirectory.empty()) return fail("give either -o OUT or --out-dir DIR");
  const bool toStandardOutput = isStandardStream(options.output);
  if (toStandardOutput && options.json) return fail("-o - and --json would both write to standard output");
  if (toStandardOutput && options.save) return fail("--save needs an output file, not -o -");
  if (options.jobs > 256) return fail("--jobs must be from 1 to 256");
  if (options.quality < 1 || options.quality > 100) return fail("--quality must be from 1 to 100");
  if (options.maxSize < 0) return fail("--max-size must be a number of pixels from 1");
  if (options.fast && options.maxSize == 0) return fail("--fast runs the look at the --max-size size; give --max-size");
  if (options.look < 0 || options.look >= kLookCount) return fail("--look must be from 0 to 4");
  if (options.intensity < 0 || options.intensity > 100) return fail("--intensity must be from 0 to 100");
  if (options.dust && (*options.dust < 0 || *options.dust > 7)) return fail("--dust must be from 0 to 7");
  if (!options.output.empty() && !toStandardOutput) {
    const std::string ext = lowerExtension(options.output);
    if (ext != ".jpg" && ext != ".jpeg") return fail(options.output.string() + ": the output is a JPEG (.jpg)");
  }
  if (!options.outputDirectory.empty()) {
    std::error_code ec;
    fs::create_directories(options.outputDirectory, ec);
    if (!fs::is_directory(options.outputDirectory))
      return fail(options.outputDirectory.string() + ": cannot create the output folder");
  }

  // A look of one's own: its table read and checked before any work.
  std::optional<ColorCube> ownTable;
  std::string ownName;
  if (!options.userLook.empty()) {
    const UserLookStore store;
    auto look = store.find(options.userLook);
    if (!look)
      return fail("--look takes 0-4, a name (warm, slide, mono, cross, pastel) or one of your looks; " +
                  look.error().message);
    auto table = store.table(*look);
    if (!table) return fail(table.error().message);
    ownTable = std::move(*table);
    ownName = look->name;
  }

  const fs::path folder = options.resources.empty() ? resourceFolder() : options.resources;
  for (int k = 0; k < kLookCount; ++k) {
    const fs::path table = folder / lookTableName(k);
    if (!fs::is_regular_file(table)) return fail(table.string() + ": cannot read the colour table");
  }

  // Folders give the pictures in them; one that cannot be read or holds
  // none is said and counts as a failed input.
  const ExpandedInputs expanded = expandInputs(*given, options.recursive, options.outputDirectory);
  // Refused before any work: said on stderr, and with --json as a record.
  Refusals refusals("render", options.json, out, err);
  refusals.refuseFolderProblems(expanded, options.shard);
  if (!options.output.empty() && (expanded.pictures.size() > 1 || options.allLooks)) {
    return fail(toStandardOutput ? "-o - takes one input and one look"
                                 : "-o takes one input and one look; use --out-dir");
  }

  std::vector<Job> jobs;
  for (std::size_t index = 0; index < expanded.pictures.size(); ++index) {
    const InputPicture& picture = expanded.pictures[index];
    Job job{index, picture.path, {}};
    const std::string stem = picture.relative.stem().string();
    const fs::path folderPart = picture.relative.parent_path();
    const int first = ownTable ? kOwnLook : options.allLooks ? 0 : options.look;
    const int last = ownTable ? kOwnLook : options.allLooks ? kLookCount - 1 : options.look;
    for (int k = first; k <= last; ++k) {
      fs::path output = options.output;
      if (output.empty())
        output = options.outputDirectory / folderPart /
                 (options.allLooks ? stem + "-look" + std::to_string(k) + ".jpg" : stem + ".jpg");
      // Each render draws its dust now, so that only the textures drawn are read.
      const std::uint32_t dust = options.dust ? static_cast<std::uint32_t>(*options.dust) : drawDustRandom();
      job.outputs.push_back({k, output, dust});
    }
    jobs.push_back(std::move(job));
  }

  // Refused before any work: two outputs under one name (the whole batch),
  // then, picture by picture, inputs that are not files and outputs that
  // would replace an input or, without --overwrite, any existing file.
  std::vector<std::pair<fs::path, fs::path>> plan;
  for (const Job& job : jobs)
    for (const Output& o : job.outputs)
      if (!isStandardStream(o.file)) plan.emplace_back(job.input, o.file);
  if (const auto collisions = findOutputCollisions(plan); !collisions.empty()) {
    err << "vortana render: several outputs would have one name; rename the inputs or use separate folders "
           "(nothing was written):\n";
    for (const std::string& line : collisions) err << "  " << line << '\n';
    return 2;
  }
  // From here on only this process's share (every share saw the same
  // names above, so the shares never write one file twice).
  std::erase_if(jobs, [&](const Job& job) { return !options.shard.takes(job.index); });
  OutputGuard guard(options.overwrite);
  for (const Job& job : jobs)
    if (!isStandardStream(job.input)) guard.addInput(job.input);
  for (Job& job : jobs) {
    if (isStandardStream(job.input)) {
      const Output& only = job.outputs.front();
      if (Status output = isStandardStream(only.file) ? success() : guard.check(only.file); !output) {
        nlohmann::ordered_json record = pictureRecord(job.index, job.input);
        addOutput(record, only.file, only.look, only.dustRandom, ownName);
        refusals.refuse(std::move(record), output.error().message);
        job.outputs.clear();
      }
      continue;
    }
    if (Status kind = checkInputKind(job.input); !kind) {
      refusals.refuse(pictureRecord(job.index, job.input), kind.error().message);
      job.outputs.clear();
      continue;
    }
    std::erase_if(job.outputs, [&](const Output& o) {
      Status allowed = isStandardStream(o.file) ? success() : guard.check(o.file);
      if (!allowed) {
        nlohmann::ordered_json record = pictureRecord(job.index, job.input);
        addOutput(record, o.file, o.look, o.dustRandom, ownName);
        refusals.refuse(std::move(record), allowed.error().message);
      }
      return !allowed;
    });
  }
  std::erase_if(jobs, [](const Job& job) { return job.outputs.empty(); });
  if (jobs.empty()) return refusals.count() == 0 ? 0 : 1;

  // Only the textures and colour tables the batch's outputs use are loaded.
  std::array<bool, 5> dustWanted{}, tablesWanted{};
  for (const Job& job : jobs)
    for (const Output& o : job.outputs) {
      dustWanted[dustForRandom(o.dustRandom).texture] = true;
      if (o.look != kOwnLook) tablesWanted[static_cast<std::size_t>(o.look)] = true;
    }
  std::unique_ptr<photos::PhotoLibrary> library;
  if (options.save) {
    const fs::path root = options.library.empty() ? photos::PhotoLibrary::defaultRoot() : options.library;
    auto opened = photos::PhotoLibrary::open(root, photos::PhotoLibrary::defaultCatalogue(root));
    if (!opened) return fail(opened.error().message);
    library = std::move(*opened);
    // The first save makes the library folder; one that is away or
    // read-only is said so before any work (never made again elsewhere).
    const auto access = library->access();
    if (access == photos::PhotoLibrary::Access::NotCreated) {
      std::error_code ec;
      fs::create_directories(root, ec);
      if (Status scanned = library->rescan(); !scanned) return fail(scanned.error().message);
    } else if (access != photos::PhotoLibrary::Access::ReadWrite) {
      return fail(library->accessMessage());
    }
  }
  Context context{options,
                  guard,
                  folder,
                  ownTable ? &*ownTable : nullptr,
                  ownName,
                  library.get(),
                  std::async(std::launch::async, loadLookResources, folder, dustWanted, tablesWanted).share(),
                  tablesWanted,
                  {},
                  out,
                  err};

  for (const Job& job : jobs) context.total += job.outputs.size();
  context.progress = ::isatty(STDERR_FILENO) != 0 && context.total > 1 && options.verbosity == Verbosity::Normal;

  // Several pictures run side by side, splitting the cores between them.
  const unsigned workers = pictureWorkers(options.jobs, jobs.size());
  if (options.verbosity == Verbosity::Verbose) {
    const char* userThreads = std::getenv("OMP_NUM_THREADS");
    err << "vortana render: " << context.total << (context.total == 1 ? " output" : " outputs") << " from "
        << jobs.size() << (jobs.size() == 1 ? " picture" : " pictures") << ", " << workers << " side by side, "
        << (userThreads != nullptr && *userThreads != '\0'
                ? std::string("threads as OMP_NUM_THREADS=") + userThreads + " says"
                : [&] {
                    const unsigned each = std::max(1u, std::max(1u, std::thread::hardware_concurrency()) / workers);
                    return std::to_string(each) + (each == 1 ? " thread each" : " threads each");
                  }())
        << '\n';
  }
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    shareCores(workers);
    for (std::size_t i; (i = next++) < jobs.size();) runJob(context, jobs[i]);
  };
  std::vector<std::thread> pool;
  for (unsigned i = 1; i < workers; ++i) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  if (context.brokenResources) return 2;
  return context.failures == 0 && refusals.count() == 0 ? 0 : 1;
}

}  // namespace vortana
