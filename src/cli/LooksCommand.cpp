/*
 * Runs the looks command against the look store in the given folder, or in the standard one when
 * none is given. "add" stores a table under a name, "remove" deletes a named look, and "list"
 * prints the person's own looks as text or JSON. Any other action prints the built-in looks and
 * then the person's own. Refused additions and removals exit with 2, and a store that cannot be
 * listed exits with 1.
 */
#include "cli/LooksCommand.h"

#include <ostream>

#include "cli/JsonText.h"
#include "looks/LookNames.h"
#include "looks/UserLooks.h"

namespace vortana {

int runLooks(const LooksOptions& options, std::ostream& out, std::ostream& err) {
  const UserLookStore store(options.folder.empty() ? UserLookStore::defaultFolder() : options.folder);
  const auto fail = [&](int status, const std::string& message) {
    // Messages are prefixed with "vortana looks" and the action when one was given, for example
    // "vortana looks add: …".
    err << "vortana looks" << (options.action.empty() ? "" : " " + options.action) << ": " << message << '\n';
    return status;
  };

  if (options.action == "add") {
    // The dimension is checked before the store is touched.
    if (options.reading.dimension < 2 || options.reading.dimension > 256)
      return fail(2, "--dimension must be from 2 to 256");
    // The table is read before anything is written, and a name that cannot
    // be used is refused before the table is read.
    auto added = store.add(options.file, options.name, {options.reading, options.overwrite});
    if (!added) return fail(2, added.error().message);
    if (options.verbosity == Verbosity::Verbose)
      err << "vortana looks add: " << added->name << " -> " << added->file.string() << '\n';
    return 0;
  }
  if (options.action == "remove") {
    if (Status removed = store.remove(options.name); !removed) return fail(2, removed.error().message);
    return 0;
  }

  auto looks = store.list();
  if (!looks) return fail(1, looks.error().message);
  if (options.action == "list") {
    if (options.json) {
      nlohmann::ordered_json list = nlohmann::ordered_json::array();
      for (const UserLook& look : *looks) {
        nlohmann::ordered_json row;
        putText(row, "name", look.name);
        putText(row, "file", look.file.string());
        list.push_back(std::move(row));
      }
      out << jsonLine(list);
      return 0;
    }
    for (const UserLook& look : *looks) out << look.name << '\n';
    return 0;
  }
  // Every look: the built-in ones by number and name, then the person's own.
  for (std::size_t k = 0; k < kLookNames.size(); ++k) out << k << '\t' << kLookNames[k] << '\n';
  for (const UserLook& look : *looks) out << "user\t" << look.name << '\n';
  return 0;
}

}  // namespace vortana
