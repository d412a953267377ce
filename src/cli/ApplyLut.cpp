#include "cli/ApplyLut.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <future>
#include <optional>
#include <ostream>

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

Result<ColorCube> loadTable(const ApplyLutOptions& options) {
  if (lowerExtension(options.lut) == ".cube") return readCubeFile(options.lut);
  auto lut = decodeImageFile(options.lut);
  if (!lut) return lut.error();
  auto filter = filterWithLUT(lut->image, options.dimension);
  if (!filter) {
    return Error{options.lut.string() + ": a " + std::to_string(lut->image.width()) + " × " +
                 std::to_string(lut->image.height()) + " picture does not hold a " +
                 std::to_string(options.dimension) + "-step table (" +
                 std::to_string(options.dimension) + " tiles of " +
                 std::to_string(options.dimension) + " × " + std::to_string(options.dimension) +
                 " pixels)"};
  }
  return std::move(*filter);
}

Status finishOne(const ColorCube& cube, Result<DecodedImage> decoded, const fs::path& output,
                 const OutputGuard& guard, std::ostream& err) {
  if (!decoded) return decoded.error();
  const std::string type = outputType(output);
  Image picture = removeRotationForImage(std::move(decoded->image));
  cube.applyInPlace(picture);
  describeUprightPicture(decoded->properties, picture);

  const auto encoded = dataFromImage(picture, &decoded->properties, type);
  if (!encoded) return Error{output.string() + ": cannot encode the picture: " + encoded.error().message};
  Status written = guard.write(output, encoded->bytes);
  if (written && !decoded->warning.empty())
    err << "vortana apply-lut: " << output.string() << ": shown despite: " << decoded->warning << '\n';
  if (written && !encoded->metadataLeftOut.empty())
    err << "vortana apply-lut: " << output.string() << ": metadata: " << encoded->metadataLeftOut << '\n';
  return written;
}

}  // namespace

int runApplyLut(const ApplyLutOptions& options, std::ostream& err) {
  if (options.inputs.empty()) {
    err << "vortana apply-lut: no input pictures\n";
    return 2;
  }
  if (options.output.empty() == options.outputDirectory.empty()) {
    err << "vortana apply-lut: give either -o OUT or --out-dir DIR\n";
    return 2;
  }
  if (!options.output.empty() && options.inputs.size() > 1) {
    err << "vortana apply-lut: -o takes one input; use --out-dir for several\n";
    return 2;
  }
  if (!options.output.empty() && outputType(options.output).empty()) {
    err << "vortana apply-lut: " << options.output.string()
        << ": unknown output type (use .jpg or .png)\n";
    return 2;
  }
  if (!options.outputDirectory.empty()) {
    std::error_code ec;
    fs::create_directories(options.outputDirectory, ec);
    if (!fs::is_directory(options.outputDirectory)) {
      err << "vortana apply-lut: " << options.outputDirectory.string()
          << ": cannot create the output folder\n";
      return 2;
    }
  }
  if (options.dimension < 2 || options.dimension > 256) {
    err << "vortana apply-lut: --dimension must be from 2 to 256\n";
    return 2;
  }

  if (Status kind = checkInputKind(options.lut); !kind) {
    err << "vortana apply-lut: " << kind.error().message << '\n';
    return 2;
  }

  // Every output is named before any work, so that a batch that would write
  // two pictures under one name is refused whole.
  std::vector<std::pair<fs::path, fs::path>> plan;
  for (const fs::path& input : options.inputs) {
    fs::path output = options.output;
    if (output.empty()) {
      const char* ext = lowerExtension(input) == ".png" ? ".png" : ".jpg";
      output = options.outputDirectory / input.filename().replace_extension(ext);
    }
    plan.emplace_back(input, std::move(output));
  }
  if (const auto collisions = findOutputCollisions(plan); !collisions.empty()) {
    err << "vortana apply-lut: several inputs would be written to one output; rename them or use separate "
           "folders (nothing was written):\n";
    for (const std::string& line : collisions) err << "  " << line << '\n';
    return 2;
  }
  OutputGuard guard(options.overwrite);
  guard.addInput(options.lut);
  for (const fs::path& input : options.inputs) guard.addInput(input);

  // The table loads on its own thread while the first picture decodes.
  std::future<Result<ColorCube>> table = std::async(std::launch::async, loadTable, std::cref(options));
  std::optional<Result<ColorCube>> cube;
  DecodeOptions decodeOptions;
  decodeOptions.maxPixels = options.maxPixels;

  const bool showProgress = options.inputs.size() > 1 && ::isatty(STDERR_FILENO) != 0;
  int failures = 0;
  for (std::size_t i = 0; i < options.inputs.size(); ++i) {
    const auto& [input, output] = plan[i];
    if (showProgress)
      err << "[" << i + 1 << "/" << options.inputs.size() << "] " << input.string() << '\n';
    Status allowed = checkInputKind(input);
    if (allowed) allowed = guard.check(output);
    if (!allowed) {
      err << "vortana apply-lut: " << allowed.error().message << '\n';
      ++failures;
      continue;
    }
    Result<DecodedImage> decoded = decodeImageFile(input, decodeOptions);
    if (!cube) {
      cube.emplace(table.get());
      if (!cube->ok()) {
        err << "vortana apply-lut: " << cube->error().message << '\n';
        return 2;
      }
    }
    if (Status done = finishOne(cube->value(), std::move(decoded), output, guard, err); !done) {
      err << "vortana apply-lut: " << done.error().message << '\n';
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace vortana
