// The settings record of the encrypted container format and the numbers
// that name its algorithms. The numbers keep the values of the phone
// platform's cryptography constants, so that stored settings and peers
// agree; CryptorEngine and the primitives map them onto OpenSSL.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vortana::crypto {

// Cipher (`algorithm`).
inline constexpr std::uint32_t kAlgorithmAES = 0;
// Cipher options (`options`), bit flags.
inline constexpr std::uint32_t kOptionPKCS7Padding = 1;
inline constexpr std::uint32_t kOptionECBMode = 2;
// HMAC hashes (`HMACAlgorithm`).
inline constexpr std::uint32_t kHmacSHA1 = 0;
inline constexpr std::uint32_t kHmacMD5 = 1;
inline constexpr std::uint32_t kHmacSHA256 = 2;
inline constexpr std::uint32_t kHmacSHA384 = 3;
inline constexpr std::uint32_t kHmacSHA512 = 4;
inline constexpr std::uint32_t kHmacSHA224 = 5;
// Key derivation (`PBKDFAlgorithm`) and its pseudo-random functions (`PRF`).
inline constexpr std::uint32_t kPBKDF2 = 2;
inline constexpr std::uint32_t kPRFHmacSHA1 = 1;
inline constexpr std::uint32_t kPRFHmacSHA224 = 2;
inline constexpr std::uint32_t kPRFHmacSHA256 = 3;
inline constexpr std::uint32_t kPRFHmacSHA384 = 4;
inline constexpr std::uint32_t kPRFHmacSHA512 = 5;

struct KeyDerivationSettings {
  std::size_t keySize = 32;
  std::size_t saltSize = 8;
  std::uint32_t PBKDFAlgorithm = kPBKDF2;
  std::uint32_t PRF = kPRFHmacSHA1;
  std::uint32_t rounds = 10000;
  // Password bytes by the version-2 rule: only as many UTF-8 bytes as the
  // password has UTF-16 units.
  bool hasV2Password = false;
};

struct CryptorSettings {
  std::uint32_t algorithm = kAlgorithmAES;
  std::size_t blockSize = 16;
  std::size_t IVSize = 16;
  std::uint32_t options = kOptionPKCS7Padding;
  std::uint32_t HMACAlgorithm = kHmacSHA256;
  std::size_t HMACLength = 32;
  KeyDerivationSettings keySettings;
  KeyDerivationSettings HMACKeySettings;
};

// Message layout constants: the version the writer produces and the option
// bit that marks a password-based message (salts in the header).
inline constexpr std::uint8_t kFormatVersion = 3;
inline constexpr std::uint8_t kOptionUsesPassword = 1;

}  // namespace vortana::crypto
