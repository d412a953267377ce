/*
 * Base of the stream cryptors: it owns a private serial work queue and a shared response queue,
 * both named after the derived class. It delivers outData_ to the handler through notifyOutput, or
 * through cleanupAndNotifyWithError at the stream's end. The handler and response queue are read
 * and replaced under stateMutex_, but the handler itself runs outside the lock.
 * synchronousResultForCryptor drives one cryptor to its end and blocks until the last delivery.
 */
#include "crypto/Cryptor.h"

#include <semaphore>
#include <string>

namespace vortana::crypto {

Cryptor::Cryptor(Handler handler, const char* className)
    : handler_(std::move(handler)),
      responseQueue_(std::make_shared<SerialQueue>(std::string("app.vortana.response.") + className)),
      queue_(std::make_unique<SerialQueue>(std::string("app.vortana.work.") + className)) {}

Cryptor::~Cryptor() { stopQueues(); }

// The work queue is drained before the response queue, since its steps may still post deliveries
// there. The response pointer is copied under the lock, so a concurrent setResponseQueue cannot
// swap it mid-drain.
void Cryptor::stopQueues() {
  if (queue_) queue_->drain();
  std::shared_ptr<SerialQueue> response;
  {
    const std::lock_guard lock(stateMutex_);
    response = responseQueue_;
  }
  if (response) response->drain();
}

std::optional<CryptorError> Cryptor::error() const {
  const std::lock_guard lock(stateMutex_);
  return error_;
}

void Cryptor::setHandler(Handler handler) {
  const std::lock_guard lock(stateMutex_);
  handler_ = std::move(handler);
}

void Cryptor::setResponseQueue(std::shared_ptr<SerialQueue> queue) {
  const std::lock_guard lock(stateMutex_);
  responseQueue_ = std::move(queue);
}

void Cryptor::notifyOutput() {
  Handler handler;
  std::shared_ptr<SerialQueue> response;
  {
    const std::lock_guard lock(stateMutex_);
    handler = handler_;
    response = responseQueue_;
  }
  if (handler) response->sync([&] { handler(*this, outData_); });
  outData_.clear();
}

void Cryptor::cleanupAndNotifyWithError(std::optional<CryptorError> error) {
  Handler handler;
  std::shared_ptr<SerialQueue> response;
  {
    const std::lock_guard lock(stateMutex_);
    error_ = std::move(error);
    handler = std::move(handler_);
    handler_ = nullptr;
    response = responseQueue_;
  }
  // Set before the final call so that the handler already sees finished() true, which the
  // collecting handler below relies on to stop waiting.
  finished_.store(true);
  if (handler) response->sync([&] { handler(*this, outData_); });
}

std::optional<Bytes> Cryptor::synchronousResultForCryptor(Cryptor& cryptor, std::span<const std::uint8_t> data,
                                                          CryptorError* error) {
  std::binary_semaphore done(0);
  Bytes result;
  std::optional<CryptorError> failure;
  cryptor.setHandler([&](Cryptor& c, const Bytes& piece) {
    result.insert(result.end(), piece.begin(), piece.end());
    if (c.finished()) {
      failure = c.error();
      done.release();
    }
  });
  cryptor.setResponseQueue(std::make_shared<SerialQueue>("app.vortana.response.synchronous"));
  cryptor.addData(data);
  cryptor.finish();
  done.acquire();
  if (failure) {
    if (error != nullptr) *error = *failure;
    return std::nullopt;
  }
  return result;
}

}  // namespace vortana::crypto
