// Renders one photo through the five looks, exactly as `vortana render`
// does, and lays the results side by side (the original first) on the
// light background of the app: the README's picture of what Vortana does.
//
//   make_contact_sheet IN OUT.jpg [--date TEXT] [--dust N] [--height PX]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/DateStamp.h"
#include "engine/EditSetup.h"
#include "engine/LookRecipes.h"
#include "output/ImageEncoder.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/graphics/Canvas.h"
#include "platform/image/Decode.h"

int main(int argc, char** argv) {
  using namespace vortana;
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_contact_sheet IN OUT.jpg [--date TEXT] [--dust N] [--height PX]\n");
    return 2;
  }
  // These are the defaults when no flag overrides them: the date text passed to the edit setup,
  // dust seed 0, and tiles 480 px high.
  std::string date = "Sat, Dec 12, 26";
  std::uint32_t dust = 0;
  int height = 480;
  // Flags are read in pairs after IN and OUT. Unknown flags are skipped, a final flag without a
  // value is ignored, and atoi yields 0 for text that is not a number.
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--date") date = argv[i + 1];
    if (flag == "--dust") dust = static_cast<std::uint32_t>(std::atoi(argv[i + 1]));
    if (flag == "--height") height = std::atoi(argv[i + 1]);
  }
  auto decoded = decodeImageFile(argv[1]);
  if (!decoded) {
    std::fprintf(stderr, "%s\n", decoded.error().message.c_str());
    return 1;
  }
  const LookResources resources = loadLookResources(resourceFolder());
  EditSetupInput input;
  input.editOriImage = std::move(decoded->image);
  input.imageDate = date;
  // The later tiles are drawn from the setup's upright picture and its prepared state, so each one
  // matches the original tile's shape.
  const EditSetup setup = prepareEditScreen(std::move(input), resources.filterArray);

  // Every tile keeps the upright aspect ratio at the chosen height; e.g. a 3000 × 4000 upright at
  // 480 gives scale 0.12 and tileWidth 360.
  const double scale = static_cast<double>(height) / setup.upright.height();
  const int tileWidth = static_cast<int>(setup.upright.width() * scale);
  const int gap = 12;
  // There are six tiles (the original plus kLookCount looks) with a gap before each and after the
  // last; with tileWidth 360 the sheet is 12 + 6 × 372 = 2244 wide and 504 high.
  Canvas sheet(gap + 6 * (tileWidth + gap), height + 2 * gap, Canvas::Kind::Opaque);
  sheet.fillRect({0, 0, static_cast<double>(sheet.width()), static_cast<double>(sheet.height())}, 245 / 255.0f,
                 243 / 255.0f, 249 / 255.0f, 1);
  const auto place = [&](const Image& tile, int index) {
    sheet.drawImage(tile, {static_cast<double>(gap + index * (tileWidth + gap)), static_cast<double>(gap),
                           static_cast<double>(tileWidth), static_cast<double>(height)});
  };
  place(setup.upright, 0);
  // Look k goes into slot k + 1, because slot 0 holds the original.
  for (int k = 0; k < kLookCount; ++k) {
    LookInput look;
    look.editOriImageFix = &setup.editOriImageFix;
    look.filterArray = &resources.filterArray;
    look.cuFilter = k;
    look.dustRandom = dust;
    look.dustTextures = &resources.dustTextures;
    look.viTexture = &resources.viTexture;
    look.lastD = &setup.lastD;
    place(renderLook(look), k + 1);
  }
  const auto encoded = dataFromImage(sheet.image(), nullptr, "public.jpeg");
  if (!encoded) {
    std::fprintf(stderr, "%s: cannot encode the picture: %s\n", argv[2], encoded.error().message.c_str());
    return 1;
  }
  const auto written = writeFileAtomically(argv[2], encoded->bytes);
  if (!written) std::fprintf(stderr, "%s\n", written.error().message.c_str());
  return written ? 0 : 1;
}
