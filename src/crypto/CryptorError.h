// Errors of the container format's readers and writers: one domain, integer
// codes, a description only where the format names one.
#pragma once

#include <string>

namespace vortana::crypto {

inline constexpr const char* kCryptorErrorDomain = "app.vortana.Cryptor";

// Codes of our own; every other code is a cipher status (CipherStatus).
inline constexpr int kHMACMismatch = 1;
inline constexpr int kUnknownHeader = 2;

// Status values of the cipher service: 0 is success, failures are negative
// and keep the platform's numbers.
enum CipherStatus : int {
  kCipherSuccess = 0,
  kCipherParamError = -4300,  // bad key or IV length, missing key
  kCipherBufferTooSmall = -4301,
  kCipherMemoryFailure = -4302,   // a context could not be allocated
  kCipherAlignmentError = -4303,  // input not a whole number of blocks
  kCipherDecodeError = -4304,     // bad padding in the last block
  kCipherUnimplemented = -4305,   // an algorithm or option we do not have
};

struct CryptorError {
  int code = 0;
  std::string description;  // empty for cipher statuses
  std::string domain = kCryptorErrorDomain;

  static CryptorError hmacMismatch() { return {kHMACMismatch, "HMAC Mismatch"}; }
  static CryptorError unknownHeader() { return {kUnknownHeader, "Unknown header"}; }
  static CryptorError cipher(int status) { return {status, {}}; }

  // What a person reads: the description, or the cipher status explained.
  std::string message() const;
};

}  // namespace vortana::crypto
