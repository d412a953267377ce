/*
 * Reads a container message incrementally. addData() buffers bytes and, once the preamble, any
 * salts and the IV are all present, builds the decrypting engine and starts the HMAC over the
 * header. After that it queues all but the last HMACLength_ bytes for decryptStep(). finish()
 * queues finishStep(), which checks the running HMAC against the held-back bytes before flushing
 * the engine and ending the stream. The password and keys are released as soon as the engine and
 * HMAC hold what they need.
 */
#include "crypto/Decryptor.h"

#include <string>

namespace vortana::crypto {

// Delegates with no keys, so both keys can come only from the password and the salts read in
// consumeHeaderFromData().
Decryptor::Decryptor(std::string_view password, Handler handler)
    : Decryptor(std::nullopt, std::nullopt, std::move(handler)) {
  password_ = secureCopy(password);
}

Decryptor::Decryptor(std::optional<std::span<const std::uint8_t>> encryptionKey,
                     std::optional<std::span<const std::uint8_t>> HMACKey, Handler handler)
    : Cryptor(std::move(handler), "Decryptor") {
  // Keys are copied into SecureBytes, so the caller's spans need not outlive the object; with no
  // HMAC key, HMACKey_ stays empty and no HMAC is started later.
  if (encryptionKey) encryptionKey_ = secureCopy(*encryptionKey);
  if (HMACKey) HMACKey_ = secureCopy(*HMACKey);
}

// Calls stopQueues() before members go away, since queued steps capture this.
Decryptor::~Decryptor() { stopQueues(); }

bool Decryptor::updateOptionsForPreamble(std::uint8_t version, std::uint8_t options) {
  if (version == 3) {
    options_ = options;
    return true;
  }
  // Version 2 differs only in switching both key derivations to the UTF-16-length password rule.
  if (version == 2) {
    options_ = options;
    settings_.keySettings.hasV2Password = true;
    settings_.HMACKeySettings.hasV2Password = true;
    return true;
  }
  cleanupAndNotifyWithError(CryptorError::unknownHeader());
  return false;
}

// Example with HMACLength_ 32: once the header is done, 100 buffered bytes send 68 to
// decryptStep() and keep 32. A further 10 bytes send the 10 oldest of those 42, so the last 32
// bytes seen are always the candidate tag. Nothing is queued until the header is complete.
void Decryptor::addData(std::span<const std::uint8_t> bytes) {
  if (finished()) return;
  inData_.insert(inData_.end(), bytes.begin(), bytes.end());
  if (!engine_) consumeHeaderFromData();
  if (engine_ && inData_.size() > HMACLength_) {
    Bytes piece = consumeToIndex(inData_, inData_.size() - HMACLength_);
    queue().async([this, piece = std::move(piece)]() mutable { decryptStep(std::move(piece)); });
  }
}

void Decryptor::consumeHeaderFromData() {
  // Both preamble bytes are needed first, because the options byte decides whether salts are
  // present.
  if (inData_.size() < 2) return;
  // On an unknown version the stream has already been ended with unknownHeader().
  if (!updateOptionsForPreamble(inData_[0], inData_[1])) return;
  const bool usesPassword = (options_ & kOptionUsesPassword) != 0;
  const std::size_t saltSizes = usesPassword ? settings_.keySettings.saltSize + settings_.HMACKeySettings.saltSize : 0;
  // Example: a password message with two 8-byte salts and a 16-byte IV needs 2 + 16 + 16 = 34
  // bytes. With fewer, nothing is consumed and the next addData() tries again.
  const std::size_t headerSize = 2 + saltSizes + settings_.IVSize;
  if (inData_.size() < headerSize) return;

  // The header is copied before it is consumed, so its exact bytes can be fed to the HMAC at the
  // end of this method.
  const Bytes header(inData_.begin(), inData_.begin() + static_cast<std::ptrdiff_t>(headerSize));
  consumeToIndex(inData_, 2);
  if (usesPassword) {
    const Bytes encryptionSalt = consumeToIndex(inData_, settings_.keySettings.saltSize);
    const Bytes HMACSalt = consumeToIndex(inData_, settings_.HMACKeySettings.saltSize);
    // With key-based construction the salts are read and discarded, and the supplied keys are
    // used.
    if (password_) {
      const std::string_view password(reinterpret_cast<const char*>(password_->data()), password_->size());
      encryptionKey_ = keyForPassword(password, encryptionSalt, settings_.keySettings);
      HMACKey_ = keyForPassword(password, HMACSalt, settings_.HMACKeySettings);
      password_.reset();  // wiped as it goes
    }
  }
  const Bytes IV = consumeToIndex(inData_, settings_.IVSize);

  CryptorError failure;
  const SecureBytes noKey;
  // A missing encryption key is passed as an empty buffer; CryptorEngine decides what that means.
  engine_ = CryptorEngine::create(CipherOperation::Decrypt, settings_, encryptionKey_ ? *encryptionKey_ : noKey, IV,
                                  failure);
  // The key is released, and wiped by SecureBytes, once the engine holds it.
  encryptionKey_.reset();
  if (!engine_) {
    cleanupAndNotifyWithError(failure);
    return;
  }
  if (HMACKey_) {
    hmac_.start(settings_.HMACAlgorithm, *HMACKey_);
    // Setting HMACLength_ here makes addData() keep that many trailing bytes back from the
    // ciphertext.
    HMACLength_ = settings_.HMACLength;
    HMACKey_.reset();
    if (!hasV1HMAC_) hmac_.update(header);
  }
}

void Decryptor::decryptStep(Bytes ciphertext) {
  if (finished()) return;
  // The MAC covers ciphertext, not plaintext, in the order the pieces were queued.
  if (hasHMAC()) hmac_.update(ciphertext);
  CryptorError failure;
  auto plaintext = engine_->addData(ciphertext, failure);
  if (!plaintext) {
    cleanupAndNotifyWithError(failure);
    return;
  }
  outData_.insert(outData_.end(), plaintext->begin(), plaintext->end());
  notifyOutput();
}

void Decryptor::finish() {
  if (finished()) return;
  // Runs on the same queue as the decryptStep() calls.
  queue().async([this] { finishStep(); });
}

void Decryptor::finishStep() {
  if (finished()) return;
  if (hasHMAC()) {
    const Bytes computed = hmac_.finish(HMACLength_);
    // inData_ now holds only the held-back bytes. Any length mismatch or differing byte fails, and
    // the engine's final output is never appended.
    if (!isEqualInConsistentTime(computed, inData_)) {
      cleanupAndNotifyWithError(CryptorError::hmacMismatch());
      return;
    }
  }
  if (!engine_) {
    // The input ended inside the header: nothing was read, nothing checked.
    cleanupAndNotifyWithError(std::nullopt);
    return;
  }
  CryptorError failure;
  auto last = engine_->finish(failure);
  if (!last) {
    cleanupAndNotifyWithError(failure);
    return;
  }
  outData_.insert(outData_.end(), last->begin(), last->end());
  // A null error ends the stream as a success once the last plaintext is appended.
  cleanupAndNotifyWithError(std::nullopt);
}

std::optional<Bytes> Decryptor::decryptData(std::span<const std::uint8_t> data, std::string_view password,
                                            CryptorError* error) {
  return decryptData(data, CryptorSettings{}, password, error);
}

std::optional<Bytes> Decryptor::decryptData(std::span<const std::uint8_t> data, const CryptorSettings& settings,
                                            std::string_view password, CryptorError* error) {
  // No handler is given; synchronousResultForCryptor() collects the result. The settings are
  // replaced before any data arrives, so the header is parsed with them.
  Decryptor decryptor(password, nullptr);
  decryptor.settings_ = settings;
  return synchronousResultForCryptor(decryptor, data, error);
}

std::optional<Bytes> Decryptor::decryptData(std::span<const std::uint8_t> data,
                                            std::span<const std::uint8_t> encryptionKey,
                                            std::span<const std::uint8_t> HMACKey, CryptorError* error) {
  return decryptData(data, CryptorSettings{}, encryptionKey, HMACKey, error);
}

std::optional<Bytes> Decryptor::decryptData(std::span<const std::uint8_t> data, const CryptorSettings& settings,
                                            std::span<const std::uint8_t> encryptionKey,
                                            std::span<const std::uint8_t> HMACKey, CryptorError* error) {
  Decryptor decryptor(encryptionKey, HMACKey, nullptr);
  decryptor.settings_ = settings;
  return synchronousResultForCryptor(decryptor, data, error);
}

}  // namespace vortana::crypto
