// The cross-built Crypto++ links and enciphers correctly: the AES-256
// example vector of the AES standard (FIPS-197, appendix C.3).

#include <gtest/gtest.h>

#include <cryptopp/aes.h>

TEST(CryptoLibrary, Aes256MatchesTheStandardsExampleVector)
{
    CryptoPP::byte key[32];
    // The key counts up 00, 01, ... 1f: 32 bytes, the length that selects AES-256.
    for (int i = 0; i < 32; ++i) key[i] = static_cast<CryptoPP::byte>(i);
    const CryptoPP::byte plain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                      0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    const CryptoPP::byte expected[16] = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf,
                                         0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};

    CryptoPP::AES::Encryption encrypt(key, sizeof key);
    CryptoPP::byte cipher[16];
    // One bare 16-byte block, so no mode, padding or IV takes part.
    encrypt.ProcessBlock(plain, cipher);
    EXPECT_EQ(0, memcmp(expected, cipher, 16));

    // Deciphering needs its own object, built from the same key. It is fed the computed block, so
    // this check tests the round trip and the one above tests the vector.
    CryptoPP::AES::Decryption decrypt(key, sizeof key);
    CryptoPP::byte back[16];
    decrypt.ProcessBlock(cipher, back);
    EXPECT_EQ(0, memcmp(plain, back, 16));
}
