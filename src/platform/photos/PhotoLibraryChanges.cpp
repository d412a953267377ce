// Changes: the requests of a change block, and their application in one
// transaction on the library's queue, every file step undone when any fails.
#include "platform/photos/PhotoLibrary.h"

#include "platform/photos/PhotoLibraryParts.h"

namespace vortana::photos {
using namespace detail;

// ---- change requests --------------------------------------------------------

struct ChangeRequests::Operation {
  using Kind = OperationKind;
  Kind kind;
  std::string identifier;           // the new object, or the one changed
  std::vector<std::uint8_t> bytes;  // encoded image, or the file's bytes as read and checked
  std::optional<Error> refused;     // why the file or picture cannot be added
  fs::path file;
  std::string name;  // the new file's name without extension; empty: the default
  std::string title;
  std::vector<std::string> assets;
  Location location;
  Date date;
  bool flag = false;
};

// The operation lives on the heap behind a shared_ptr, so the reference returned stays valid when
// a later push_back reallocates operations_.
ChangeRequests::Operation& ChangeRequests::add(OperationKind kind, std::string identifier) {
  auto op = std::make_shared<Operation>();
  op->kind = kind;
  op->identifier = std::move(identifier);
  operations_.push_back(op);
  return *op;
}

// The image is encoded now, on the caller's side of the block; a failure is only recorded in
// refused, the identifier is still returned, and the whole change fails when apply reaches this
// operation.
std::string ChangeRequests::createAssetFromImage(const Image& image, const std::string& name) {
  Operation& op = add(OperationKind::AssetFromImage, newIdentifier());
  op.name = name;
  if (auto jpeg = encodeJpeg(image)) {
    op.bytes = std::move(*jpeg);
  } else {
    op.refused = Error{"cannot encode the picture: " + jpeg.error().message};
  }
  return op.identifier;
}

// The identifier is returned even when the file is refused; apply then fails the whole block at
// this operation.
std::string ChangeRequests::createAssetFromFile(const fs::path& file, const std::string& name) {
  Operation& op = add(OperationKind::AssetFromFile, newIdentifier());
  op.file = file;
  op.name = name;
  // Read and checked here, before the change takes the catalogue's lock;
  // the bytes checked are the bytes written.
  auto bytes = readFile(file);
  if (!bytes) {
    op.refused = bytes.error();
  } else if (Status usable = checkLibraryMedia(file, *bytes); !usable) {
    op.refused = Error{"not added: " + usable.error().message};
  } else {
    op.bytes = std::move(*bytes);
  }
  return op.identifier;
}

// The title is not checked here: at apply an album that already has this title answers the request
// and no folder is made.
std::string ChangeRequests::createAlbum(const std::string& title) {
  Operation& op = add(OperationKind::Album, newIdentifier());
  op.title = title;
  return op.identifier;
}

// The album identifier may be a placeholder returned by createAlbum earlier in the same block;
// apply maps it to an existing album when the request was answered by one.
void ChangeRequests::addAssets(const std::string& album, const std::vector<std::string>& assets) {
  add(OperationKind::AddAssets, album).assets = assets;
}

void ChangeRequests::setLocation(const std::string& asset, Location location) {
  add(OperationKind::Location, asset).location = location;
}

void ChangeRequests::setCreationDate(const std::string& asset, Date date) {
  add(OperationKind::CreationDate, asset).date = date;
}

void ChangeRequests::setFavorite(const std::string& asset, bool favorite) {
  add(OperationKind::Favorite, asset).flag = favorite;
}

// The block itself runs on the queue, so requests are gathered and applied on the same thread;
// observers are told only on success, and always before the completion.
void PhotoLibrary::performChanges(std::function<void(ChangeRequests&)> block, Completion completion) {
  queue_->async([this, block = std::move(block), completion = std::move(completion)] {
    ChangeRequests requests;
    block(requests);
    std::set<std::string> changed;
    Status status = apply(requests, changed);
    if (status) notify(changed);
    if (completion) completion(status.ok(), status.ok() ? std::nullopt : std::optional<Error>(status.error()));
  });
}

// The promise is captured by reference and outlives the completion because get() waits for it;
// since the queue runs one block at a time, calling this from a block on that queue would wait on
// itself.
Status PhotoLibrary::performChangesAndWait(std::function<void(ChangeRequests&)> block) {
  std::promise<Status> outcome;
  performChanges(std::move(block),
                 [&](bool ok, std::optional<Error> error) { outcome.set_value(ok ? success() : Status(*error)); });
  return outcome.get_future().get();
}

// Operations run in the order they were requested, inside one transaction under dbMutex_; the
// first failure undoes every file made or moved so far and returns without committing, and a
// failed commit undoes them too.
Status PhotoLibrary::apply(ChangeRequests& requests, std::set<std::string>& changed) {
  // Files made or moved by this change, undone if it fails.
  std::vector<fs::path> created;
  std::vector<std::pair<fs::path, fs::path>> moved;  // from, to
  // Last first: pictures moved into a new album go back before its folder goes.
  const auto undo = [&] {
    // Each moved file goes back to the folder it came from.
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) (void)moveToFolder(it->second, it->first.parent_path());
    std::error_code ec;
    // fs::remove fails on a folder that still holds files; that error is ignored.
    for (auto it = created.rbegin(); it != created.rend(); ++it) fs::remove(*it, ec);  // a file, or an empty folder
  };
  // Checked before taking the lock, so a read-only catalogue refuses at once instead of waiting
  // behind a scan.
  if (catalogueReadOnly_) return Error{accessMessage()};
  const std::lock_guard lock(dbMutex_);
  sql::Transaction transaction(db_);
  if (Status s = transaction.begin(); !s) return s;
  // Used as the date added, as a membership's date, and as the capture date of a picture without
  // one.
  const double now = secondsOf(std::chrono::system_clock::now());
  // A name counts as taken when any row has it, gone or not, so a picture whose file was found
  // gone keeps its name from being reused.
  const auto reserved = [&](const fs::path& file) {
    auto row = db_.prepare("SELECT 1 FROM assets WHERE file = ?1");
    return row && row->bind(1, file.lexically_relative(root_).string()).step();
  };
  // Changes that make or move files need a library folder that takes them.
  const auto folderTakesFiles = [&]() -> Status {
    // Asked for each operation, since the folder can go away between operations of one block.
    const Access state = access();
    if (state == Access::ReadWrite) return success();
    return Error{state == Access::NotCreated ? root_.string() + ": there is no library folder here" : accessMessage()};
  };

  const auto insertAsset = [&](const std::string& id, const fs::path& file) -> Status {
    auto info = probeMedia(file);
    if (!info) return info.error();
    const std::string relative = file.lexically_relative(root_).string();
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    // Parameters are bound by number, so ?12 (added) and ?13 (media_type) may sit anywhere in the
    // list; screenshot is always 0 here.
    auto insert = db_.prepare(
        "INSERT INTO assets(id, file, created, added, width, height, media_type, subtypes, uti, front, depth, "
        "screenshot, mtime, fingerprint) VALUES(?1, ?2, ?3, ?12, ?4, ?5, ?13, ?6, ?7, ?8, ?9, 0, ?10, ?11)");
    if (!insert) return insert.error();
    // Twice as wide as high counts as a panorama: 4000×2000 is one, 3999×2000 is not; a height of
    // 0 never is.
    const int subtypes = info->height > 0 && info->width >= 2 * info->height ? kMediaSubtypePanorama : 0;
    // Dated like any picture the scan finds: its capture date, else now.
    const double capture = info->captureDate ? secondsOf(*info->captureDate) : now;
    insert->bind(1, id)
        .bind(2, relative)
        .bind(3, capture)
        .bind(12, now)
        .bind(13, std::int64_t{info->mediaType})
        .bind(4, std::int64_t{info->width})
        .bind(5, std::int64_t{info->height})
        .bind(6, std::int64_t{subtypes})
        .bind(7, info->uniformTypeIdentifier)
        .bind(8, std::int64_t{info->frontCamera})
        .bind(9, std::int64_t{info->depthMap})
        .bind(10, modificationTime(file))
        .bind(11, fingerprint(file, size));
    // The step's result is not checked; finish reports the statement's error.
    insert->step();
    return insert->finish();
  };
  // Binds the identifier to ?1 and lets the caller bind the rest; a statement that changes no row,
  // an unknown identifier or a picture marked gone, fails as "no such object".
  const auto simpleUpdate = [&](const std::string& sql, const std::string& id, auto bindValues) -> Status {
    auto statement = db_.prepare(sql);
    if (!statement) return statement.error();
    statement->bind(1, id);
    bindValues(*statement);
    statement->step();
    if (Status s = statement->finish(); !s) return s;
    if (sqlite3_changes(db_.handle()) == 0) return Error{"no such object: " + id};
    return success();
  };

  // Album requests answered by an album that already had the title.
  std::map<std::string, std::string> albums;  // requested identifier → the album's
  for (const auto& op : requests.operations_) {
    using Kind = ChangeRequests::Operation::Kind;
    Status status = success();
    switch (op->kind) {
      case Kind::AssetFromImage:
      case Kind::AssetFromFile: {
        if (status = folderTakesFiles(); !status) break;
        // A name asked for is taken only as one plain, visible file name.
        const bool named = !op->name.empty() && op->name.front() != '.' && op->name.find('/') == std::string::npos;
        const std::string stem = named                              ? op->name
                                 : op->kind == Kind::AssetFromImage ? std::string("Vortana")
                                                                    : op->file.stem().string();
        const std::string extension = op->kind == Kind::AssetFromImage ? std::string(".jpg")
                                                                       : op->file.extension().string();
        // A refused operation fails here, after the folder check, so its reason is what the
        // completion reports.
        Result<fs::path> file = op->refused ? Result<fs::path>(*op->refused)
                                            : writeNewFile(root_, stem, extension, op->bytes, reserved);
        if (!file) {
          status = file.error();
          break;
        }
        // Recorded before the row is inserted, so a failed insert removes the file again.
        created.push_back(*file);
        status = insertAsset(op->identifier, *file);
        break;
      }
      case Kind::Album: {
        // Asking for an album that exists (perhaps made by another process
        // a moment ago) gives that album: one title, one folder.
        auto existing = db_.prepare("SELECT id FROM collections WHERE kind = 1 AND title = ?1 ORDER BY seq LIMIT 1");
        if (!existing) {
          status = existing.error();
          break;
        }
        existing->bind(1, op->title);
        // The request's own identifier is never stored; only later AddAssets operations in this
        // block reach the found album through it.
        if (existing->step()) {
          albums[op->identifier] = existing->text(0);
          status = existing->finish();
          break;
        }
        if (status = existing->finish(); !status) break;
        if (status = folderTakesFiles(); !status) break;
        // The album is a folder at the root named by its title (a free name
        // when a file already has it); the title is kept as given.
        std::string name = op->title;
        // "A/B" becomes folder "A_B"; an empty title, "." or ".." becomes "Album", while the title
        // itself is stored unchanged.
        for (char& c : name)
          if (c == '/' || c == '\0') c = '_';
        if (name.empty() || name == "." || name == "..") name = "Album";
        fs::path folder = root_ / name;
        // Tries "Trip", then "Trip 2", "Trip 3" and so on until a name is free.
        for (int n = 2; fs::exists(folder); ++n) folder = root_ / (name + " " + std::to_string(n));
        std::error_code ec;
        if (!fs::create_directory(folder, ec)) {
          status = Error{folder.string() + ": cannot create the album folder: " + ec.message()};
          break;
        }
        created.push_back(folder);
        auto insert = db_.prepare(
            "INSERT INTO collections(id, folder, title, kind, seq) VALUES(?1, ?2, ?3, 1, "
            "(SELECT IFNULL(MAX(seq), 0) + 1 FROM collections))");
        if (!insert) {
          status = insert.error();
          break;
        }
        insert->bind(1, op->identifier).bind(2, folder.lexically_relative(root_).string()).bind(3, op->title);
        insert->step();
        status = insert->finish();
        break;
      }
      case Kind::AddAssets: {
        const auto resolved = albums.find(op->identifier);
        const std::string albumId = resolved != albums.end() ? resolved->second : op->identifier;
        auto album = db_.prepare("SELECT folder FROM collections WHERE id = ?1 AND kind = 1");
        if (!album) {
          status = album.error();
          break;
        }
        album->bind(1, albumId);
        // The error names the identifier as requested, which may be a placeholder.
        if (!album->step()) {
          status = Error{"no such album: " + op->identifier};
          break;
        }
        const fs::path folder = root_ / album->text(0);
        (void)album->finish();
        for (const std::string& assetId : op->assets) {
          auto asset = db_.prepare("SELECT file FROM assets WHERE id = ?1 AND gone IS NULL");
          if (!asset) {
            status = asset.error();
            break;
          }
          asset->bind(1, assetId);
          if (!asset->step()) {
            status = Error{"no such asset: " + assetId};
            break;
          }
          const fs::path file = root_ / asset->text(0);
          (void)asset->finish();
          // Nothing is written or reported for an asset already in the album's folder.
          if (file.parent_path() == folder) continue;  // already in its own folder
          // Only files loose at the root move; an asset in another folder stays there and joins
          // through a membership row.
          if (file.parent_path() == root_) {
            // An asset loose at the root moves into the album's folder, so
            // the album is a folder any program can open.
            if (status = folderTakesFiles(); !status) break;
            auto target = moveToFolder(file, folder, reserved);
            if (!target) {
              status = target.error();
              break;
            }
            // The move is recorded before the row is updated, so a failed update puts the file
            // back.
            moved.emplace_back(file, *target);
            changed.insert(assetId);
            status = simpleUpdate(
                "UPDATE assets SET file = ?2, mtime = ?3 WHERE id = ?1", assetId, [&](sql::Statement& s) {
                  s.bind(2, target->lexically_relative(root_).string()).bind(3, modificationTime(*target));
                });
          } else {
            // Adding the same asset twice keeps the first row and its date.
            auto member = db_.prepare("INSERT OR IGNORE INTO membership(collection, asset, added) VALUES(?1, ?2, ?3)");
            if (!member) {
              status = member.error();
              break;
            }
            member->bind(1, albumId).bind(2, assetId).bind(3, now);
            member->step();
            status = member->finish();
          }
          // Ends the asset loop; the outer check after the switch then undoes and returns.
          if (!status) break;
        }
        break;
      }
      case Kind::Location:
        // Recorded before the update; if it fails the block fails and observers hear nothing.
        changed.insert(op->identifier);
        status = simpleUpdate(
            "UPDATE assets SET latitude = ?2, longitude = ?3 WHERE id = ?1 AND gone IS NULL", op->identifier,
            [&](sql::Statement& s) { s.bind(2, op->location.latitude).bind(3, op->location.longitude); });
        break;
      case Kind::CreationDate:
        changed.insert(op->identifier);
        status = simpleUpdate("UPDATE assets SET created = ?2 WHERE id = ?1 AND gone IS NULL", op->identifier,
                              [&](sql::Statement& s) { s.bind(2, secondsOf(op->date)); });
        break;
      case Kind::Favorite:
        changed.insert(op->identifier);
        status = simpleUpdate("UPDATE assets SET favorite = ?2 WHERE id = ?1 AND gone IS NULL", op->identifier,
                              [&](sql::Statement& s) { s.bind(2, std::int64_t{op->flag}); });
        break;
    }
    // The remaining operations are skipped; the transaction is left uncommitted.
    if (!status) {
      undo();
      return status;
    }
  }
  // A failed commit also removes or moves back the files, so files and catalogue stay in step.
  if (Status committed = transaction.commit(); !committed) {
    undo();
    return committed;
  }
  return success();
}

}  // namespace vortana::photos
