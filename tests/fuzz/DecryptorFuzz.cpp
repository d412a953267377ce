// Fuzzes the container reader: every input must end in a result or an
// error, with no crash, leak or undefined behaviour.
//
// The first byte picks the mode: read the rest as a password-based message
// (fed in two pieces split where the second byte says), read it with fixed
// keys, or use it as plaintext for a write-then-read round trip that must
// give it back. Key derivation runs one round so that the fuzzer spends its
// time in the reader, not in PBKDF2.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "crypto/Decryptor.h"
#include "crypto/Encryptor.h"

namespace {

using namespace vortana::crypto;

CryptorSettings quickSettings() {
  CryptorSettings settings;
  settings.keySettings.rounds = 1;
  settings.HMACKeySettings.rounds = 1;
  return settings;
}

void readStreamed(std::span<const std::uint8_t> message, std::size_t split) {
  Decryptor decryptor("qemt4!", nullptr);
  decryptor.settings() = quickSettings();
  split = message.empty() ? 0 : split % (message.size() + 1);
  Cryptor::synchronousResultForCryptor(decryptor, message.first(split), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::span<const std::uint8_t> rest(data + 2, size - 2);
  switch (data[0] % 3) {
    case 0: {
      CryptorError error;
      Decryptor::decryptData(rest, quickSettings(), "qemt4!", &error);
      readStreamed(rest, data[1]);
      break;
    }
    case 1: {
      const std::uint8_t key[32] = {1, 2, 3}, hmacKey[32] = {4, 5, 6};
      Decryptor::decryptData(rest, key, hmacKey);
      break;
    }
    default: {
      const std::uint8_t iv[16] = {7}, salt1[8] = {8}, salt2[8] = {9};
      const auto message = Encryptor::encryptData(rest, quickSettings(), "qemt4!", iv, salt1, salt2);
      if (!message) std::abort();
      const auto back = Decryptor::decryptData(*message, quickSettings(), "qemt4!");
      if (!back || !std::equal(back->begin(), back->end(), rest.begin(), rest.end())) std::abort();
      break;
    }
  }
  return 0;
}
