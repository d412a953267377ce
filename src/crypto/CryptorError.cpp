/*
 * Turns an error into readable text: a stored description is returned as is. Otherwise the cipher
 * status is mapped to a phrase with its number appended, so -4303 becomes "input is not a whole
 * number of blocks (status -4303)", and an unmapped code gets "cipher failure".
 */
#include "crypto/CryptorError.h"

namespace vortana::crypto {

std::string CryptorError::message() const {
  if (!description.empty()) return description;
  const char* meaning = "cipher failure";
  switch (code) {
    case kCipherParamError:
      meaning = "invalid key, IV or parameter";
      break;
    case kCipherBufferTooSmall:
      meaning = "buffer too small";
      break;
    case kCipherMemoryFailure:
      meaning = "out of memory";
      break;
    case kCipherAlignmentError:
      meaning = "input is not a whole number of blocks";
      break;
    case kCipherDecodeError:
      meaning = "bad padding in the last block";
      break;
    case kCipherUnimplemented:
      meaning = "unsupported algorithm or option";
      break;
    default:
      break;
  }
  return std::string(meaning) + " (status " + std::to_string(code) + ")";
}

}  // namespace vortana::crypto
