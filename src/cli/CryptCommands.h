// `vortana encrypt` and `vortana decrypt`: files in the encrypted container
// format (password-based, version 3).
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

namespace vortana {

struct CryptOptions {
  std::string password;                // either this …
  std::filesystem::path passwordFile;  // … or the first line of this file
  std::filesystem::path input;
  std::filesystem::path output;
  bool overwrite = false;  // replace an existing output (never the input)
};

// Exit status 0 on success; 1 when the message cannot be read or written
// (the error's description on `err`, no output file left behind); 2 for
// unusable options.
int runEncrypt(const CryptOptions& options, std::ostream& err);
int runDecrypt(const CryptOptions& options, std::ostream& err);

}  // namespace vortana
