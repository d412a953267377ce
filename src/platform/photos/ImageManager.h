// Pictures of library assets at a size, and their data, delivered on a
// background thread: thumbnails come from (and go into) the shared
// freedesktop thumbnail cache; larger sizes are decoded from the file.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/image/Image.h"
#include "platform/photos/PhotoLibrary.h"

namespace vortana::photos {

enum class ContentMode : int { AspectFit = 0, AspectFill = 1 };
enum class DeliveryMode : int { Opportunistic = 0, HighQualityFormat = 1, FastFormat = 2 };
enum class ResizeMode : int { None = 0, Fast = 1, Exact = 2 };
enum class ImageVersion : int { Current = 0, Unadjusted = 1, Original = 2 };

struct ImageRequestOptions {
  DeliveryMode deliveryMode = DeliveryMode::Opportunistic;
  ResizeMode resizeMode = ResizeMode::Fast;
};

struct ImageDataRequestOptions {
  ImageVersion version = ImageVersion::Current;          // files are never edited here: all versions are the file
  std::function<void(double progress)> progressHandler;  // 0 … 1, on the delivery thread
};

struct ImageData {
  std::vector<std::uint8_t> bytes;
  std::string uniformTypeIdentifier;
  int exifOrientation = 1;
};

class ImageManager {
 public:
  using ImageHandler = std::function<void(Image image, bool degraded)>;
  using DataHandler = std::function<void(Result<ImageData> data)>;

  explicit ImageManager(const PhotoLibrary& library);
  ~ImageManager();

  // The asset's picture at `targetWidth` × `targetHeight` pixels: aspect
  // fill covers the size and is cropped to it, aspect fit fits inside it.
  // Opportunistic delivery may hand a quick, smaller image first (degraded)
  // and the final one after. Returns the request's number.
  int requestImage(const Asset& asset, int targetWidth, int targetHeight, ContentMode contentMode,
                   const ImageRequestOptions& options, ImageHandler handler);
  int requestImageData(const Asset& asset, const ImageDataRequestOptions& options, DataHandler handler);
  // A cancelled request delivers nothing more; one still waiting in the
  // queue is dropped without reading its file.
  void cancelImageRequest(int request);
  // Every request made so far, as cancelImageRequest (the one being worked
  // on finishes its decode and delivers nothing). The manager cancels them
  // all when it goes, so that it never keeps its owner waiting for pictures
  // nobody will see.
  void cancelAllRequests();
  // How many pictures have been decoded for requests so far (cached
  // thumbnails read back do not count).
  int decodeCount() const { return decodes_.load(); }

 private:
  // True when the request was cancelled; a request found cancelled is
  // forgotten, so that the list of cancellations stays small.
  bool cancelled(int request, bool forget = false);

  const PhotoLibrary& library_;
  std::atomic<int> nextRequest_{1};
  std::atomic<int> decodes_{0};
  std::mutex cancelMutex_;
  std::set<int> cancelled_;
  int cancelledBelow_ = 0;  // every request numbered below it is cancelled
  std::unique_ptr<SerialQueue> worker_;
};

// The picture scaled to cover (fill) or fit inside the target, bilinear.
Image scaleForContentMode(const Image& picture, int targetWidth, int targetHeight, ContentMode mode);

}  // namespace vortana::photos
