#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "crypto/Decryptor.h"
#include "crypto/Encryptor.h"

namespace vortana::crypto {
namespace {

constexpr std::string_view kPassword = "qemt4!";

Bytes sequence(std::size_t n, std::uint8_t start = 0) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(start + i * 7);
  return out;
}

// Fixed salts and IV so that messages are fully determined. Fewer rounds
// keep the many-message tests quick; the settings travel with the message.
struct Fixed {
  Bytes IV = sequence(16, 100);
  Bytes encryptionSalt = sequence(8, 1);
  Bytes HMACSalt = sequence(8, 50);
};

CryptorSettings quickSettings() {
  CryptorSettings settings;
  settings.keySettings.rounds = 3;
  settings.HMACKeySettings.rounds = 3;
  return settings;
}

Bytes encryptFixed(const Bytes& plaintext, std::string_view password = kPassword,
                   const CryptorSettings& settings = quickSettings()) {
  const Fixed f;
  auto message = Encryptor::encryptData(plaintext, settings, password, f.IV, f.encryptionSalt, f.HMACSalt);
  EXPECT_TRUE(message.has_value());
  return message.value_or(Bytes{});
}

std::optional<Bytes> decrypt(const Bytes& message, CryptorError* error = nullptr,
                             std::string_view password = kPassword) {
  return Decryptor::decryptData(message, quickSettings(), password, error);
}

// Feeds a message through a streaming decryptor in the given pieces and
// collects what the handler receives, in order, until the stream ends.
struct StreamResult {
  Bytes plaintext;
  std::optional<CryptorError> error;
  std::vector<std::size_t> pieces;  // sizes handed out, the final call included
  bool handedOutBeforeFinish = false;
};
StreamResult stream(const Bytes& message, const std::vector<std::size_t>& splits, std::size_t waitForPieces = 0) {
  StreamResult result;
  std::mutex lock;
  std::condition_variable done;
  bool ended = false;
  std::atomic<bool> finishCalled{false};
  Decryptor decryptor(kPassword, [&](Cryptor& c, const Bytes& piece) {
    const std::lock_guard guard(lock);
    result.plaintext.insert(result.plaintext.end(), piece.begin(), piece.end());
    result.pieces.push_back(piece.size());
    if (!piece.empty() && !finishCalled) result.handedOutBeforeFinish = true;
    if (c.finished()) {
      result.error = c.error();
      ended = true;
    }
    done.notify_all();
  });
  decryptor.settings() = quickSettings();
  std::size_t at = 0;
  for (std::size_t split : splits) {
    decryptor.addData(std::span(message).subspan(at, split - at));
    at = split;
  }
  decryptor.addData(std::span(message).subspan(at));
  if (waitForPieces) {
    // Ciphertext is decrypted as it arrives: plaintext reaches the handler
    // without finish (all but the held-back last block and tag).
    std::unique_lock guard(lock);
    done.wait_for(guard, std::chrono::seconds(10), [&] { return result.plaintext.size() >= waitForPieces; });
  }
  finishCalled = true;
  decryptor.finish();
  std::unique_lock guard(lock);
  done.wait(guard, [&] { return ended; });
  return result;
}

TEST(Container, MessageLayoutIsFullyDeterminedByPasswordSaltsAndIv) {
  const Bytes message = encryptFixed(sequence(100));
  ASSERT_EQ(message.size(), 178u);  // 34 + 112 + 32
  EXPECT_EQ(message[0], 3);
  EXPECT_EQ(message[1], 1);
  const Fixed f;
  EXPECT_EQ(Bytes(message.begin() + 2, message.begin() + 10), f.encryptionSalt);
  EXPECT_EQ(Bytes(message.begin() + 10, message.begin() + 18), f.HMACSalt);
  EXPECT_EQ(Bytes(message.begin() + 18, message.begin() + 34), f.IV);
  EXPECT_EQ(encryptFixed(sequence(96)).size(), 178u);  // a whole block of padding
  EXPECT_EQ(encryptFixed(sequence(100)), message);
  EXPECT_EQ(*decrypt(message), sequence(100));
}

TEST(Container, EmptyPlaintextMakes82BytesAndRandomMessagesDiffer) {
  const auto a = Encryptor::encryptData(Bytes{}, CryptorSettings{}, kPassword);
  const auto b = Encryptor::encryptData(Bytes{}, CryptorSettings{}, kPassword);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 82u);
  for (std::size_t offset : {2u, 10u, 18u, 34u, 50u})  // salts, IV, ciphertext, tag
    EXPECT_NE(Bytes(a->begin() + offset, a->begin() + offset + 8), Bytes(b->begin() + offset, b->begin() + offset + 8));
  EXPECT_EQ(Decryptor::decryptData(*a, kPassword)->size(), 0u);
  EXPECT_EQ(Decryptor::decryptData(*b, kPassword)->size(), 0u);
}

TEST(Container, KeyBasedMessagesHaveAnEighteenByteHeader) {
  const Bytes encryptionKey = sequence(32, 9), HMACKey = sequence(32, 77), IV = sequence(16, 3);
  const auto message = Encryptor::encryptData(sequence(40), CryptorSettings{}, encryptionKey, HMACKey, IV);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->size(), 18u + 48u + 32u);
  EXPECT_EQ((*message)[0], 3);
  EXPECT_EQ((*message)[1], 0);
  EXPECT_EQ(Bytes(message->begin() + 2, message->begin() + 18), IV);
  EXPECT_EQ(*Decryptor::decryptData(*message, encryptionKey, HMACKey), sequence(40));
  // Given to a password decryptor it has no salts: no key, no engine.
  CryptorError error;
  EXPECT_FALSE(Decryptor::decryptData(*message, kPassword, &error));
  EXPECT_EQ(error.code, kCipherParamError);
  // A password-based message read with keys: the salts are skipped, the keys used.
  const Bytes passwordMessage = encryptFixed(sequence(20));
  const Fixed f;
  const SecureBytes k1 = keyForPassword(kPassword, f.encryptionSalt, quickSettings().keySettings);
  const SecureBytes k2 = keyForPassword(kPassword, f.HMACSalt, quickSettings().HMACKeySettings);
  EXPECT_EQ(*Decryptor::decryptData(passwordMessage, Bytes(k1.begin(), k1.end()), Bytes(k2.begin(), k2.end())),
            sequence(20));
}

TEST(Container, VersionTwoReadsLikeVersionThreeButWithTheV2PasswordRule) {
  const Bytes v3 = encryptFixed(sequence(64));
  Bytes v2 = v3;
  v2[0] = 2;
  // Same salts, IV and ciphertext; the tag covers the version byte, so a
  // relabelled message fails its tag …
  CryptorError error;
  EXPECT_FALSE(decrypt(v2, &error));
  EXPECT_EQ(error.code, kHMACMismatch);
  // … and one whose tag covers version 2 decrypts.
  const Fixed f;
  const CryptorSettings s = quickSettings();
  const SecureBytes hmacKey = keyForPassword(kPassword, f.HMACSalt, s.HMACKeySettings);
  HmacContext hmac;
  hmac.start(kHmacSHA256, hmacKey);
  hmac.update(std::span(v2).first(v2.size() - 32));
  const Bytes tag = hmac.finish(32);
  std::copy(tag.begin(), tag.end(), v2.end() - 32);
  EXPECT_EQ(*decrypt(v2), sequence(64));

  // A non-ASCII password: version 2 derives from the first L UTF-8 bytes
  // (L = UTF-16 length), so a message keyed that way reads only as version 2.
  const std::string_view pass = "caf\xC3\xA9!";       // 6 UTF-8 bytes, 5 units
  const std::string_view cut = "caf\xC3\xA9";         // its first 5 bytes
  Bytes v2Message = encryptFixed(sequence(30), cut);  // keys from the cut bytes, as v2 derives them
  v2Message[0] = 2;
  const SecureBytes v2HmacKey = keyForPassword(cut, f.HMACSalt, s.HMACKeySettings);
  HmacContext hmac2;
  hmac2.start(kHmacSHA256, v2HmacKey);
  hmac2.update(std::span(v2Message).first(v2Message.size() - 32));
  const Bytes tag2 = hmac2.finish(32);
  std::copy(tag2.begin(), tag2.end(), v2Message.end() - 32);
  EXPECT_EQ(*decrypt(v2Message, nullptr, pass), sequence(30));
  Bytes asV3 = v2Message;
  asV3[0] = 3;
  EXPECT_FALSE(decrypt(asV3, nullptr, pass));
}

TEST(Container, EveryFlippedByteIsRefusedWithTheRightError) {
  const Bytes message = encryptFixed(sequence(50));  // 34 + 64 + 32 = 130 bytes
  for (std::size_t i = 0; i < message.size(); ++i) {
    for (std::uint8_t flip : {std::uint8_t{0x01}, std::uint8_t{0x80}}) {
      Bytes damaged = message;
      damaged[i] ^= flip;
      CryptorError error;
      const auto out = decrypt(damaged, &error);
      if (i == 1 && flip == 0x01) {
        // Options bit 0 cleared: no salts, so no keys and no engine.
        ASSERT_FALSE(out);
        EXPECT_EQ(error.code, kCipherParamError) << "byte " << i;
      } else if (i == 0) {
        ASSERT_FALSE(out) << "byte 0";
        EXPECT_TRUE(error.code == kUnknownHeader || error.code == kHMACMismatch);
        EXPECT_EQ(error.code == kUnknownHeader, damaged[0] != 2);
      } else {
        ASSERT_FALSE(out) << "byte " << i;
        EXPECT_EQ(error.code, kHMACMismatch) << "byte " << i;
        EXPECT_EQ(error.description, "HMAC Mismatch");
      }
    }
  }
}

TEST(Container, UnknownVersionsAndShortInputs) {
  for (std::uint8_t version : {0, 1, 4, 255}) {
    Bytes message = encryptFixed(sequence(10));
    message[0] = version;
    CryptorError error;
    EXPECT_FALSE(decrypt(message, &error));
    EXPECT_EQ(error.code, kUnknownHeader);
    EXPECT_EQ(error.description, "Unknown header");
  }
  // Input that ends inside its header: nothing read, nothing checked.
  const Bytes message = encryptFixed(sequence(10));
  for (std::size_t n : {0u, 1u, 2u, 20u, 33u}) {
    CryptorError error{99, "untouched"};
    const auto out = decrypt(Bytes(message.begin(), message.begin() + n), &error);
    ASSERT_TRUE(out) << n;
    EXPECT_TRUE(out->empty());
    EXPECT_EQ(error.code, 99);
  }
  // A header and exactly 32 more bytes: no ciphertext, the tag is compared.
  CryptorError error;
  EXPECT_FALSE(decrypt(Bytes(message.begin(), message.begin() + 66), &error));
  EXPECT_EQ(error.code, kHMACMismatch);
  // Truncated inside the tag or the body.
  EXPECT_FALSE(decrypt(Bytes(message.begin(), message.end() - 1), &error));
  EXPECT_EQ(error.code, kHMACMismatch);
}

TEST(Container, WrongPasswordFailsOnTheTagBeforeTheLastBlock) {
  CryptorError error;
  EXPECT_FALSE(decrypt(encryptFixed(sequence(1000)), &error, "qemt4?"));
  EXPECT_EQ(error.code, kHMACMismatch);
}

TEST(Container, StreamingAtEverySplitEqualsOneShot) {
  const Bytes plaintext = sequence(70);
  const Bytes message = encryptFixed(plaintext);  // header 34, body 80, tag 32
  for (std::size_t split = 0; split <= 34 + 48; ++split) {
    const StreamResult r = stream(message, {split});
    ASSERT_FALSE(r.error) << "split at " << split;
    EXPECT_EQ(r.plaintext, plaintext) << "split at " << split;
  }
  for (std::size_t first = 1; first < 40; first += 3)
    for (std::size_t second = first; second < 90; second += 11) {
      const StreamResult r = stream(message, {first, second});
      ASSERT_FALSE(r.error);
      EXPECT_EQ(r.plaintext, plaintext) << first << "," << second;
    }
}

TEST(Container, ByteByByteHandsPlaintextOutBeforeFinish) {
  const Bytes plaintext = sequence(200);
  const Bytes message = encryptFixed(plaintext);
  std::vector<std::size_t> splits;
  for (std::size_t i = 1; i < message.size(); ++i) splits.push_back(i);
  const StreamResult r = stream(message, splits, 192);  // all but the last block
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.plaintext, plaintext);
  EXPECT_TRUE(r.handedOutBeforeFinish);
  EXPECT_GT(r.pieces.size(), 5u);
}

TEST(Container, LaterCallsAfterTheEndAreIgnored) {
  Bytes message = encryptFixed(sequence(10));
  message[0] = 1;
  int calls = 0;
  std::optional<CryptorError> seen;
  Decryptor decryptor(kPassword, [&](Cryptor& c, const Bytes&) {
    ++calls;
    seen = c.error();
  });
  decryptor.addData(message);  // ends at once, on this thread
  EXPECT_TRUE(decryptor.finished());
  decryptor.addData(message);
  decryptor.finish();
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->code, kUnknownHeader);
}

TEST(Container, WriterWithoutAnEngineReturnsAtOnceWithTheError) {
  CryptorError error;
  int told = 0;
  auto writer = Encryptor::create(
      CryptorSettings{}, Bytes(7, 1), std::nullopt, [&](Cryptor& c, const Bytes&) { told += c.finished() ? 1 : 100; },
      &error);
  EXPECT_EQ(writer, nullptr);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(error.code, kCipherParamError);
  CryptorError classError;
  EXPECT_FALSE(Encryptor::encryptData(sequence(5), CryptorSettings{}, Bytes(7, 1), Bytes(32, 2), &classError));
  EXPECT_EQ(classError.code, kCipherParamError);
}

TEST(Container, DefaultSettingsRoundTripALutSizedResource) {
  const Bytes plaintext = sequence(300'000);
  const auto message = Encryptor::encryptData(plaintext, CryptorSettings{}, kPassword);
  ASSERT_TRUE(message);
  EXPECT_EQ(*Decryptor::decryptData(*message, kPassword), plaintext);
}

}  // namespace
}  // namespace vortana::crypto
