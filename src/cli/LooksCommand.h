// `vortana looks`: the built-in looks and the person's own (add, list,
// remove), kept in the store the application shares.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

#include "cli/BatchInputs.h"
#include "looks/TableFile.h"

namespace vortana {

struct LooksOptions {
  std::string action;          // "" (every look), "add", "list", "remove"
  std::filesystem::path file;  // add: the table (.cube, LUT image, Hald table)
  std::string name;            // add, remove
  bool overwrite = false;      // add: replace a look of that name
  bool json = false;           // list: JSON
  TableReading reading;        // add: how a LUT image is read
  Verbosity verbosity = Verbosity::Normal;
  std::filesystem::path folder;  // the store; empty: the standard one
};

// Exit status 0 when done; 2 when refused (a name that cannot be used or is
// taken, a table that cannot be read, no look of that name), with nothing
// changed; 1 when the store cannot be read or written.
int runLooks(const LooksOptions& options, std::ostream& out, std::ostream& err);

}  // namespace vortana
