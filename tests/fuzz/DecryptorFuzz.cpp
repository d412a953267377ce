// Fuzzes the container reader: every input must end in a result or an
// error, with no crash, leak or undefined behaviour, and the reader must
// give the same answer however the message arrives.
//
// Input: a mode byte, two bytes of split point, then the message. Modes:
// read the message as a password-based message, read it with fixed keys
// (each both whole and fed in two pieces cut at the split point, which must
// agree), or use it as plaintext for a write-then-read round trip that must
// give it back, again both whole and in two pieces. Key derivation runs one
// round so that the fuzzer spends its time in the reader, not in PBKDF2.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <semaphore>
#include <span>

#include "crypto/Decryptor.h"
#include "crypto/Encryptor.h"

namespace {

using namespace vortana::crypto;

constexpr const char* kPassword = "qemt4!";
const std::uint8_t kKey[32] = {1, 2, 3};
const std::uint8_t kHMACKey[32] = {4, 5, 6};

CryptorSettings quickSettings() {
  CryptorSettings settings;
  settings.keySettings.rounds = 1;
  settings.HMACKeySettings.rounds = 1;
  return settings;
}

struct Outcome {
  std::optional<Bytes> plaintext;
  int errorCode = 0;
};

// Feeds the message in two addData calls, then finishes, and waits for the
// end of the stream.
Outcome readInTwoPieces(Decryptor& decryptor, std::span<const std::uint8_t> message, std::size_t split) {
  std::binary_semaphore done(0);
  Bytes result;
  std::optional<CryptorError> failure;
  decryptor.setHandler([&](Cryptor& c, const Bytes& piece) {
    result.insert(result.end(), piece.begin(), piece.end());
    if (c.finished()) {
      failure = c.error();
      done.release();
    }
  });
  decryptor.setResponseQueue(std::make_shared<vortana::SerialQueue>("fuzz.response"));
  decryptor.addData(message.first(split));
  decryptor.addData(message.subspan(split));
  decryptor.finish();
  done.acquire();
  if (failure) return {std::nullopt, failure->code};
  return {std::move(result), 0};
}

Outcome whole(std::optional<Bytes> plaintext, const CryptorError& error) { return {std::move(plaintext), error.code}; }

// Whole and in pieces must agree: the same plaintext, or the same error.
void expectSame(const Outcome& a, const Outcome& b) {
  if (a.plaintext.has_value() != b.plaintext.has_value()) std::abort();
  if (a.plaintext && *a.plaintext != *b.plaintext) std::abort();
  if (!a.plaintext && a.errorCode != b.errorCode) std::abort();
}

Outcome readWithPassword(std::span<const std::uint8_t> message, std::size_t split) {
  Decryptor decryptor(kPassword, nullptr);
  decryptor.settings() = quickSettings();
  return readInTwoPieces(decryptor, message, split);
}

Outcome readWithKeys(std::span<const std::uint8_t> message, std::size_t split) {
  Decryptor decryptor(std::span<const std::uint8_t>(kKey), std::span<const std::uint8_t>(kHMACKey), nullptr);
  return readInTwoPieces(decryptor, message, split);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::span<const std::uint8_t> rest(data + 3, size - 3);
  const std::size_t cut = (std::size_t{data[1]} << 8 | data[2]) % (rest.size() + 1);
  switch (data[0] % 3) {
    case 0: {
      CryptorError error;
      auto plaintext = Decryptor::decryptData(rest, quickSettings(), kPassword, &error);
      expectSame(whole(std::move(plaintext), error), readWithPassword(rest, cut));
      break;
    }
    case 1: {
      CryptorError error;
      auto plaintext = Decryptor::decryptData(rest, kKey, kHMACKey, &error);
      expectSame(whole(std::move(plaintext), error), readWithKeys(rest, cut));
      break;
    }
    default: {
      const std::uint8_t iv[16] = {7}, salt1[8] = {8}, salt2[8] = {9};
      const auto message = Encryptor::encryptData(rest, quickSettings(), kPassword, iv, salt1, salt2);
      if (!message) std::abort();
      const auto back = Decryptor::decryptData(*message, quickSettings(), kPassword);
      if (!back || !std::equal(back->begin(), back->end(), rest.begin(), rest.end())) std::abort();
      const Outcome streamed = readWithPassword(*message, cut % (message->size() + 1));
      if (!streamed.plaintext || *streamed.plaintext != *back) std::abort();
      break;
    }
  }
  return 0;
}
