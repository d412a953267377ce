// HEIC/HEIF decoding with libheif: the primary image, upright (libheif
// applies the container's rotation and mirroring), its EXIF block and its
// colour profile.
#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/image/Decode.h"
#include "platform/image/Metadata.h"

namespace vortana {
namespace {

template <auto Release>
struct Releaser {
  template <typename T>
  void operator()(T* p) const {
    if (p != nullptr) Release(p);
  }
};
using ContextPtr = std::unique_ptr<heif_context, Releaser<heif_context_free>>;
using HandlePtr = std::unique_ptr<heif_image_handle, Releaser<heif_image_handle_release>>;
using ImagePtr = std::unique_ptr<heif_image, Releaser<heif_image_release>>;

// libheif's text for an error, without the line end some of them carry.
std::string messageOf(const heif_error& error) {
  std::string text = error.message ? error.message : "unknown error";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string describe(const heif_error& error) { return "damaged HEIF: " + messageOf(error); }

PropertyDictionary readExif(heif_image_handle* handle) {
  heif_item_id id = 0;
  if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1) return {};
  const std::size_t size = heif_image_handle_get_metadata_size(handle, id);
  if (size <= 4) return {};
  std::vector<std::uint8_t> block(size);
  if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok) return {};
  // The block starts with the big-endian offset of the TIFF header.
  const std::uint32_t offset = (std::uint32_t{block[0]} << 24) | (std::uint32_t{block[1]} << 16) |
                               (std::uint32_t{block[2]} << 8) | block[3];
  if (offset > size - 4) return {};
  return propertiesFromExif(std::span(block).subspan(4 + offset));
}

}  // namespace

Result<RawDecode> decodeHeif(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
  ContextPtr context(heif_context_alloc());
  heif_error error = heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr);
  if (error.code != heif_error_Ok) return Error{describe(error)};

  heif_image_handle* rawHandle = nullptr;
  error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
  HandlePtr handle(rawHandle);
  if (error.code != heif_error_Ok) return Error{describe(error)};

  const int width = heif_image_handle_get_width(handle.get());
  const int height = heif_image_handle_get_height(handle.get());
  if (Status ok = checkDeclaredSize(static_cast<std::uint64_t>(std::max(width, 0)),
                                    static_cast<std::uint64_t>(std::max(height, 0)), options);
      !ok) {
    return ok.error();
  }
  // The coded size (before cropping) is checked too, and libheif is held to
  // the larger side of both while it decodes: a grid's own description of
  // its size is read only then, and one that claims more than the file
  // declares would otherwise be allocated in full (a file of a few hundred
  // bytes could take gigabytes).
  const int codedWidth = heif_image_handle_get_ispe_width(handle.get());
  const int codedHeight = heif_image_handle_get_ispe_height(handle.get());
  if (codedWidth > 0 && codedHeight > 0) {
    if (Status ok = checkDeclaredSize(static_cast<std::uint64_t>(codedWidth), static_cast<std::uint64_t>(codedHeight),
                                      options);
        !ok) {
      return ok.error();
    }
  }
  // Codecs pad the coded picture to whole blocks (up to 64 pixels in HEVC,
  // 128 in AV1), which the decoder then crops.
  heif_context_set_maximum_image_size_limit(context.get(), std::max({width, height, codedWidth, codedHeight}) + 128);

  RawDecode out;
  out.hasAlpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  out.properties = readExif(handle.get());
  const auto profileType = heif_image_handle_get_color_profile_type(handle.get());
  if (profileType == heif_color_profile_type_prof || profileType == heif_color_profile_type_rICC) {
    out.iccProfile.resize(heif_image_handle_get_raw_color_profile_size(handle.get()));
    if (heif_image_handle_get_raw_color_profile(handle.get(), out.iccProfile.data()).code != heif_error_Ok) {
      out.iccProfile.clear();
    }
  }

  heif_image* rawImage = nullptr;
  error = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
  ImagePtr decoded(rawImage);
  const std::string declared = std::to_string(width) + " × " + std::to_string(height);
  if (error.subcode == heif_suberror_Security_limit_exceeded)
    return Error{"damaged HEIF: its picture data is larger than the " + declared + " it declares (" + messageOf(error) +
                 ")"};
  if (error.code != heif_error_Ok) return Error{describe(error)};

  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
  const int planeWidth = heif_image_get_width(decoded.get(), heif_channel_interleaved);
  const int planeHeight = heif_image_get_height(decoded.get(), heif_channel_interleaved);
  if (plane == nullptr || planeWidth <= 0 || planeHeight <= 0) return Error{"damaged HEIF: no picture data"};
  // Never more than declared, whatever the limit let through: such a file
  // lies.
  if (planeWidth > width || planeHeight > height) {
    return Error{"damaged HEIF: its picture data is " + std::to_string(planeWidth) + " × " +
                 std::to_string(planeHeight) + " pixels, larger than the " + declared + " it declares"};
  }
  out.image = Image(planeWidth, planeHeight);
  for (int y = 0; y < planeHeight; ++y)
    std::memcpy(out.image.row(y), plane + static_cast<std::size_t>(stride) * y, out.image.stride());
  // The pixels are upright now; an EXIF orientation would turn them twice.
  setOrientationProperty(out.properties, 1);
  return out;
}

}  // namespace vortana
