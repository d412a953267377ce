// The person's own looks: colour tables they bring (.cube files, LUT images
// in tiles, Hald tables), kept at the chain's 64 steps as LUT images, one
// PNG a look named after it, in $XDG_DATA_HOME/vortana/looks/
// (~/.local/share/vortana/looks/ when that is unset). The command line and
// the application share the folder; a user look runs the chain of the
// built-in looks without a tone stage (engine/LookRecipes: kUserLookRecipe).
//
// Every table is written under a temporary name and renamed into place, so
// a crash or a full disk leaves the former table or none, never half of
// one; the listing passes over the temporary names (they start with a dot).
// Names are compared without regard to case or to how a letter is
// composed (Unicode NFKC case folding), so "Kodak" and "kodak" are one look.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "looks/TableFile.h"
#include "platform/filters/ColorCube.h"
#include "platform/foundation/Result.h"

namespace vortana {

struct UserLook {
  std::string name;            // as it was given
  std::filesystem::path file;  // its table: a 512 × 512 LUT image
};

// Why `name` cannot name a look of one's own, or nothing when it can. It
// must be UTF-8 of 1 to 100 bytes without control characters, without a
// slash, not start with a dot or '-' (it is no path and no option), not
// start or end with a space, and be no built-in look's name or number.
std::optional<std::string> lookNameProblem(std::string_view name);

// `name` folded for comparing: two names are one look when these are equal.
std::string foldedLookName(std::string_view name);

class UserLookStore {
 public:
  // $XDG_DATA_HOME/vortana/looks when XDG_DATA_HOME is an absolute path,
  // else ~/.local/share/vortana/looks.
  static std::filesystem::path defaultFolder();

  explicit UserLookStore(std::filesystem::path folder = defaultFolder());
  const std::filesystem::path& folder() const { return folder_; }

  // The looks in the order of their folded names; none while the folder
  // does not exist. Files that are no look's table by their name (other
  // extensions, temporary names) are passed over.
  Result<std::vector<UserLook>> list() const;
  // The look of that name in any case; an error that says which looks there
  // are when none has it.
  Result<UserLook> find(std::string_view name) const;

  struct AddOptions {
    TableReading reading;    // how a LUT image is read
    bool overwrite = false;  // replace a look of the same name
  };
  // Reads the table in `file`, brings it to the chain's 64 steps and keeps
  // it under `name`. Refused, with nothing written: a name lookNameProblem
  // refuses, a name already used (in any case) without `overwrite`, a table
  // that cannot be read (the reader's reason: the line of a .cube file).
  // With `overwrite` the look takes the new name's case.
  Result<UserLook> add(const std::filesystem::path& file, std::string_view name, const AddOptions& options) const;
  Result<UserLook> add(const std::filesystem::path& file, std::string_view name) const {
    return add(file, name, AddOptions{});
  }
  Status remove(std::string_view name) const;

  // The look's table, read back and checked.
  Result<ColorCube> table(const UserLook& look) const;

  // `wish` when no look has that name and it is a valid one, else the first
  // free "wish 2", "wish 3", …: the name a picked file's look gets.
  std::string freeName(std::string_view wish) const;

 private:
  std::filesystem::path folder_;
};

}  // namespace vortana
