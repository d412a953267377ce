/*
 * Loads what the looks need from a resource folder (decrypted colour tables, dust textures and an
 * overlay) on parallel threads, and turns a decoded photo into an edit screen: the upright
 * picture, the date stamp, one thumbnail per look tinted through its table, and the grained
 * picture the looks start from. resourceFolder decides where the loaders read, and loadFilterArray
 * returns its list indexed by look number, which prepareEditScreen relies on when it pairs tables
 * with thumbnails.
 */
#include "engine/EditSetup.h"

#include <cmath>
#include <cstdlib>
#include <future>
#include <unistd.h>

#include "crypto/Decryptor.h"
#include "engine/ColorTable.h"
#include "engine/DateStamp.h"
#include "engine/FerroBlend.h"
#include "engine/LookRecipes.h"
#include "engine/Upright.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/graphics/Canvas.h"
#include "platform/image/Decode.h"

namespace vortana {
namespace fs = std::filesystem;

fs::path resourceFolder() {
  // A set, non-empty environment variable takes precedence over every other location.
  if (const char* env = std::getenv("VORTANA_RESOURCES"); env != nullptr && *env != '\0') return env;
  std::error_code ec;
  // On Linux /proc/self/exe resolves to the running executable; the installed folder is accepted
  // only if the first look's table is present there.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path installed = exe.parent_path().parent_path() / "share" / "vortana";
    if (fs::exists(installed / lookTableName(0))) return installed;
  }
  return VORTANA_SOURCE_RESOURCES;
}

// File names count from 1: look 0 reads "envor1.vor".
std::string lookTableName(int look) { return "envor" + std::to_string(look + 1) + ".vor"; }

// Each table opens on a thread of its own (its key derivation is most of
// the work and the tables do not depend on each other); an unreadable one
// is empty.
std::vector<Image> loadFilterArray(const fs::path& folder, const std::array<bool, 5>& looks) {
  std::vector<std::future<Image>> opening;
  for (int look = 0; look < kLookCount; ++look) {
    if (!looks[static_cast<std::size_t>(look)]) {
      // An empty future holds the place of a skipped look, so each index still equals its look
      // number.
      opening.emplace_back();
      continue;
    }
    opening.push_back(std::async(std::launch::async, [path = folder / lookTableName(look)] {
      // Any failure in reading, decrypting or decoding falls through to an empty image.
      if (auto bytes = readFile(path))
        if (auto plain = crypto::Decryptor::decryptData(*bytes, kLutPassword))
          if (auto decoded = decodeImage(*plain)) return std::move(decoded->image);
      return Image();
    }));
  }
  std::vector<Image> list;
  // Every slot yields one image, so the list always has kLookCount entries.
  for (auto& table : opening) list.push_back(table.valid() ? table.get() : Image());
  return list;
}

// The tables, the textures and the overlay load side by side.
LookResources loadLookResources(const fs::path& folder, const std::array<bool, 5>& dust,
                                const std::array<bool, 5>& looks) {
  // Both futures are waited on with get() before the function returns, so the folder and looks
  // they capture by reference are still alive while the threads use them.
  auto tables = std::async(std::launch::async, [&folder, &looks] { return loadFilterArray(folder, looks); });
  auto overlay = std::async(std::launch::async, [&folder] {
    auto vi = decodeImageFile(folder / "vi.png");
    return vi ? std::move(vi->image) : Image();
  });
  LookResources resources;
  for (int i = 0; i < 5; ++i) {
    if (!dust[i]) continue;
    // The dust textures decode on the calling thread while the tables and the overlay load; a
    // texture that fails to decode leaves its slot untouched.
    if (auto texture = decodeImageFile(folder / ("filmDust" + std::to_string(i) + ".jpg")))
      resources.dustTextures[i] = std::move(texture->image);
  }
  resources.viTexture = overlay.get();
  resources.filterArray = tables.get();
  return resources;
}

Image aspectFill(const Image& picture, int targetWidth, int targetHeight) {
  if (picture.empty() || targetWidth <= 0 || targetHeight <= 0) return {};
  // The larger scale makes the picture cover the target: 3024 × 4032 into 100 × 100 scales by
  // about 0.0331, drawn 100 × 133.3 at y ≈ −16.7, so equal strips are cut from top and bottom.
  const double s = std::max(static_cast<double>(targetWidth) / picture.width(),
                            static_cast<double>(targetHeight) / picture.height());
  const double w = picture.width() * s, h = picture.height() * s;
  Canvas canvas(targetWidth, targetHeight, Canvas::Kind::Opaque);
  canvas.drawImage(picture, {(targetWidth - w) / 2, (targetHeight - h) / 2, w, h});
  return canvas.takeImage();
}

EditSetup prepareEditScreen(EditSetupInput input, const std::vector<Image>& filterArray) {
  EditSetup setup;
  if (input.editOriImage.empty()) return setup;
  // A camera photo is taken as already upright.
  setup.upright = input.camPhoto ? std::move(input.editOriImage)
                                 : removeRotationForImage(std::move(input.editOriImage));
  setup.oriSize = setup.upright.size();
  setup.lastD = imageWithView(setup.oriSize, input.imageDate, input.screenScale);

  if (input.thumbnailSize.width > 0 && input.thumbnailSize.height > 0) {
    setup.thumbnailSource = aspectFill(setup.upright,
                                       static_cast<int>(std::lround(input.thumbnailSize.width * input.screenScale)),
                                       static_cast<int>(std::lround(input.thumbnailSize.height * input.screenScale)));
    setup.thumbnailSource.setScale(input.screenScale);
  }

  // Pictures narrower than a 12-megapixel phone photo get its 3024 × 4032
  // grain layer stretched over them; wider ones a layer of their own size,
  // drawn in one pass without making it.
  Image base = input.keepUpright ? setup.upright.copy() : std::move(setup.upright);
  base.setScale(1.0);
  if (base.width() >= 3024) {
    overlayNoiseInPlace(base, 0.3);
  } else {
    overlayStretchedNoiseRows(base.data(), base.width(), base.height(), 0, base.height(), 0.3);
  }
  setup.editOriImageFix = std::move(base);

  // Without a thumbnail source no thumbnails are made; a look with no table in filterArray keeps
  // an untinted copy.
  for (int k = 0; k < 5 && !setup.thumbnailSource.empty(); ++k) {
    setup.thumbnails[k] = setup.thumbnailSource.copy();
    if (k < static_cast<int>(filterArray.size())) {
      // Tables are read as 64-step tiled pictures; one that does not fit that layout leaves its
      // thumbnail untinted.
      if (const auto cube = filterWithLUT(filterArray[k], 64)) cube->applyInPlace(setup.thumbnails[k]);
    }
  }
  return setup;
}

}  // namespace vortana
