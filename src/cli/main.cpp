// The `vortana` command-line tool: batch work on pictures with the same
// engine the application uses.
#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include "cli/ApplyLut.h"
#include "cli/CryptCommands.h"
#include "cli/LibraryCommand.h"
#include "cli/LooksCommand.h"
#include "looks/LookNames.h"
#include "cli/RenderCommand.h"
#include "platform/foundation/MemoryPolicy.h"

namespace {

// A pixel limit as typed: a whole number from 1 up, within 64 bits. Signs,
// fractions, exponents and overflowing digits are refused, not wrapped.
std::optional<std::uint64_t> parsePixelLimit(const std::string& text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars into an unsigned type accepts no sign, and a digit run beyond 64 bits reports
  // result_out_of_range. So "-5" and "18446744073709551616" are refused, "1.5", "1e6" and "12abc"
  // fail because stop lands before end, and "0" is refused by the last test.
  if (text.empty() || error != std::errc() || stop != end || value == 0) return std::nullopt;
  return value;
}

// Reads --max-pixels into `limit`; false, after saying why, when it is not
// a valid limit.
bool readPixelLimit(const char* command, const CLI::Option* option, const std::string& text, std::uint64_t& limit) {
  // Without --max-pixels the text is empty and would be refused, so the struct's default limit is
  // kept instead.
  if (option->count() == 0) return true;
  const auto value = parsePixelLimit(text);
  if (!value) {
    std::cerr << "vortana " << command << ": --max-pixels takes a whole number of pixels from 1 to " << UINT64_MAX
              << ", not \"" << text << "\"\n";
    return false;
  }
  limit = *value;
  return true;
}

// Reads --shard into `shard`; false, after saying why, when it is not I/N.
bool readShard(const char* command, const std::string& text, vortana::Shard& shard) {
  // An empty text means --shard was not given; the command's default shard stays.
  if (text.empty()) return true;
  const auto parsed = vortana::parseShard(text);
  if (!parsed) {
    std::cerr << "vortana " << command << ": --shard takes I/N with whole numbers 1 <= I <= N, not \"" << text
              << "\"\n";
    return false;
  }
  shard = *parsed;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  vortana::keepLargeAllocations();
  CLI::App app{"Vortana: film looks for photos"};
  // With CLI11 a positive count sets both the minimum and the maximum, so a call without a command
  // fails to parse and exits with 2.
  app.require_subcommand(1);
  // Printing the version ends parsing with an exit code of 0, which the catch below passes
  // through.
  app.set_version_flag("-V,--version", "vortana " VORTANA_VERSION, "Print the version and exit");
  // Options that hold for every picture command, accepted before or after
  // the command's name.
  bool quiet = false;
  bool verbose = false;
  // 0 stands for not given; a typed value is range-checked after parsing, using the option's count
  // to tell the two apart.
  int jobs = 0;
  auto* quietOption = app.add_flag("-q,--quiet", quiet, "Say nothing but errors");
  // Giving both -q and -v is a usage error.
  app.add_flag("-v,--verbose", verbose, "Say what happens to each picture, with timings")->excludes(quietOption);
  auto* jobsOption = app.add_option("-j,--jobs", jobs,
                                    "Pictures worked on side by side (default: 2 or the cores, "
                                    "whichever is fewer)");

  vortana::ApplyLutOptions applyLut;
  std::vector<std::string> lutArgs;
  CLI::App* applyCommand = app.add_subcommand("apply-lut",
                                              "Apply a colour table (LUT image or .cube file) to pictures");
  applyCommand->add_option("lut", applyLut.lut, "LUT image in the tile layout, or a .cube file")->required();
  applyCommand->add_option("inputs", applyLut.inputs,
                           "Pictures (JPEG, PNG, HEIC, AVIF, WebP, TIFF), folders of them, - for standard input");
  applyCommand->add_option("--from", applyLut.from, "A file listing more inputs, one a line (- for standard input)");
  // Kept as text and turned into a Shard after parsing by readShard, so a malformed value gets its
  // own message.
  std::string applyShard;
  applyCommand->add_option("--shard", applyShard,
                           "Work on share I of N of the pictures (I/N), for many processes or machines");
  applyCommand->add_flag("-r,--recursive", applyLut.recursive, "Take the pictures of folders inside folders too");
  auto* out = applyCommand->add_option("-o,--output", applyLut.output,
                                       "Output file (.jpg or .png; - for standard output)");
  applyCommand->add_option("--out-dir", applyLut.outputDirectory, "Output folder for several pictures")->excludes(out);
  applyCommand->add_option("--dimension", applyLut.dimension, "Steps of a LUT image's table in tiles")
      ->capture_default_str();
  // Left empty unless typed; the layout is set only for the two accepted words, else the option
  // struct's default stands.
  std::string layoutText;
  applyCommand
      ->add_option("--layout", layoutText,
                   "A LUT image's layout: tiles or hald (default: the one its size allows; for a size both "
                   "allow, the one that reads as a smooth table)")
      ->check(CLI::IsMember({"tiles", "hald"}));
  applyCommand->add_flag("--json", applyLut.json, "Print one JSON record per picture");
  applyCommand->add_option("--quality", applyLut.quality, "JPEG quality 1-100")
      ->capture_default_str()
      ->check(CLI::Range(1, 100));
  applyCommand->add_option("--max-size", applyLut.maxSize, "Make outputs at most this many pixels on their longer side")
      ->check(CLI::Range(1, 1'000'000));
  applyCommand->add_flag("--strip", applyLut.strip, "Write no metadata (the default keeps it)");
  applyCommand->add_flag("-y,--overwrite", applyLut.overwrite, "Replace existing output files (never an input)");
  // Read as a string so that parsePixelLimit, not CLI11's number conversion, decides what is
  // refused; the help shows the struct's default.
  std::string applyMaxPixels;
  const CLI::Option* applyMaxPixelsOption = applyCommand->add_option(
      "--max-pixels", applyMaxPixels,
      "Refuse pictures that declare more pixels than this (default " + std::to_string(applyLut.maxPixels) + ")");

  // One options record serves both encrypt and decrypt: exactly one command is parsed, so their
  // shared fields never collide.
  vortana::CryptOptions crypt;
  const auto addCryptCommand = [&](const char* name, const char* help) {
    CLI::App* command = app.add_subcommand(name, help);
    auto* password = command->add_option("--password", crypt.password, "The password");
    command->add_option("--password-file", crypt.passwordFile, "A file whose first line is the password")
        ->excludes(password);
    command->add_option("input", crypt.input, "Input file")->required();
    command->add_option("output", crypt.output, "Output file")->required();
    command->add_flag("-y,--overwrite", crypt.overwrite, "Replace an existing output file (never the input)");
    return command;
  };
  CLI::App* encryptCommand = addCryptCommand("encrypt", "Encrypt a file into a password-based message (version 3)");
  CLI::App* decryptCommand = addCryptCommand("decrypt", "Decrypt a password-based message");

  vortana::RenderOptions render;
  // Separate holders, so that after parsing a typed --date can be told from an absent one by its
  // count and only then fill the optional; -1 marks --dust as not given.
  std::string date;
  int dust = -1;
  CLI::App* renderCommand = app.add_subcommand("render",
                                               "Render pictures through the film looks, as the edit screen does");
  renderCommand->add_option("inputs", render.inputs,
                            "Pictures (JPEG, PNG, HEIC, AVIF, WebP, TIFF), folders of them, - for standard input");
  renderCommand->add_option("--from", render.from, "A file listing more inputs, one a line (- for standard input)");
  std::string renderShard;
  renderCommand->add_option("--shard", renderShard,
                            "Work on share I of N of the pictures (I/N), for many processes or machines");
  renderCommand->add_flag("-r,--recursive", render.recursive, "Take the pictures of folders inside folders too");
  // The default "0" is shown in help but does not count as typed, so --all-looks conflicts only
  // with an explicit --look.
  std::string lookText = "0";
  auto* look = renderCommand
                   ->add_option("--look", lookText,
                                "Look 0-4 or its name (warm, slide, mono, cross, pastel), or the name of one of yours")
                   ->capture_default_str();
  renderCommand->add_flag("--all-looks", render.allLooks, "Write NAME-look0.jpg ... NAME-look4.jpg")->excludes(look);
  auto* renderOut = renderCommand->add_option("-o,--output", render.output,
                                              "Output file (.jpg; - for standard output)");
  renderCommand->add_option("--out-dir", render.outputDirectory, "Output folder")->excludes(renderOut);
  auto* dateOption = renderCommand->add_option("--date", date, "The stamp's text (default: the capture date)");
  // A stamp text and no stamp at all cannot be asked for together.
  renderCommand->add_flag("--no-date-stamp", render.noDateStamp, "Print no date")->excludes(dateOption);
  renderCommand
      ->add_option("--intensity", render.intensity,
                   "How much of the look, 0-100 % over the prepared picture (the date stays full)")
      ->capture_default_str()
      ->check(CLI::Range(0, 100));
  renderCommand->add_option("--dust", dust, "Dust row 0-7 instead of a random draw");
  renderCommand->add_flag("-y,--overwrite", render.overwrite, "Replace existing output files (never an input)");
  renderCommand->add_flag("--json", render.json, "Print one JSON record per output");
  renderCommand->add_option("--quality", render.quality, "JPEG quality 1-100")
      ->capture_default_str()
      ->check(CLI::Range(1, 100));
  renderCommand
      ->add_option("--max-size", render.maxSize,
                   "Make outputs at most this many pixels on their longer side (the look runs at full size)")
      ->check(CLI::Range(1, 1'000'000));
  renderCommand->add_flag("--strip", render.strip, "Write no metadata (the default keeps it)");
  renderCommand->add_flag("--fast", render.fast, "With --max-size: run the look at the output size");
  std::string renderMaxPixels;
  const CLI::Option* renderMaxPixelsOption = renderCommand->add_option(
      "--max-pixels", renderMaxPixels,
      "Refuse pictures that declare more pixels than this (default " + std::to_string(render.maxPixels) + ")");
  renderCommand->add_option("--resources", render.resources, "Folder of the look resources");
  renderCommand->add_flag("--save", render.save,
                          "Also save each result into the album \"Vortana\" of the photo library");
  renderCommand->add_option("--library", render.library, "Photo library folder for --save");

  // The assets and add subcommands both write library.album, and add's files and favourite's ids
  // both fill library.items; only one of them is parsed per run.
  vortana::LibraryOptions library;
  CLI::App* libraryCommand = app.add_subcommand("library", "The photo library: albums, assets, add, favourite");
  libraryCommand->add_option("--library", library.root,
                             "Library folder (default: $VORTANA_LIBRARY, the Pictures folder)");
  libraryCommand->add_flag("--json", library.json, "Print JSON");
  libraryCommand->require_subcommand(1);
  libraryCommand->add_subcommand("albums", "Smart albums, then albums and folders by title, with counts");
  CLI::App* assetsCommand = libraryCommand->add_subcommand("assets", "Pictures of the library or of an album");
  assetsCommand->add_option("--album", library.album, "Album title (exact)");
  CLI::App* addCommand = libraryCommand->add_subcommand("add", "Add pictures (copies) to the library");
  addCommand->add_option("files", library.items, "Pictures")->required();
  addCommand->add_option("--album", library.album, "File them into this album, made on first use");
  CLI::App* favouriteCommand = libraryCommand->add_subcommand("favourite", "Mark pictures as favourites");
  favouriteCommand->add_option("ids", library.items, "Local identifiers")->required();

  vortana::LooksOptions looks;
  CLI::App* looksCommand = app.add_subcommand(
      "looks", "List the looks: the built-in ones by number and name, then your own; add or remove your own");
  CLI::App* looksAdd = looksCommand->add_subcommand(
      "add", "Keep a colour table (.cube, LUT image in tiles, Hald table) as a look of your own");
  looksAdd->add_option("file", looks.file, "The colour table")->required();
  looksAdd->add_option("--name", looks.name, "The look's name (any case; --look takes it)")->required();
  looksAdd->add_flag("-y,--overwrite", looks.overwrite, "Replace a look of yours with that name");
  std::string looksLayout;
  looksAdd
      ->add_option("--layout", looksLayout,
                   "A LUT image's layout: tiles or hald (default: the one its size allows; for a size both "
                   "allow, the one that reads as a smooth table)")
      ->check(CLI::IsMember({"tiles", "hald"}));
  looksAdd->add_option("--dimension", looks.reading.dimension, "Steps of a LUT image's table in tiles")
      ->capture_default_str();
  CLI::App* looksList = looksCommand->add_subcommand("list", "List your own looks by name");
  looksList->add_flag("--json", looks.json, "Print JSON: the looks' names and files");
  CLI::App* looksRemove = looksCommand->add_subcommand("remove", "Remove a look of yours");
  looksRemove->add_option("name", looks.name, "The look's name (any case)")->required();

  // Options of the program and of a command may also follow a subcommand.
  for (CLI::App* command : app.get_subcommands({}))
    for (CLI::App* sub : command->get_subcommands({})) sub->fallthrough();
  // Together with the loop above, which does the same for the nested commands, this passes any
  // option a subcommand does not know on to its parent. In "vortana library assets --json", the
  // --json goes from assets to library, and -q after "render" reaches the program. The empty
  // filter lists every subcommand, parsed or not.
  for (CLI::App* command : app.get_subcommands({})) command->fallthrough();

  // Every usage error exits with 2, whatever the parser's own code; help
  // and the version exit with 0.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // app.exit prints the help, version or error message and returns the parser's code; help and
    // version give 0.
    const int code = app.exit(error);
    return code == 0 ? 0 : 2;
  }
  // An absent option stays 0 and passes, meaning the command's own default; a typed 0 or 300 is
  // refused with 2.
  if (jobsOption->count() > 0 && (jobs < 1 || jobs > 256)) {
    std::cerr << "vortana: --jobs takes a number of pictures from 1 to 256\n";
    return 2;
  }
  // -q and -v exclude each other, so at most one of the two flags is true here.
  const vortana::Verbosity verbosity = quiet     ? vortana::Verbosity::Quiet
                                       : verbose ? vortana::Verbosity::Verbose
                                                 : vortana::Verbosity::Normal;

  // Exactly one top-level command was parsed, so the first branch whose parsed() is true is the
  // only one that runs.
  if (looksCommand->parsed()) {
    // Without an argument, get_subcommands returns only the parsed subcommands, so action becomes
    // the typed one's name: "add", "list" or "remove". With none typed, it keeps its prior value.
    for (CLI::App* sub : looksCommand->get_subcommands()) looks.action = sub->get_name();
    // Only an accepted word sets the layout; an empty text leaves the reading's default.
    if (looksLayout == "tiles") looks.reading.layout = vortana::LutLayout::Tiles;
    if (looksLayout == "hald") looks.reading.layout = vortana::LutLayout::Hald;
    looks.verbosity = verbosity;
    return vortana::runLooks(looks, std::cout, std::cerr);
  }

  if (libraryCommand->parsed()) {
    // The library command requires one subcommand, so action is always one of albums, assets, add
    // or favourite.
    for (CLI::App* sub : libraryCommand->get_subcommands()) library.action = sub->get_name();
    return vortana::runLibrary(library, std::cout, std::cerr);
  }

  if (renderCommand->parsed()) {
    // The pixel limit is checked first, so a bad --max-pixels is reported even when --look or
    // --shard are also wrong.
    if (!readPixelLimit("render", renderMaxPixelsOption, renderMaxPixels, render.maxPixels)) return 2;
    // Not a built-in look: one of the person's own, looked up by the command.
    if (const auto lookNumber = vortana::lookIndex(lookText)) {
      render.look = *lookNumber;
    } else if (lookText.empty()) {
      std::cerr << "vortana render: --look takes 0-4, a name (warm, slide, mono, cross, pastel) or one of your looks\n";
      return 2;
    } else {
      render.userLook = lookText;
    }
    if (!readShard("render", renderShard, render.shard)) return 2;
    render.verbosity = verbosity;
    // jobs is 0 when not given or between 1 and 256, so the cast never sees a negative value.
    render.jobs = static_cast<unsigned>(jobs);
    // Only a typed --date fills the optional; without it the stamp shows the capture date.
    if (dateOption->count() > 0) render.date = date;
    // A typed --dust is forwarded whatever its value; without it the optional stays empty and the
    // dust row is drawn at random.
    if (dust >= 0 || renderCommand->get_option("--dust")->count() > 0) render.dust = dust;
    return vortana::runRender(render, std::cout, std::cerr);
  }

  if (applyCommand->parsed()) {
    // Same order of checks as render, except that the shard is read after the layout and
    // verbosity.
    if (!readPixelLimit("apply-lut", applyMaxPixelsOption, applyMaxPixels, applyLut.maxPixels)) return 2;
    if (layoutText == "tiles") applyLut.layout = vortana::LutLayout::Tiles;
    if (layoutText == "hald") applyLut.layout = vortana::LutLayout::Hald;
    applyLut.verbosity = verbosity;
    if (!readShard("apply-lut", applyShard, applyLut.shard)) return 2;
    applyLut.jobs = static_cast<unsigned>(jobs);
    return vortana::runApplyLut(applyLut, std::cout, std::cerr);
  }
  // The crypt commands write nothing on standard output; only the error stream is passed.
  if (encryptCommand->parsed()) return vortana::runEncrypt(crypt, std::cerr);
  if (decryptCommand->parsed()) return vortana::runDecrypt(crypt, std::cerr);
  return 0;
}
