// Small pictures and files made in code for the tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/image/Image.h"

namespace vortana::test {

// An opaque picture whose every pixel differs: (x·7 + y, y·5 + x, x ^ y).
Image gradient(int width, int height);
// A picture of one opaque colour.
Image solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b);

std::vector<std::uint8_t> jpegBytes(const Image& image, int quality = 95);
std::vector<std::uint8_t> pngBytes(const Image& image);
// Inserts a raw APP1 segment with the payload right after SOI.
std::vector<std::uint8_t> withApp1(std::vector<std::uint8_t> jpeg, const std::vector<std::uint8_t>& payload);
// A JPEG carrying only an EXIF orientation tag with the given value.
std::vector<std::uint8_t> jpegWithOrientation(const Image& image, int exifOrientation);
// The same tag put into a JPEG made otherwise.
std::vector<std::uint8_t> withOrientation(std::vector<std::uint8_t> jpeg, int exifOrientation);
// Metadata as a camera or an editor writes it, for withMetadata.
struct FileMetadata {
  std::vector<std::pair<std::string, std::string>> exif;  // Exiv2 key ("Exif.Image.Make"), value text
  std::vector<std::uint8_t> makerNote;                    // Exif.Photo.MakerNote, raw
  std::vector<std::pair<std::string, std::string>> iptc;  // Exiv2 key, value text
  std::string xmpPacket;                                  // written byte for byte
};
// A JPEG or PNG file with the metadata written into it by Exiv2.
std::vector<std::uint8_t> withMetadata(const std::vector<std::uint8_t>& file, const FileMetadata& metadata);
// An XMP packet with a rating of 4, a title, and an edit history of about
// `historyBytes` bytes, as editors append one event per save.
std::string xmpPacket(std::size_t historyBytes);
// A JPEG with an embedded ICC profile.
std::vector<std::uint8_t> jpegWithIcc(const Image& image, const std::vector<std::uint8_t>& icc);
// An ICC profile of Display P3 (P3 primaries, D65 white, the sRGB curve),
// described as "Display P3".
std::vector<std::uint8_t> displayP3Profile();

// A folder of its own for a test, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
// Writes text to a file, making its folders.
void writeFile(const std::filesystem::path& path, const std::string& text);
// Every entry of a folder, by name.
std::vector<std::string> listFolder(const std::filesystem::path& folder);

// Largest per-channel difference of the RGB of two same-sized pictures.
int maxDifference(const Image& a, const Image& b);

}  // namespace vortana::test
