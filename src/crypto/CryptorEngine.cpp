/*
 * Wraps one OpenSSL EVP cipher context for AES with 16-byte blocks. create checks the settings and
 * picks AES-128, -192 or -256 in CBC or ECB mode from the key length and option bits. addData
 * feeds input through EVP_CipherUpdate, and finish calls EVP_CipherFinal_ex once. The Context
 * keeps a running input count that finish uses to tell a misaligned input from a bad pad.
 */
#include "crypto/CryptorEngine.h"

#include <openssl/evp.h>

namespace vortana::crypto {

struct CryptorEngine::Context {
  EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
  CipherOperation operation = CipherOperation::Decrypt;
  bool padding = true;
  std::size_t total = 0;  // input bytes so far
  ~Context() { EVP_CIPHER_CTX_free(cipher); }
};

namespace {

const EVP_CIPHER* aes(std::size_t keyLength, bool ecb) {
  switch (keyLength) {
    case 16:
      return ecb ? EVP_aes_128_ecb() : EVP_aes_128_cbc();
    case 24:
      return ecb ? EVP_aes_192_ecb() : EVP_aes_192_cbc();
    case 32:
      return ecb ? EVP_aes_256_ecb() : EVP_aes_256_cbc();
    default:
      return nullptr;
  }
}

}  // namespace

std::unique_ptr<CryptorEngine> CryptorEngine::create(CipherOperation operation, const CryptorSettings& settings,
                                                     std::span<const std::uint8_t> key,
                                                     std::span<const std::uint8_t> IV, CryptorError& error) {
  const std::uint32_t known = kOptionPKCS7Padding | kOptionECBMode;
  // Any option bit beyond padding and ECB is refused: options 4 gives kCipherUnimplemented, while
  // options 1 with a 32-byte key and a 16-byte IV leads to AES-256-CBC with padding.
  if (settings.algorithm != kAlgorithmAES || (settings.options & ~known) != 0 || settings.blockSize != 16) {
    error = CryptorError::cipher(kCipherUnimplemented);
    return nullptr;
  }
  const bool ecb = (settings.options & kOptionECBMode) != 0;
  const EVP_CIPHER* cipher = aes(key.size(), ecb);
  // ECB takes no IV, so its length is checked only in CBC mode.
  if (cipher == nullptr || (!ecb && IV.size() != 16)) {
    error = CryptorError::cipher(kCipherParamError);
    return nullptr;
  }
  std::unique_ptr<CryptorEngine> engine(new CryptorEngine());
  engine->context_ = std::make_unique<Context>();
  Context& c = *engine->context_;
  if (c.cipher == nullptr) {
    error = CryptorError::cipher(kCipherMemoryFailure);
    return nullptr;
  }
  c.operation = operation;
  c.padding = (settings.options & kOptionPKCS7Padding) != 0;
  const int encrypt = operation == CipherOperation::Encrypt ? 1 : 0;
  if (EVP_CipherInit_ex(c.cipher, cipher, nullptr, key.data(), ecb ? nullptr : IV.data(), encrypt) != 1) {
    error = CryptorError::cipher(kCipherParamError);
    return nullptr;
  }
  // EVP contexts start with padding on, so this call is what turns it off when kOptionPKCS7Padding
  // is absent.
  EVP_CIPHER_CTX_set_padding(c.cipher, c.padding ? 1 : 0);
  return engine;
}

CryptorEngine::~CryptorEngine() = default;

std::optional<Bytes> CryptorEngine::addData(std::span<const std::uint8_t> bytes, CryptorError& error) {
  // Room for everything the cipher may release, as the final-inclusive
  // output length of the service.
  buffer_.resize(bytes.size() + 32);
  int written = 0;
  // Empty input skips the update call, so written stays 0 and an empty Bytes is returned.
  if (!bytes.empty() &&
      EVP_CipherUpdate(context_->cipher, buffer_.data(), &written, bytes.data(), static_cast<int>(bytes.size())) != 1) {
    error = CryptorError::cipher(kCipherParamError);
    return std::nullopt;
  }
  context_->total += bytes.size();
  return Bytes(buffer_.begin(), buffer_.begin() + written);
}

std::optional<Bytes> CryptorEngine::finish(CryptorError& error) {
  // One 16-byte block is the most a final call releases, so 32 bytes suffice.
  buffer_.resize(32);
  int written = 0;
  if (EVP_CipherFinal_ex(context_->cipher, buffer_.data(), &written) != 1) {
    // A partial last block is misaligned input; whole blocks that end in a
    // bad pad fail to decode.
    const bool aligned = context_->total % 16 == 0;
    error = CryptorError::cipher(aligned ? kCipherDecodeError : kCipherAlignmentError);
    return std::nullopt;
  }
  return Bytes(buffer_.begin(), buffer_.begin() + written);
}

}  // namespace vortana::crypto
