// The `vortana` command-line tool: batch work on pictures with the same
// engine the application uses.
#include <CLI/CLI.hpp>

#include <iostream>

#include "cli/ApplyLut.h"
#include "cli/CryptCommands.h"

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

  vortana::CryptOptions crypt;
  const auto addCryptCommand = [&](const char* name, const char* help) {
    CLI::App* command = app.add_subcommand(name, help);
    auto* password = command->add_option("--password", crypt.password, "The password");
    command->add_option("--password-file", crypt.passwordFile, "A file whose first line is the password")
        ->excludes(password);
    command->add_option("input", crypt.input, "Input file")->required();
    command->add_option("output", crypt.output, "Output file")->required();
    return command;
  };
  CLI::App* encryptCommand =
      addCryptCommand("encrypt", "Encrypt a file into a password-based message (version 3)");
  CLI::App* decryptCommand = addCryptCommand("decrypt", "Decrypt a password-based message");

  CLI11_PARSE(app, argc, argv);

  if (applyCommand->parsed()) return vortana::runApplyLut(applyLut, std::cerr);
  if (encryptCommand->parsed()) return vortana::runEncrypt(crypt, std::cerr);
  if (decryptCommand->parsed()) return vortana::runDecrypt(crypt, std::cerr);
  return 0;
}
