// The `vortana` command-line tool: batch work on pictures with the same
// engine the application uses.
#include <CLI/CLI.hpp>

#include <iostream>

#include "cli/ApplyLut.h"

int main(int argc, char** argv) {
  CLI::App app{"Vortana: film looks for photos"};
  app.require_subcommand(1);

  vortana::ApplyLutOptions applyLut;
  std::vector<std::string> lutArgs;
  CLI::App* applyCommand =
      app.add_subcommand("apply-lut", "Apply a colour table (LUT image or .cube file) to pictures");
  applyCommand->add_option("lut", applyLut.lut, "LUT image in the tile layout, or a .cube file")
      ->required();
  applyCommand->add_option("inputs", applyLut.inputs, "Pictures (JPEG, PNG, HEIC)")->required();
  auto* out = applyCommand->add_option("-o,--output", applyLut.output, "Output file (.jpg or .png)");
  applyCommand->add_option("--out-dir", applyLut.outputDirectory, "Output folder for several pictures")
      ->excludes(out);
  applyCommand->add_option("--dimension", applyLut.dimension, "Steps of the LUT image's table")
      ->capture_default_str();
  applyCommand->add_option("--max-pixels", applyLut.maxPixels,
                           "Refuse pictures that declare more pixels than this")
      ->capture_default_str();

  CLI11_PARSE(app, argc, argv);

  if (applyCommand->parsed()) return vortana::runApplyLut(applyLut, std::cerr);
  return 0;
}
