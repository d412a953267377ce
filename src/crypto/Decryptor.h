// The streaming reader of the container format.
//
// Message: version (3, or 2 with the version-2 password rule), options
// (bit 0: password-based, two 8-byte salts follow), IV, AES-256-CBC
// ciphertext with PKCS#7 padding, and an HMAC-SHA256 tag over everything
// before it. Ciphertext is decrypted as it arrives; the last HMACLength
// bytes are always held back as the candidate tag, and the final block is
// released only after the tag matched.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "crypto/Cryptor.h"
#include "crypto/CryptorSettings.h"
#include "crypto/SecureBytes.h"

namespace vortana::crypto {

class Decryptor final : public Cryptor {
 public:
  // Derives its keys from the header's salts and the password.
  Decryptor(std::string_view password, Handler handler);
  // Uses fixed keys; with no HMAC key no tag is checked.
  Decryptor(std::optional<std::span<const std::uint8_t>> encryptionKey,
            std::optional<std::span<const std::uint8_t>> HMACKey, Handler handler);
  ~Decryptor() override;

  // The whole plaintext, or nothing with the error stored in `error`.
  static std::optional<Bytes> decryptData(std::span<const std::uint8_t> data, std::string_view password,
                                          CryptorError* error = nullptr);
  static std::optional<Bytes> decryptData(std::span<const std::uint8_t> data, const CryptorSettings& settings,
                                          std::string_view password, CryptorError* error = nullptr);
  static std::optional<Bytes> decryptData(std::span<const std::uint8_t> data,
                                          std::span<const std::uint8_t> encryptionKey,
                                          std::span<const std::uint8_t> HMACKey, CryptorError* error = nullptr);
  static std::optional<Bytes> decryptData(std::span<const std::uint8_t> data, const CryptorSettings& settings,
                                          std::span<const std::uint8_t> encryptionKey,
                                          std::span<const std::uint8_t> HMACKey, CryptorError* error = nullptr);

  void addData(std::span<const std::uint8_t> bytes) override;
  void finish() override;

  CryptorSettings& settings() { return settings_; }

 private:
  // Reads the version and options; false (stream ended) on an unknown version.
  bool updateOptionsForPreamble(std::uint8_t version, std::uint8_t options);
  void consumeHeaderFromData();
  void decryptStep(Bytes ciphertext);
  void finishStep();

  Bytes inData_;
  CryptorSettings settings_;
  std::optional<SecureBytes> password_;
  std::optional<SecureBytes> encryptionKey_;
  std::optional<SecureBytes> HMACKey_;
  bool hasV1HMAC_ = false;
  HmacContext hmac_;
};

}  // namespace vortana::crypto
