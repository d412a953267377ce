// The scan: the catalogue brought in line with the files under the root, inside
// the one write transaction (renamed and moved files keep their identity, gone
// ones stay as tombstones for a while, out-of-reach folders keep their assets).
#include "platform/photos/PhotoLibrary.h"

#include "platform/photos/PhotoLibraryParts.h"

namespace vortana::photos {
using namespace detail;

Status PhotoLibrary::scan(std::set<std::string>& changed) {
  if (catalogueReadOnly_) return Error{accessMessage()};
  const std::lock_guard lock(dbMutex_);
  sql::Transaction transaction(db_);
  if (Status s = transaction.begin(); !s) return s;
  // The folders are looked at while this process is the catalogue's one
  // writer: no other add can land between the look and what is made of it.
  const LibraryWalk walk = walkLibrary(root_);
  // A root that is missing or cannot be read is unavailable, not empty:
  // nothing is forgotten because a disk is away.
  if (!sameRoot(root_, walk)) return Error{unavailableMessage(root_)};
  // An empty folder on another device than the library was seen on is the
  // mount point of a disk that is not mounted: away, not emptied.
  const bool empty = walk.files.empty() && walk.folders.empty() && walk.outOfReach.empty();
  if (empty && isAnotherDevice(walk.rootDevice)) return Error{unavailableMessage(root_)};
  const auto& files = walk.files;
  // Files a crash left behind: the hidden temporaries of adds that ended
  // unfinished (other processes may be adding now: theirs stay).
  for (const fs::path& file : walk.incoming)
    if (isLeftoverIncoming(file)) ::unlink(file.c_str());
  const double now = secondsOf(std::chrono::system_clock::now());

  // Known assets: unchanged, changed, or gone (perhaps renamed). Pictures
  // gone earlier are still known, for a while, so that they come back as
  // themselves.
  struct Known {
    std::string id, fingerprint;
    std::int64_t mtime;
    double created;
    bool gone;
  };
  std::map<std::string, Known> known;
  {
    auto rows = db_.prepare("SELECT id, file, mtime, fingerprint, created, gone IS NOT NULL FROM assets");
    if (!rows) return rows.error();
    while (rows->step())
      known[rows->text(1)] = {rows->text(0), rows->text(3), rows->integer(2), rows->real(4), rows->integer(5) != 0};
    if (Status s = rows->finish(); !s) return s;
  }
  // Known pictures whose files are not where they were, by fingerprint (two
  // byte-identical files share one). Files out of reach are not gone.
  std::map<std::string, std::vector<std::string>> goneByFingerprint;
  std::map<std::string, bool> wasGone;  // id → it was already a tombstone
  for (const auto& [file, row] : known) {
    if (files.count(file) != 0 || walk.isOutOfReach(file)) continue;
    goneByFingerprint[row.fingerprint].push_back(row.id);
    wasGone[row.id] = row.gone;
  }

  auto insert = db_.prepare(
      "INSERT INTO assets(id, file, created, added, width, height, media_type, subtypes, uti, front, depth, "
      "screenshot, mtime, fingerprint) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?14, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
  auto update = db_.prepare(
      "UPDATE assets SET file = ?2, width = ?3, height = ?4, subtypes = ?5, uti = ?6, front = ?7, depth = ?8, "
      "mtime = ?9, fingerprint = ?10, created = ?11, gone = NULL WHERE id = ?1");
  auto revive = db_.prepare("UPDATE assets SET gone = NULL WHERE id = ?1");
  if (!insert) return insert.error();
  if (!update) return update.error();
  if (!revive) return revive.error();

  for (const auto& [file, entry] : files) {
    const auto it = known.find(file);
    if (it != known.end() && it->second.mtime == entry.mtime) {  // unchanged
      if (it->second.gone) {                                     // back where it was
        changed.insert(it->second.id);
        revive->bind(1, it->second.id);
        revive->step();
        if (Status s = revive->finish(); !s) return s;
      }
      continue;
    }
    const fs::path path = root_ / file;
    auto info = probeMedia(path);
    if (!info) continue;  // not a picture we can read: leave it alone
    const std::string print = fingerprint(path, entry.size);
    const int subtypes = info->height > 0 && info->width >= 2 * info->height ? kMediaSubtypePanorama : 0;
    double created = info->captureDate ? secondsOf(*info->captureDate) : static_cast<double>(entry.mtime) / 1e9;
    std::string id;
    if (it != known.end()) {
      id = it->second.id;  // edited in place
      // An edit does not make a picture new: without a capture date it
      // keeps the creation date it had (and its place in the library).
      if (!info->captureDate) created = it->second.created;
    } else if (auto moved = goneByFingerprint.find(print); moved != goneByFingerprint.end()) {
      // Renamed, moved, or back after being away: the same identifier.
      id = moved->second.back();
      moved->second.pop_back();
      if (moved->second.empty()) goneByFingerprint.erase(moved);
      wasGone.erase(id);
    }
    if (!id.empty()) {
      changed.insert(id);
      update->bind(1, id)
          .bind(2, file)
          .bind(3, std::int64_t{info->width})
          .bind(4, std::int64_t{info->height})
          .bind(5, std::int64_t{subtypes})
          .bind(6, info->uniformTypeIdentifier)
          .bind(7, std::int64_t{info->frontCamera})
          .bind(8, std::int64_t{info->depthMap})
          .bind(9, entry.mtime)
          .bind(10, print)
          .bind(11, created);
      update->step();
      if (Status s = update->finish(); !s) return s;
    } else {
      insert->bind(1, newIdentifier())
          .bind(2, file)
          .bind(3, created)
          .bind(4, now)
          .bind(5, std::int64_t{info->width})
          .bind(6, std::int64_t{info->height})
          .bind(7, std::int64_t{subtypes})
          .bind(8, info->uniformTypeIdentifier)
          .bind(9, std::int64_t{info->frontCamera})
          .bind(10, std::int64_t{info->depthMap})
          .bind(11, std::int64_t{looksLikeScreenshot(file)})
          .bind(12, entry.mtime)
          .bind(13, print)
          .bind(14, std::int64_t{info->mediaType});
      insert->step();
      if (Status s = insert->finish(); !s) return s;
    }
  }
  // Files that are gone and were not renamed: remembered as gone (their
  // identifier, fingerprint, favourite and date added) for a grace period,
  // then forgotten.
  auto markGone = db_.prepare("UPDATE assets SET gone = ?2 WHERE id = ?1");
  if (!markGone) return markGone.error();
  for (const auto& [id, already] : wasGone) {
    if (already) continue;
    changed.insert(id);
    markGone->bind(1, id).bind(2, now);
    markGone->step();
    if (Status s = markGone->finish(); !s) return s;
  }
  auto forget = db_.prepare("DELETE FROM assets WHERE gone IS NOT NULL AND gone < ?1");
  if (!forget) return forget.error();
  forget->bind(1, now - kTombstoneSeconds);
  forget->step();
  if (Status s = forget->finish(); !s) return s;

  // Folders: albums (pictures or nothing) and folders of albums.
  std::map<std::string, std::string> knownFolders;  // folder → id
  {
    auto rows = db_.prepare("SELECT id, folder FROM collections");
    if (!rows) return rows.error();
    while (rows->step()) knownFolders[rows->text(1)] = rows->text(0);
    if (Status s = rows->finish(); !s) return s;
  }
  auto removeFolder = db_.prepare("DELETE FROM collections WHERE id = ?1");
  if (!removeFolder) return removeFolder.error();
  for (const auto& [folder, id] : knownFolders) {
    if (walk.folders.count(folder) != 0 || walk.isOutOfReach(folder)) continue;
    removeFolder->bind(1, id);
    removeFolder->step();
    if (Status s = removeFolder->finish(); !s) return s;
  }
  auto updateFolder = db_.prepare("UPDATE collections SET kind = ?3 WHERE folder = ?2 AND kind != ?3");
  auto insertFolder = db_.prepare(
      "INSERT INTO collections(id, folder, title, kind, seq) VALUES(?1, ?2, ?4, ?3, "
      "(SELECT IFNULL(MAX(seq), 0) + 1 FROM collections))");
  if (!updateFolder) return updateFolder.error();
  if (!insertFolder) return insertFolder.error();
  for (const std::string& folder : walk.folders) {
    const int kind = walk.foldersWithFolders.count(folder) != 0 ? static_cast<int>(CollectionType::Folder)
                                                                : static_cast<int>(CollectionType::Album);
    auto& upsert = knownFolders.count(folder) != 0 ? updateFolder : insertFolder;
    upsert->bind(1, newIdentifier())
        .bind(2, folder)
        .bind(3, std::int64_t{kind})
        .bind(4, fs::path(folder).filename().string());
    upsert->step();
    if (Status s = upsert->finish(); !s) return s;
  }
  auto device = db_.prepare("INSERT OR REPLACE INTO library(key, value) VALUES('device', ?1)");
  if (!device) return device.error();
  device->bind(1, static_cast<std::int64_t>(walk.rootDevice));
  device->step();
  if (Status s = device->finish(); !s) return s;
  return transaction.commit();
}

}  // namespace vortana::photos
