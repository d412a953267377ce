/*
 * Serves asset pictures and raw data through one serial worker queue. Each request takes a number
 * from a shared counter, and its work runs later on the queue; every step that could deliver first
 * checks the mutex-guarded cancellation state. Small sizes go through cached thumbnails, which are
 * made and stored when absent, while larger sizes decode the whole file and turn it upright.
 * Cancelling only marks numbers, so work already running stops at its next check.
 */
#include "platform/photos/ImageManager.h"

#include <fstream>

#include "platform/graphics/Canvas.h"
#include "platform/image/Downscale.h"
#include "platform/image/Decode.h"
#include "platform/image/Metadata.h"
#include "platform/image/Orientation.h"
#include "platform/photos/ThumbnailCache.h"

namespace vortana::photos {

Image scaleForContentMode(const Image& picture, int targetWidth, int targetHeight, ContentMode mode) {
  if (picture.empty() || targetWidth <= 0 || targetHeight <= 0) return {};
  const double sx = static_cast<double>(targetWidth) / picture.width();
  const double sy = static_cast<double>(targetHeight) / picture.height();
  const double s = mode == ContentMode::AspectFill ? std::max(sx, sy) : std::min(sx, sy);
  const double w = picture.width() * s, h = picture.height() * s;
  // Fill: the target size, overflow cut equally from both sides. Fit: the
  // scaled picture itself.
  const int cw = mode == ContentMode::AspectFill ? targetWidth : std::max(1, static_cast<int>(w + 0.5));
  const int ch = mode == ContentMode::AspectFill ? targetHeight : std::max(1, static_cast<int>(h + 0.5));
  // A picture shrunk to fit is shrunk with the area filter (no moiré); one
  // that is cropped to fill or enlarged is drawn.
  if (mode == ContentMode::AspectFit && s < 1.0) return downscaleArea(picture, cw, ch);
  Canvas canvas(cw, ch, Canvas::Kind::Premultiplied);
  canvas.drawImage(picture, {(cw - w) / 2, (ch - h) / 2, w, h});
  return canvas.takeImage();
}

ImageManager::ImageManager(const PhotoLibrary& library)
    : library_(library), worker_(std::make_unique<SerialQueue>("app.vortana.images")) {}

ImageManager::~ImageManager() {
  // The queue runs what is left before it stops: cancelled, those requests
  // return at once instead of decoding pictures for a screen that is gone.
  cancelAllRequests();
  worker_.reset();
}

bool ImageManager::cancelled(int request, bool forget) {
  const std::lock_guard lock(cancelMutex_);
  // One bound covers every number handed out before the last cancelAllRequests, so the set only
  // holds single cancellations made after it.
  if (request < cancelledBelow_) return true;
  const auto it = cancelled_.find(request);
  if (it == cancelled_.end()) return false;
  if (forget) cancelled_.erase(it);
  return true;
}

void ImageManager::cancelImageRequest(int request) {
  const std::lock_guard lock(cancelMutex_);
  // Numbers under the bound are already cancelled, so they are not stored again.
  if (request >= cancelledBelow_) cancelled_.insert(request);
}

void ImageManager::cancelAllRequests() {
  const std::lock_guard lock(cancelMutex_);
  // Requests are numbered from 1 upward, so setting the bound to the next number covers every
  // request made so far. The set's entries for those numbers are covered by the bound too, hence
  // cleared.
  cancelledBelow_ = nextRequest_.load();
  cancelled_.clear();
}

int ImageManager::requestImage(const Asset& asset, int targetWidth, int targetHeight, ContentMode contentMode,
                               const ImageRequestOptions& options, ImageHandler handler) {
  // The atomic increment gives each request its own number even when called from several threads;
  // the file is resolved here, on the caller's thread.
  const int request = nextRequest_++;
  const std::filesystem::path file = library_.fileOf(asset);
  worker_->async([this, request, file, targetWidth, targetHeight, contentMode, options, handler] {
    // Only this first check forgets: a request dropped here never runs again, so its entry is no
    // longer needed.
    if (cancelled(request, true)) return;
    const int longest = std::max(targetWidth, targetHeight);
    if (longest > 1024) {
      // Larger than any cached size: the picture itself.
      ++decodes_;
      auto decoded = decodeImageFile(file);
      // A failed decode delivers an empty, final image; a cancellation during the decode delivers
      // nothing.
      if (!decoded || cancelled(request)) {
        if (!cancelled(request)) handler(Image(), false);
        return;
      }
      Image upright = decoded->image.orientation() == Orientation::Up ? std::move(decoded->image)
                                                                      : drawUpright(decoded->image);
      handler(scaleForContentMode(upright, targetWidth, targetHeight, contentMode), false);
      return;
    }
    const int bucket = thumbnailBucket(longest);
    // Only a thumbnail already cached at 128 is shown early; none is made for it, and the final
    // delivery still follows.
    if (options.deliveryMode == DeliveryMode::Opportunistic && bucket > 128) {
      // A quick look from a smaller cached thumbnail, when there is one.
      if (auto quick = loadThumbnail(file, 128); quick && !cancelled(request))
        handler(scaleForContentMode(*quick, targetWidth, targetHeight, contentMode), true);
    }
    std::optional<Image> thumbnail = loadThumbnail(file, bucket);
    if (!thumbnail && !cancelled(request)) {
      ++decodes_;
      auto made = makeThumbnail(file, bucket);
      if (made) {
        (void)storeThumbnail(file, bucket, *made);  // a full cache only costs the next request
        thumbnail = std::move(*made);
      }
    }
    if (cancelled(request)) return;
    handler(thumbnail ? scaleForContentMode(*thumbnail, targetWidth, targetHeight, contentMode) : Image(), false);
  });
  return request;
}

int ImageManager::requestImageData(const Asset& asset, const ImageDataRequestOptions& options, DataHandler handler) {
  const int request = nextRequest_++;
  const std::filesystem::path file = library_.fileOf(asset);
  const std::string uti = asset.uniformTypeIdentifier;
  worker_->async([this, request, file, uti, options, handler] {
    if (cancelled(request, true)) return;
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) {
      if (!cancelled(request)) handler(Error{file.string() + ": cannot read the picture"});
      return;
    }
    const auto size = static_cast<std::size_t>(in.tellg());
    in.seekg(0);
    ImageData data;
    data.bytes.resize(size);
    constexpr std::size_t kChunk = 1 << 20;
    // Reading in 1 MiB chunks lets a cancellation stop a large read between chunks. A 2.5 MiB file
    // reports progress 0.4, 0.8 and 1.0, and an empty file reports none.
    for (std::size_t done = 0; done < size;) {
      if (cancelled(request)) return;
      const std::size_t n = std::min(kChunk, size - done);
      if (!in.read(reinterpret_cast<char*>(data.bytes.data() + done), static_cast<std::streamsize>(n))) {
        handler(Error{file.string() + ": cannot read the picture"});
        return;
      }
      done += n;
      if (options.progressHandler) options.progressHandler(static_cast<double>(done) / static_cast<double>(size));
    }
    data.uniformTypeIdentifier = uti;
    if (uti == "public.jpeg")
      data.exifOrientation = static_cast<int>(exifOrientation(readMetadata(data.bytes).properties));
    if (!cancelled(request)) handler(std::move(data));
  });
  return request;
}

}  // namespace vortana::photos
