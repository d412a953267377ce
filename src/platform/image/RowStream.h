// Pictures as streams of rows: a render that works band by band pulls the
// upright picture's rows from a source, top row first, and pushes finished
// rows to a sink, so that no stage holds the whole picture.
#pragma once

#include <cstdint>

#include "platform/foundation/Result.h"
#include "platform/image/Image.h"

namespace vortana {

class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // The next `count` rows, RGBA as an Image holds them (width × 4 bytes a
  // row, one after another). An error when the picture cannot be read on
  // (damaged data): the rows are then not to be used.
  virtual Status read(std::uint8_t* rows, int count) = 0;
};

class RowSink {
 public:
  virtual ~RowSink() = default;
  // The next `count` finished rows, as above.
  virtual Status write(const std::uint8_t* rows, int count) = 0;
};

// The upright rows of a picture held whole: its orientation tag applied, as
// drawUpright does, a band at a time.
class UprightRows final : public RowSource {
 public:
  explicit UprightRows(const Image& stored);
  int width() const override;
  int height() const override;
  Status read(std::uint8_t* rows, int count) override;

 private:
  const Image& stored_;
  int next_ = 0;
};

}  // namespace vortana
