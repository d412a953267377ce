// The stream machinery shared by the container's reader and writer.
//
// A cryptor takes input through addData() and finish() on the caller's
// thread; its steps run on a private serial work queue in submission order;
// every piece of output is handed to the handler on a serial response
// queue, synchronously from the work queue, after which the output buffer
// is emptied. The stream ends once (successfully or with an error): the
// handler is called a last time with finished() true and then dropped.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "crypto/CryptorEngine.h"
#include "crypto/CryptorError.h"
#include "crypto/Primitives.h"
#include "platform/foundation/SerialQueue.h"

namespace vortana::crypto {

class Cryptor {
 public:
  using Handler = std::function<void(Cryptor&, const Bytes&)>;

  virtual ~Cryptor();
  Cryptor(const Cryptor&) = delete;
  Cryptor& operator=(const Cryptor&) = delete;

  virtual void addData(std::span<const std::uint8_t> bytes) = 0;
  virtual void finish() = 0;

  bool finished() const { return finished_.load(); }
  std::optional<CryptorError> error() const;
  std::uint8_t options() const { return options_; }
  bool hasHMAC() const { return HMACLength_ != 0; }

  void setHandler(Handler handler);
  void setResponseQueue(std::shared_ptr<SerialQueue> queue);

  // Runs the whole input through the cryptor and waits for the end of the
  // stream on a response queue of its own, so the waiting thread is never
  // the one that must run the handler. The concatenated output, or nothing
  // with the error stored in `error` (when given).
  static std::optional<Bytes> synchronousResultForCryptor(Cryptor& cryptor, std::span<const std::uint8_t> data,
                                                          CryptorError* error);

 protected:
  explicit Cryptor(Handler handler, const char* className);

  // Ends the stream: records the error, marks it finished, hands outData
  // to the handler a last time and drops the handler. A second ending only
  // overwrites the error.
  void cleanupAndNotifyWithError(std::optional<CryptorError> error);
  // Hands outData to the handler on the response queue, then empties it.
  void notifyOutput();
  // Waits for every submitted step; derived destructors call it first, as
  // those steps use the derived object's members.
  void stopQueues();

  SerialQueue& queue() { return *queue_; }

  Bytes outData_;
  std::unique_ptr<CryptorEngine> engine_;
  std::size_t HMACLength_ = 0;
  std::uint8_t options_ = 0;

 private:
  mutable std::mutex stateMutex_;  // guards error_, handler_ and responseQueue_
  std::optional<CryptorError> error_;
  Handler handler_;
  std::shared_ptr<SerialQueue> responseQueue_;
  std::atomic<bool> finished_{false};
  std::unique_ptr<SerialQueue> queue_;
};

}  // namespace vortana::crypto
