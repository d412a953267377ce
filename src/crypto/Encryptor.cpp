/*
 * Builds writers for the container format and streams a message through them. create() takes keys
 * directly, or derives them from a password and salts. It generates a random IV and salts when
 * none are given, starts the HMAC and makes the encrypting engine. Each addData() queues a job
 * that emits the header on its first run and feeds it to the HMAC, then encrypts the piece.
 * finish() flushes the engine and appends the tag. encryptData() runs one writer synchronously.
 */
#include "crypto/Encryptor.h"

namespace vortana::crypto {

Encryptor::Encryptor(Handler handler) : Cryptor(std::move(handler), "Encryptor") {}

// Queued jobs capture this, so the queues are stopped first.
Encryptor::~Encryptor() { stopQueues(); }

std::unique_ptr<Encryptor> Encryptor::create(const CryptorSettings& settings, std::string_view password,
                                             Handler handler, CryptorError* error) {
  // Each message gets a fresh IV and fresh salts; randomDataOfLength() throws if the random source
  // fails.
  const Bytes IV = randomDataOfLength(settings.IVSize);
  const Bytes encryptionSalt = randomDataOfLength(settings.keySettings.saltSize);
  const Bytes HMACSalt = randomDataOfLength(settings.HMACKeySettings.saltSize);
  return create(settings, password, IV, encryptionSalt, HMACSalt, std::move(handler), error);
}

std::unique_ptr<Encryptor> Encryptor::create(const CryptorSettings& settings, std::string_view password,
                                             std::span<const std::uint8_t> IV,
                                             std::span<const std::uint8_t> encryptionSalt,
                                             std::span<const std::uint8_t> HMACSalt, Handler handler,
                                             CryptorError* error) {
  // Both keys come from the same password, with different salts and key settings.
  const SecureBytes encryptionKey = keyForPassword(password, encryptionSalt, settings.keySettings);
  const SecureBytes HMACKey = keyForPassword(password, HMACSalt, settings.HMACKeySettings);
  auto writer = create(settings, encryptionKey, std::span<const std::uint8_t>(HMACKey), IV, std::move(handler), error);
  // The password bit and salts are set only on success, and before any addData() job runs, so
  // header() includes them.
  if (writer) {
    writer->options_ |= kOptionUsesPassword;
    writer->encryptionSalt_.assign(encryptionSalt.begin(), encryptionSalt.end());
    writer->HMACSalt_.assign(HMACSalt.begin(), HMACSalt.end());
  }
  return writer;
}

std::unique_ptr<Encryptor> Encryptor::create(const CryptorSettings& settings,
                                             std::span<const std::uint8_t> encryptionKey,
                                             std::optional<std::span<const std::uint8_t>> HMACKey, Handler handler,
                                             CryptorError* error) {
  const Bytes IV = randomDataOfLength(settings.IVSize);
  // Key-based writers never set the password bit, so their header is just version, options and IV.
  return create(settings, encryptionKey, HMACKey, IV, std::move(handler), error);
}

std::unique_ptr<Encryptor> Encryptor::create(const CryptorSettings& settings,
                                             std::span<const std::uint8_t> encryptionKey,
                                             std::optional<std::span<const std::uint8_t>> HMACKey,
                                             std::span<const std::uint8_t> IV, Handler handler, CryptorError* error) {
  // The constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<Encryptor> writer(new Encryptor(std::move(handler)));
  writer->IV_.assign(IV.begin(), IV.end());
  // Without an HMAC key, no HMAC is started here.
  if (HMACKey) {
    writer->hmac_.start(settings.HMACAlgorithm, *HMACKey);
    writer->HMACLength_ = settings.HMACLength;
  }
  CryptorError failure;
  writer->engine_ = CryptorEngine::create(CipherOperation::Encrypt, settings, encryptionKey, IV, failure);
  if (!writer->engine_) {
    // The handler hears the failure before create() returns nullptr.
    writer->cleanupAndNotifyWithError(failure);
    if (error != nullptr) *error = failure;
    return nullptr;
  }
  return writer;
}

Bytes Encryptor::header() const {
  Bytes out;
  // Salts are empty for key-based writers, so their sizes add nothing. Example with 8-byte salts
  // and a 16-byte IV: 2 + 8 + 8 + 16 = 34 bytes.
  out.reserve(2 + encryptionSalt_.size() + HMACSalt_.size() + IV_.size());
  out.push_back(kFormatVersion);
  out.push_back(options_);
  if ((options_ & kOptionUsesPassword) != 0) {
    out.insert(out.end(), encryptionSalt_.begin(), encryptionSalt_.end());
    out.insert(out.end(), HMACSalt_.begin(), HMACSalt_.end());
  }
  out.insert(out.end(), IV_.begin(), IV_.end());
  return out;
}

void Encryptor::addData(std::span<const std::uint8_t> bytes) {
  if (finished()) return;
  // The piece is copied because the caller's span may be gone by the time the job runs.
  queue().async([this, piece = Bytes(bytes.begin(), bytes.end())] {
    if (!haveWrittenHeader_) {
      // outData_ is replaced, not appended to, only on this first job. The header is MACed before
      // any ciphertext, matching the order the reader uses.
      outData_ = header();
      if (hasHMAC()) hmac_.update(outData_);
      haveWrittenHeader_ = true;
    }
    CryptorError failure;
    auto ciphertext = engine_->addData(piece, failure);
    if (!ciphertext) {
      cleanupAndNotifyWithError(failure);
      return;
    }
    // The HMAC covers the ciphertext as written, after the header.
    if (hasHMAC()) hmac_.update(*ciphertext);
    outData_.insert(outData_.end(), ciphertext->begin(), ciphertext->end());
    notifyOutput();
  });
}

void Encryptor::finish() {
  if (finished()) return;
  queue().async([this] {
    if (finished()) return;
    CryptorError failure;
    auto last = engine_->finish(failure);
    if (last) outData_.insert(outData_.end(), last->begin(), last->end());
    // The tag covers the header, all ciphertext and the final engine output. It goes last, so a
    // reader can treat the trailing HMACLength_ bytes as the tag.
    if (hasHMAC()) {
      if (last) hmac_.update(*last);
      const Bytes tag = hmac_.finish(HMACLength_);
      outData_.insert(outData_.end(), tag.begin(), tag.end());
    }
    // A successful engine finish ends the stream with no error; otherwise the engine's failure is
    // reported.
    cleanupAndNotifyWithError(last ? std::nullopt : std::optional<CryptorError>(failure));
  });
}

std::optional<Bytes> Encryptor::run(std::unique_ptr<Encryptor> writer, std::span<const std::uint8_t> data,
                                    const CryptorError& failure, CryptorError* error) {
  if (!writer) {
    // No writer: return at once rather than wait for a stream that never starts.
    if (error != nullptr) *error = failure;
    return std::nullopt;
  }
  return synchronousResultForCryptor(*writer, data, error);
}

std::optional<Bytes> Encryptor::encryptData(std::span<const std::uint8_t> data, const CryptorSettings& settings,
                                            std::string_view password, CryptorError* error) {
  CryptorError failure;
  // Creation errors land in failure, so run() can report them without starting a stream.
  auto writer = create(settings, password, nullptr, &failure);
  return run(std::move(writer), data, failure, error);
}

std::optional<Bytes> Encryptor::encryptData(std::span<const std::uint8_t> data, const CryptorSettings& settings,
                                            std::string_view password, std::span<const std::uint8_t> IV,
                                            std::span<const std::uint8_t> encryptionSalt,
                                            std::span<const std::uint8_t> HMACSalt, CryptorError* error) {
  CryptorError failure;
  auto writer = create(settings, password, IV, encryptionSalt, HMACSalt, nullptr, &failure);
  return run(std::move(writer), data, failure, error);
}

std::optional<Bytes> Encryptor::encryptData(std::span<const std::uint8_t> data, const CryptorSettings& settings,
                                            std::span<const std::uint8_t> encryptionKey,
                                            std::span<const std::uint8_t> HMACKey, CryptorError* error) {
  CryptorError failure;
  auto writer = create(settings, encryptionKey, HMACKey, nullptr, &failure);
  return run(std::move(writer), data, failure, error);
}

std::optional<Bytes> Encryptor::encryptData(std::span<const std::uint8_t> data, const CryptorSettings& settings,
                                            std::span<const std::uint8_t> encryptionKey,
                                            std::span<const std::uint8_t> HMACKey, std::span<const std::uint8_t> IV,
                                            CryptorError* error) {
  CryptorError failure;
  auto writer = create(settings, encryptionKey, HMACKey, IV, nullptr, &failure);
  return run(std::move(writer), data, failure, error);
}

}  // namespace vortana::crypto
