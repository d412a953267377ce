/*
 * Checks the crypto primitives against fixed expected outputs and, for one key derivation, against
 * OpenSSL's own PBKDF2 function. Hex strings are turned into bytes with unhex, and outputs back
 * into lowercase hex with hex, so results can be compared as text. The engine, HMAC and
 * key-derivation calls are each used directly here, without the container format around them.
 */
#include "crypto/Primitives.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "crypto/CryptorEngine.h"

namespace vortana::crypto {
namespace {

// Writes each byte as two lowercase digits, high nibble first: 0xA5 gives 10 → 'a' and 5 → '5', so
// "a5".
std::string hex(std::span<const std::uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Reads two characters at a time in base 16; because the loop needs i + 1 < size, an odd trailing
// character is dropped, so "abc" yields only {0xab}.
Bytes unhex(std::string_view text) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  return out;
}

// Copies the characters with no terminator, so "salt" is 4 bytes, the same salt length passed to
// the OpenSSL reference call below.
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(Primitives, Pbkdf2HmacSha1MatchesRfc6070) {
  struct Case {
    std::uint32_t rounds;
    const char* expected;
  };
  for (const Case c :
       {Case{1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"}, Case{2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
        Case{4096, "4b007901b765489abead49d926f721d065a429c1"}}) {
    KeyDerivationSettings settings;
    // The key size is set to 20 so the output has exactly the 40 hex digits of each expected
    // string.
    settings.keySize = 20;
    settings.rounds = c.rounds;
    const SecureBytes key = keyForPassword("password", bytesOf("salt"), settings);
    EXPECT_EQ(hex(key), c.expected) << c.rounds;
  }
}

TEST(Primitives, Pbkdf2SpansSeveralBlocksAndAgreesWithOtherPrfs) {
  KeyDerivationSettings settings;
  settings.keySize = 25;
  settings.rounds = 4096;
  // 25 bytes is more than one 20-byte SHA-1 output, so a second block is derived and only its
  // first 5 bytes are kept.
  EXPECT_EQ(hex(keyForPassword("passwordPASSWORDpassword", bytesOf("saltSALTsaltSALTsaltSALTsaltSALTsalt"), settings)),
            "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
  // A password longer than a SHA-1 block is hashed first.
  settings.keySize = 32;
  settings.rounds = 2;
  const std::string longPassword(100, 'p');
  const SecureBytes ours = keyForPassword(longPassword, bytesOf("salt"), settings);
  SecureBytes reference(32);
  // Same password (100 bytes), salt (4 bytes), 2 rounds, SHA-1 and 32-byte output as the default
  // settings above, so the two keys must match.
  PKCS5_PBKDF2_HMAC(longPassword.data(), 100, bytesOf("salt").data(), 4, 2, EVP_sha1(), 32, reference.data());
  EXPECT_EQ(ours, reference);
  // Another PRF goes through the library's generic derivation (RFC 7914 §11).
  KeyDerivationSettings sha256;
  sha256.PRF = kPRFHmacSHA256;
  sha256.rounds = 1;
  sha256.keySize = 16;
  EXPECT_EQ(hex(keyForPassword("passwd", bytesOf("salt"), sha256)), "554dd37fe6a9693b2cee02541a3cf978");
}

TEST(Primitives, VersionTwoPasswordKeepsOnlyAsManyBytesAsUtf16Units) {
  EXPECT_EQ(utf16Length("qemt4!"), 6u);
  EXPECT_EQ(utf16Length("p\xC3\xA4ss"), 4u);       // ä: two UTF-8 bytes, one unit
  EXPECT_EQ(utf16Length("\xF0\x9F\x8E\x9E"), 2u);  // an emoji: four bytes, a surrogate pair
  KeyDerivationSettings v2;
  // With this flag the password is cut to as many UTF-8 bytes as it has UTF-16 units before
  // derivation.
  v2.hasV2Password = true;
  v2.rounds = 2;
  KeyDerivationSettings v3 = v2;
  v3.hasV2Password = false;
  const Bytes salt = bytesOf("12345678");
  // "päss" is 5 UTF-8 bytes and 4 units: version 2 derives from "p\xC3\xA4s".
  EXPECT_EQ(keyForPassword("p\xC3\xA4ss", salt, v2), keyForPassword("p\xC3\xA4s", salt, v3));
  // Without the cut, the full 5 bytes give a different key, proving the flag changed the input.
  EXPECT_NE(keyForPassword("p\xC3\xA4ss", salt, v2), keyForPassword("p\xC3\xA4ss", salt, v3));
  // For ASCII, units equal bytes (6 and 6), so the cut removes nothing and both settings agree.
  EXPECT_EQ(keyForPassword("qemt4!", salt, v2), keyForPassword("qemt4!", salt, v3));
}

TEST(Primitives, HmacSha256MatchesRfc4231) {
  HmacContext hmac;
  ASSERT_TRUE(hmac.start(kHmacSHA256, bytesOf("Jefe")));
  // Two updates must give the same tag as the message fed in one piece, so update accumulates
  // input.
  hmac.update(bytesOf("what do ya want "));
  hmac.update(bytesOf("for nothing?"));
  EXPECT_EQ(hex(hmac.finish(32)), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(Primitives, Aes256CbcMatchesSp80038aAndPadsAWholeBlock) {
  const Bytes key = unhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  const Bytes iv = unhex("000102030405060708090a0b0c0d0e0f");
  const Bytes plaintext = unhex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
  CryptorError error;
  auto engine = CryptorEngine::create(CipherOperation::Encrypt, CryptorSettings{}, key, iv, error);
  ASSERT_NE(engine, nullptr);
  // 32 bytes of plaintext come back from addData and finish together as 48 bytes; only the first
  // 32 are compared, since the last block is the encrypted padding.
  Bytes out = *engine->addData(plaintext, error);
  const Bytes last = *engine->finish(error);
  out.insert(out.end(), last.begin(), last.end());
  ASSERT_EQ(out.size(), 48u);  // two blocks and a whole block of padding
  EXPECT_EQ(hex(std::span(out).first(32)), "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d");
}

TEST(Primitives, EngineRefusesBadKeysWithCipherStatuses) {
  CryptorError error;
  const Bytes iv(16, 0);
  // A 31-byte key is refused, one byte short of the 32 used elsewhere.
  EXPECT_EQ(CryptorEngine::create(CipherOperation::Decrypt, CryptorSettings{}, Bytes(31, 1), iv, error), nullptr);
  EXPECT_EQ(error.code, kCipherParamError);
  // Engine statuses carry a code but no description text.
  EXPECT_TRUE(error.description.empty());
  EXPECT_EQ(CryptorEngine::create(CipherOperation::Decrypt, CryptorSettings{}, Bytes{}, iv, error), nullptr);
  EXPECT_EQ(error.code, kCipherParamError);
  CryptorSettings des;
  des.algorithm = 1;
  EXPECT_EQ(CryptorEngine::create(CipherOperation::Decrypt, des, Bytes(32, 1), iv, error), nullptr);
  EXPECT_EQ(error.code, kCipherUnimplemented);
}

TEST(Primitives, ConstantTimeCompareVisitsEveryReceivedByte) {
  const Bytes tag = unhex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
  EXPECT_TRUE(isEqualInConsistentTime(tag, tag));
  Bytes changed = tag;
  changed.back() ^= 1;
  EXPECT_FALSE(isEqualInConsistentTime(tag, changed));
  EXPECT_FALSE(isEqualInConsistentTime(tag, std::span(tag).first(31)));  // shorter never equal
  EXPECT_FALSE(isEqualInConsistentTime(tag, Bytes{}));
  EXPECT_TRUE(isEqualInConsistentTime(Bytes{}, Bytes{}));
  // A longer received buffer wraps around the computed one and still differs by length.
  Bytes doubled = tag;
  doubled.insert(doubled.end(), tag.begin(), tag.end());
  EXPECT_FALSE(isEqualInConsistentTime(tag, doubled));
}

TEST(Primitives, ConsumeToIndexMovesTheRestToTheFront) {
  Bytes buffer = {1, 2, 3, 4, 5};
  // The first two bytes are returned and the rest slide to the front; an index past the end (9 on
  // 3 bytes) takes everything and leaves the buffer empty.
  EXPECT_EQ(consumeToIndex(buffer, 2), (Bytes{1, 2}));
  EXPECT_EQ(buffer, (Bytes{3, 4, 5}));
  EXPECT_EQ(consumeToIndex(buffer, 9), (Bytes{3, 4, 5}));
  EXPECT_TRUE(buffer.empty());
}

}  // namespace
}  // namespace vortana::crypto
