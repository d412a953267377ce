// The writer of the container format; it always writes version 3.
//
// Password-based messages carry two random (or caller-chosen) salts from
// which the encryption and HMAC keys are derived; key-based messages carry
// only the IV. The header goes out with the first addData() step, so every
// message needs one addData() before finish().
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "crypto/Cryptor.h"
#include "crypto/CryptorSettings.h"

namespace vortana::crypto {

class Encryptor final : public Cryptor {
 public:
  // The initialisers. When the engine cannot be made (a key of the wrong
  // length, an unknown algorithm) the handler is told once with the error
  // and no writer results; `error` receives it too when given.
  static std::unique_ptr<Encryptor> create(const CryptorSettings& settings, std::string_view password, Handler handler,
                                           CryptorError* error = nullptr);
  static std::unique_ptr<Encryptor> create(const CryptorSettings& settings, std::string_view password,
                                           std::span<const std::uint8_t> IV,
                                           std::span<const std::uint8_t> encryptionSalt,
                                           std::span<const std::uint8_t> HMACSalt, Handler handler,
                                           CryptorError* error = nullptr);
  static std::unique_ptr<Encryptor> create(const CryptorSettings& settings, std::span<const std::uint8_t> encryptionKey,
                                           std::optional<std::span<const std::uint8_t>> HMACKey, Handler handler,
                                           CryptorError* error = nullptr);
  static std::unique_ptr<Encryptor> create(const CryptorSettings& settings, std::span<const std::uint8_t> encryptionKey,
                                           std::optional<std::span<const std::uint8_t>> HMACKey,
                                           std::span<const std::uint8_t> IV, Handler handler,
                                           CryptorError* error = nullptr);
  ~Encryptor() override;

  // The whole message, or nothing with the error stored in `error`. When no
  // writer can be made they return at once with its error.
  static std::optional<Bytes> encryptData(std::span<const std::uint8_t> data, const CryptorSettings& settings,
                                          std::string_view password, CryptorError* error = nullptr);
  static std::optional<Bytes> encryptData(std::span<const std::uint8_t> data, const CryptorSettings& settings,
                                          std::string_view password, std::span<const std::uint8_t> IV,
                                          std::span<const std::uint8_t> encryptionSalt,
                                          std::span<const std::uint8_t> HMACSalt, CryptorError* error = nullptr);
  static std::optional<Bytes> encryptData(std::span<const std::uint8_t> data, const CryptorSettings& settings,
                                          std::span<const std::uint8_t> encryptionKey,
                                          std::span<const std::uint8_t> HMACKey, CryptorError* error = nullptr);
  static std::optional<Bytes> encryptData(std::span<const std::uint8_t> data, const CryptorSettings& settings,
                                          std::span<const std::uint8_t> encryptionKey,
                                          std::span<const std::uint8_t> HMACKey, std::span<const std::uint8_t> IV,
                                          CryptorError* error = nullptr);

  void addData(std::span<const std::uint8_t> bytes) override;
  void finish() override;

  // Version 3, the options byte, the two salts when password-based, the IV.
  Bytes header() const;

 private:
  explicit Encryptor(Handler handler);
  static std::optional<Bytes> run(std::unique_ptr<Encryptor> writer, std::span<const std::uint8_t> data,
                                  const CryptorError& failure, CryptorError* error);

  Bytes IV_;
  Bytes encryptionSalt_;
  Bytes HMACSalt_;
  bool haveWrittenHeader_ = false;
  HmacContext hmac_;
};

}  // namespace vortana::crypto
