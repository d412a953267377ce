// The image work of the edit screen's set-up: everything prepared once per
// visit before the first look.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Grain.h"
#include "platform/image/Image.h"

namespace vortana {

inline constexpr const char* kLutPassword = "qemt4!";

// The resources a render needs, loaded from the resource folder.
struct LookResources {
  std::vector<Image> filterArray;     // five LUT images, look order
  std::array<Image, 5> dustTextures;  // filmDust0.jpg … filmDust4.jpg
  Image viTexture;                    // vi.png
};

// The resource folder: $VORTANA_RESOURCES, else the installed share folder
// beside the executable, else the source tree's resources/.
std::filesystem::path resourceFolder();

// The sealed colour table of look 0 … 4: "envor1.vor" … "envor5.vor".
std::string lookTableName(int look);

// Decrypts and decodes "envor1.vor" … "envor5.vor". The list always holds
// five entries in look order; one that cannot be read, or is not marked in
// `looks`, is empty (that look's colour table then leaves the colours
// alone). Each table's key derivation costs about a dozen milliseconds, so a
// render of one look opens only its own.
std::vector<Image> loadFilterArray(const std::filesystem::path& folder,
                                   const std::array<bool, 5>& looks = {true, true, true, true, true});
// The tables and the textures, loaded by name; a missing texture is empty and
// draws nothing. Only the dust textures marked in `dust` are read (a render
// needs the one its random number picks), and only the tables marked in
// `looks`.
LookResources loadLookResources(const std::filesystem::path& folder,
                                const std::array<bool, 5>& dust = {true, true, true, true, true},
                                const std::array<bool, 5>& looks = {true, true, true, true, true});

struct EditSetupInput {
  Image editOriImage;        // the picture handed over
  bool camPhoto = false;     // already upright
  std::string imageDate;     // the stamp's text
  Size thumbnailSize{0, 0};  // look button size, points (0: no thumbnails)
  double screenScale = 2.0;
  bool keepUpright = true;  // false: no unfiltered copy is kept (batch work)
};

struct EditSetup {
  Size oriSize;                     // the upright picture's size
  Image upright;                    // shown unfiltered until the first look
  Image lastD;                      // the stamp image
  Image thumbnailSource;            // aspect-filled to the button size
  Image editOriImageFix;            // upright picture with grain: every render's input
  std::array<Image, 5> thumbnails;  // the LUT alone on the thumbnail source
};

// Runs steps 6 to 13 of the set-up over the given picture.
EditSetup prepareEditScreen(EditSetupInput input, const std::vector<Image>& filterArray);

// The picture scaled to cover `target` pixels and centred, overflow cut
// equally from both sides (aspect fill).
Image aspectFill(const Image& picture, int targetWidth, int targetHeight);

}  // namespace vortana
