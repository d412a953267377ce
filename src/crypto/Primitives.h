// The cryptographic primitives of the container format, on OpenSSL 3's
// libcrypto, and the byte-buffer helpers both ends share.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "crypto/CryptorSettings.h"
#include "crypto/SecureBytes.h"

namespace vortana::crypto {

using Bytes = std::vector<std::uint8_t>;

// PBKDF2 with the settings' PRF and rounds over the password's UTF-8 bytes
// (or, with `hasV2Password`, only the first L of them, L being the
// password's length in UTF-16 units) and the whole salt; `keySize` bytes.
SecureBytes keyForPassword(std::string_view password, std::span<const std::uint8_t> salt,
                           const KeyDerivationSettings& settings);

// The password bytes that enter PBKDF2 under the version-2 rule.
std::size_t utf16Length(std::string_view utf8);

// Bytes from the operating system's secure random source.
Bytes randomDataOfLength(std::size_t length);

// Removes the first `index` bytes of `buffer` and returns them.
template <typename Buffer>
Buffer consumeToIndex(Buffer& buffer, std::size_t index) {
  index = std::min(index, buffer.size());
  Buffer head(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(index));
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(index));
  return head;
}

// Whether `received` equals `computed`, in a time that depends only on the
// received length: every received byte is compared, with no early exit.
bool isEqualInConsistentTime(std::span<const std::uint8_t> computed, std::span<const std::uint8_t> received);

// A running HMAC (the hash named by the settings' HMAC number).
class HmacContext {
 public:
  HmacContext();
  ~HmacContext();
  HmacContext(const HmacContext&) = delete;
  HmacContext& operator=(const HmacContext&) = delete;

  // False when the algorithm is unknown or OpenSSL refuses the key.
  bool start(std::uint32_t hmacAlgorithm, std::span<const std::uint8_t> key);
  void update(std::span<const std::uint8_t> bytes);
  // The tag, cut or zero-padded to `length` bytes.
  Bytes finish(std::size_t length);
  bool started() const { return started_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool started_ = false;
};

}  // namespace vortana::crypto
