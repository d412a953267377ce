// `vortana library`: the photo library from the command line.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace vortana {

struct LibraryOptions {
  std::filesystem::path root;       // empty: the default library
  std::filesystem::path catalogue;  // empty: the default catalogue for the root
  bool json = false;
  std::string action;              // "albums", "assets", "add", "favourite"
  std::string album;               // assets --album / add --album
  std::vector<std::string> items;  // files to add, or identifiers
};

// Exit status 0 on success, 1 when any item failed (the others are done),
// 2 for unusable options or a library that cannot be opened.
int runLibrary(const LibraryOptions& options, std::ostream& out, std::ostream& err);

}  // namespace vortana
