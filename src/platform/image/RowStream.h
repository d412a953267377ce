// Pictures as streams of rows: a render that works band by band pulls the
// upright picture's rows from a source, top row first, and pushes finished
// rows to a sink, so that no stage holds the whole picture.
#pragma once

#include <cstdint>
#include <memory>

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

namespace vortana {

// A source read ahead on a thread of its own: while the caller works on
// one band, the next ones are decoded, at most `depth` runs of `chunkRows`
// rows ahead. Reads give the same rows in the same order as the source.
class ReadAhead final : public RowSource {
 public:
  ReadAhead(RowSource& source, int chunkRows, int depth = 2);
  ~ReadAhead() override;
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  int width() const override { return width_; }
  int height() const override { return height_; }
  // Starts reading now, while the caller makes ready (else at the first read).
  void start();
  Status read(std::uint8_t* rows, int count) override;

 private:
  struct Shared;
  void run();

  RowSource& source_;
  int width_, height_, chunkRows_, depth_;
  int delivered_ = 0;  // rows read by the caller
  std::unique_ptr<Shared> shared_;
};

// A sink written behind on a thread of its own: write() hands the rows
// over (waiting only while `depth` runs are queued) and returns; finish()
// waits until everything reached the sink and gives its first error, which
// also ends the writes after it.
class WriteBehind final : public RowSink {
 public:
  WriteBehind(RowSink& sink, int width, int depth = 3);
  ~WriteBehind() override;
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  Status write(const std::uint8_t* rows, int count) override;
  Status finish();

 private:
  struct Shared;
  void run();

  RowSink& sink_;
  std::size_t stride_;
  int depth_;
  std::unique_ptr<Shared> shared_;
};

}  // namespace vortana
