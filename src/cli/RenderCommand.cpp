#include "cli/RenderCommand.h"

#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <chrono>
#include <future>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

#include "platform/image/CaptureDate.h"
#include "cli/JsonText.h"
#include "cli/OutputGuard.h"
#include "engine/DateStamp.h"
#include "engine/EditSetup.h"
#include "engine/LookRecipes.h"
#include "output/ImageEncoder.h"
#include "output/LibraryWriter.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileNames.h"
#include "platform/image/Decode.h"

namespace vortana {
namespace fs = std::filesystem;
namespace {

struct Output {
  int look;
  fs::path file;
  std::uint32_t dustRandom;
};

struct Job {
  fs::path input;
  std::vector<Output> outputs;
};

// Shared by the workers: resources, grain, reporting.
struct Context {
  const RenderOptions& options;
  const OutputGuard& guard;
  fs::path folder;
  photos::PhotoLibrary* library;                // for --save; changes are serialised by the library
  std::shared_future<LookResources> resources;  // loading while the first pictures decode
  GrainCache grain;
  std::mutex reportLock;
  std::ostream& out;
  std::ostream& err;
  std::atomic<int> failures{0};
  std::atomic<bool> brokenResources{false};
  std::atomic<std::size_t> finished{0};
  std::size_t total = 0;
  bool progress = false;
};

void report(Context& context, const std::string& error) {
  const std::lock_guard lock(context.reportLock);
  if (!error.empty()) context.err << (context.progress ? "\r\033[K" : "") << "vortana render: " << error << '\n';
  if (context.progress) {
    const std::size_t done = ++context.finished;
    const int filled = static_cast<int>(30 * done / context.total);
    context.err << "\r[" << std::string(filled, '#') << std::string(30 - filled, '.') << "] " << done << '/'
                << context.total << std::flush;
    if (done == context.total) context.err << '\n';
  }
}

void runJob(Context& context, const Job& job) {
  const auto started = std::chrono::steady_clock::now();
  DecodeOptions decodeOptions;
  decodeOptions.maxPixels = context.options.maxPixels;
  auto decoded = decodeImageFile(job.input, decodeOptions);
  if (!decoded) {
    context.failures++;
    report(context, decoded.error().message);
    return;
  }
  EditSetupInput setupInput;
  setupInput.imageDate = context.options.noDateStamp ? std::string()
                         : context.options.date      ? *context.options.date
                                                     : getDateString(captureDate(decoded->properties, job.input));
  setupInput.editOriImage = std::move(decoded->image);
  setupInput.keepUpright = false;
  // The batch makes no thumbnails, so the set-up needs no colour tables.
  EditSetup setup = prepareEditScreen(std::move(setupInput), {}, context.grain);
  const LookResources& resources = context.resources.get();
  for (int k = 0; k < kLookCount; ++k) {
    if (!resources.filterArray[k].empty()) continue;
    // A table that exists but cannot be opened: no look is rendered.
    if (!context.brokenResources.exchange(true))
      report(context, (context.folder / lookTableName(k)).string() + ": cannot read the colour table");
    return;
  }

  bool noted = false;
  for (std::size_t index = 0; index < job.outputs.size(); ++index) {
    const int look = job.outputs[index].look;
    const fs::path& output = job.outputs[index].file;
    LookInput input;
    input.editOriImageFix = &setup.editOriImageFix;
    input.filterArray = &resources.filterArray;
    input.cuFilter = look;
    input.dustRandom = job.outputs[index].dustRandom;
    input.dustTextures = &resources.dustTextures;
    input.viTexture = &resources.viTexture;
    input.lastD = &setup.lastD;
    input.dateStampOff = context.options.noDateStamp;
    // The last look may use the prepared picture's own memory.
    const bool last = index + 1 == job.outputs.size();
    const Image editImage = last ? renderLook(input, std::move(setup.editOriImageFix)) : renderLook(input);

    PropertyDictionary metadata = decoded->properties;
    describeUprightPicture(metadata, editImage);
    const auto encoded = dataFromImage(editImage, &metadata, "public.jpeg");
    Status written = encoded ? context.guard.write(output, encoded->bytes)
                             : Status(Error{output.string() + ": cannot encode the picture: " +
                                            encoded.error().message});
    if (!written) {
      context.failures++;
      report(context, written.error().message);
      continue;
    }
    if (context.library != nullptr) {
      if (auto saved = saveFileToAlbum(*context.library, output, "Vortana"); !saved) {
        context.failures++;
        report(context, output.string() + ": not saved to the library: " + saved.error().message);
        continue;
      }
    }
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (context.options.json) {
      std::ostringstream record;
      record << "{\"input\":" << jsonString(job.input.string()) << ",\"output\":" << jsonString(output.string())
             << ",\"look\":" << look << ",\"dust\":" << (input.dustRandom & 7) << ",\"milliseconds\":"
             << static_cast<long long>(ms) << "}\n";
      const std::lock_guard lock(context.reportLock);
      context.out << record.str() << std::flush;
    }
    // What the decoder noticed and what metadata had to be left out are the
    // same for every look of a picture: said once, with the first output.
    std::string note;
    if (!noted) {
      if (!decoded->warning.empty()) note = "shown despite: " + decoded->warning;
      if (!encoded->metadataLeftOut.empty())
        note += (note.empty() ? "" : "; ") + std::string("metadata: ") + encoded->metadataLeftOut;
      if (!note.empty()) note = job.input.string() + ": " + note;
      noted = true;
    }
    report(context, note);
  }
}

}  // namespace

int runRender(const RenderOptions& options, std::ostream& out, std::ostream& err) {
  const auto fail = [&](const std::string& message) {
    err << "vortana render: " << message << '\n';
    return 2;
  };
  if (options.inputs.empty()) return fail("no input pictures");
  if (options.output.empty() == options.outputDirectory.empty()) return fail("give either -o OUT or --out-dir DIR");
  if (!options.output.empty() && (options.inputs.size() > 1 || options.allLooks))
    return fail("-o takes one input and one look; use --out-dir");
  if (options.look < 0 || options.look >= kLookCount) return fail("--look must be from 0 to 4");
  if (options.dust && (*options.dust < 0 || *options.dust > 7)) return fail("--dust must be from 0 to 7");
  if (!options.output.empty()) {
    const std::string ext = lowerExtension(options.output);
    if (ext != ".jpg" && ext != ".jpeg") return fail(options.output.string() + ": the output is a JPEG (.jpg)");
  }
  if (!options.outputDirectory.empty()) {
    std::error_code ec;
    fs::create_directories(options.outputDirectory, ec);
    if (!fs::is_directory(options.outputDirectory))
      return fail(options.outputDirectory.string() + ": cannot create the output folder");
  }

  const fs::path folder = options.resources.empty() ? resourceFolder() : options.resources;
  for (int k = 0; k < kLookCount; ++k) {
    const fs::path table = folder / lookTableName(k);
    if (!fs::is_regular_file(table)) return fail(table.string() + ": cannot read the colour table");
  }

  std::vector<Job> jobs;
  for (const fs::path& input : options.inputs) {
    Job job{input, {}};
    const std::string stem = input.stem().string();
    for (int k = options.allLooks ? 0 : options.look; k <= (options.allLooks ? kLookCount - 1 : options.look); ++k) {
      fs::path output = options.output;
      if (output.empty())
        output = options.outputDirectory / (options.allLooks ? stem + "-look" + std::to_string(k) + ".jpg" : stem + ".jpg");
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
    for (const Output& o : job.outputs) plan.emplace_back(job.input, o.file);
  if (const auto collisions = findOutputCollisions(plan); !collisions.empty()) {
    err << "vortana render: several outputs would have one name; rename the inputs or use separate folders "
           "(nothing was written):\n";
    for (const std::string& line : collisions) err << "  " << line << '\n';
    return 2;
  }
  OutputGuard guard(options.overwrite);
  for (const fs::path& input : options.inputs) guard.addInput(input);
  int refused = 0;
  for (Job& job : jobs) {
    if (Status kind = checkInputKind(job.input); !kind) {
      err << "vortana render: " << kind.error().message << '\n';
      ++refused;
      job.outputs.clear();
      continue;
    }
    std::erase_if(job.outputs, [&](const Output& o) {
      Status allowed = guard.check(o.file);
      if (!allowed) {
        err << "vortana render: " << allowed.error().message << '\n';
        ++refused;
      }
      return !allowed;
    });
  }
  std::erase_if(jobs, [](const Job& job) { return job.outputs.empty(); });
  if (jobs.empty()) return 1;

  std::array<bool, 5> dustWanted{};
  for (const Job& job : jobs)
    for (const Output& o : job.outputs) dustWanted[dustForRandom(o.dustRandom).texture] = true;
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
  Context context{options, guard, folder, library.get(), std::async(std::launch::async, loadLookResources, folder, dustWanted).share(),
                  {}, {}, out, err};

  for (const Job& job : jobs) context.total += job.outputs.size();
  context.progress = ::isatty(STDERR_FILENO) != 0 && context.total > 1;

  // Several pictures run side by side, splitting the cores between them.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(jobs.size(), std::min(cores, 2u)));
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    omp_set_num_threads(static_cast<int>(std::max(1u, cores / workers)));
    for (std::size_t i; (i = next++) < jobs.size();) runJob(context, jobs[i]);
  };
  std::vector<std::thread> pool;
  for (unsigned i = 1; i < workers; ++i) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  if (context.brokenResources) return 2;
  return context.failures == 0 && refused == 0 ? 0 : 1;
}

}  // namespace vortana
