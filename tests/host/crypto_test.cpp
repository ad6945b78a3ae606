/*
 * Drives the platform's CryptoAPI calls through a whole SHA-256 run and through requests they must
 * refuse. The digest helper acquires a provider, creates a hash, feeds it, reads it and releases
 * both; the tests compare its hex text with known digests. Each test ends by requiring that no
 * handle is left open.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tests/support/host_fixture.h"

namespace {

std::string hex(const BYTE* bytes, DWORD size) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (DWORD i = 0; i < size; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0F];
  }
  return text;
}

// The digest of `pieces` hashed one after another through the platform's calls.
std::string sha256Of(std::initializer_list<std::string> pieces) {
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  // The checks here are EXPECT because gtest's ASSERT macros cannot be used in a function that
  // returns a value.
  EXPECT_TRUE(CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
  EXPECT_TRUE(CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash));
  for (const auto& piece : pieces) {
    EXPECT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>(piece.data()),
                              static_cast<DWORD>(piece.size()), 0));
  }
  DWORD size = 0;
  // With no buffer the call only reports the length, 32, which the last read then passes as its
  // capacity.
  EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, nullptr, &size, 0));
  EXPECT_EQ(size, 32u);
  BYTE digest[32] = {};
  // One byte too few must be refused, and the refusal must leave the hash readable. The separate
  // variable keeps size at 32 for the read that follows.
  DWORD shortSize = 31;
  EXPECT_FALSE(CryptGetHashParam(hash, HP_HASHVAL, digest, &shortSize, 0));
  EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0));
  EXPECT_TRUE(CryptDestroyHash(hash));
  EXPECT_TRUE(CryptReleaseContext(provider, 0));
  return hex(digest, size);
}

TEST(HostCrypto, HashesSha256InPieces) {
  test::HostFixture host;
  EXPECT_EQ(sha256Of({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // An empty piece in the middle must not change the digest of "abc".
  EXPECT_EQ(sha256Of({"a", "", "bc"}), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // These 56 bytes leave no room in a 64-byte block for the padding and length, so a second block
  // is needed.
  EXPECT_EQ(sha256Of({"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"}),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(host::handles().openCount(), 0u);
}

TEST(HostCrypto, RefusesWhatItDoesNotSupply) {
  test::HostFixture host;
  HCRYPTPROV provider = 0;
  EXPECT_FALSE(CryptAcquireContextW(&provider, u"container", nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
  ASSERT_TRUE(CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
  HCRYPTHASH hash = 0;
  EXPECT_FALSE(CryptCreateHash(provider, 0x8004 /* SHA-1 */, 0, 0, &hash));
  EXPECT_FALSE(CryptCreateHash(provider + 1, CALG_SHA_256, 0, 0, &hash));
  EXPECT_FALSE(CryptHashData(provider, reinterpret_cast<const BYTE*>("x"), 1, 0)) << "a provider is no hash";
  EXPECT_TRUE(CryptReleaseContext(provider, 0));
  // The first release ended the handle, so a second one must fail.
  EXPECT_FALSE(CryptReleaseContext(provider, 0));
  EXPECT_EQ(host::handles().openCount(), 0u);
}

}  // namespace
