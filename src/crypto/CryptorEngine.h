// A thin holder of one block-cipher context (OpenSSL EVP), with the
// cipher service's calling pattern: create, update any number of times,
// final once. Failures carry the service's status codes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "crypto/CryptorError.h"
#include "crypto/CryptorSettings.h"
#include "crypto/Primitives.h"

namespace vortana::crypto {

enum class CipherOperation : int { Encrypt = 0, Decrypt = 1 };

class CryptorEngine {
 public:
  // An engine, or nothing with `error` set: an unknown algorithm or option
  // (kCipherUnimplemented), a key that is not 16, 24 or 32 bytes or an IV of
  // the wrong length (kCipherParamError), no memory (kCipherMemoryFailure).
  static std::unique_ptr<CryptorEngine> create(CipherOperation operation, const CryptorSettings& settings,
                                               std::span<const std::uint8_t> key, std::span<const std::uint8_t> IV,
                                               CryptorError& error);
  ~CryptorEngine();
  CryptorEngine(const CryptorEngine&) = delete;
  CryptorEngine& operator=(const CryptorEngine&) = delete;

  // The output the cipher releases for these bytes (possibly empty).
  std::optional<Bytes> addData(std::span<const std::uint8_t> bytes, CryptorError& error);
  // The last output; when decrypting with padding, the padding is removed.
  std::optional<Bytes> finish(CryptorError& error);

 private:
  CryptorEngine() = default;
  struct Context;
  std::unique_ptr<Context> context_;
  Bytes buffer_;  // reused output area
};

}  // namespace vortana::crypto
