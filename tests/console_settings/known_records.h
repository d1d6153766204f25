#pragma once
// Stored password records computed outside the product, with OpenSSL 3.0:
// the key is the key text's bytes followed by zero bytes up to 32; the
// password is cut into pieces of 16 characters, each piece's bytes are
// padded with zero bytes to 16, and each block is enciphered on its own:
//
//   keyhex=$(printf '%s' "$KEYTEXT" | xxd -p | tr -d '\n')      # then append "00" up to 64 digits
//   { printf '%s' "$PIECE"; head -c $((16 - ${#PIECE})) /dev/zero; } |
//       openssl enc -aes-256-ecb -nopad -K "$keyhex" | xxd -p | tr -d '\n'
//
// and the blocks' digits are joined in order.

#include <string>

namespace known {

inline const std::string kDefaultKey = "Kq7!mZ2&wR9^tB4~pL6@hN3+s";
// 32 characters: a key with no zero bytes at all.
inline const std::string kCustomKey = "0123456789abcdef0123456789ABCDEF";

inline const std::wstring kPassword6 = L"secret";
inline const std::wstring kPassword16 = L"Qv8#rT2!mK5$wZ9@";
inline const std::wstring kPassword17 = L"Operator-Pa55word";
inline const std::wstring kPassword128 =
    L"The quick brown fox jumps over the lazy dog; 0123456789 ~!@#$%^&*()_+-={}[]|:<>?,./ "
    L"PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS!!ok.";

// Under kDefaultKey.
inline const std::wstring kRecord6 = L"9232508a34ed67d8d5b76ec9f4c30bec";
inline const std::wstring kRecord16 = L"54d40c0f4bdabf5e5d57bb5f17c66824";
inline const std::wstring kRecord17 = L"a3feb433704456d9505cebf95df154c5322485ee46da9b988169661546a10800";
inline const std::wstring kRecord128 =
    L"29dc04efe93b4ad452022ae6ca0608c7009c47a88538e6341313b7d722ebb591"
    L"bdb61b95669d2b58cd9cbe6fd62dc59925d0d0fd15996ee0f8002527c58714a5"
    L"5cc087ab6ff26135fecb0cc30c06d4c7a6d17c10a4ab985fbe5a76afeb89b48b"
    L"ae0611072ba34e8920f8dda63fe66cce0cdf826da0949b5cc15cda60693a28c7";

// kPassword17 under kCustomKey.
inline const std::wstring kRecord17CustomKey = L"e1e5f2cd8f8630b8f51439be29b38d8be21fbe5920c22741425712b8e043cf36";

// One block of bytes under kDefaultKey: 8 x U+00E9 in UTF-8 (c3 a9, 16 bytes);
// 5 x U+20AC in UTF-8 (e2 82 ac, 15 bytes + 1 zero); "aaaaaaaaaaaaa" (13 + 3 zeros).
inline const std::wstring kRecordUtf8EAcute8 = L"356febcc328e412cfa4d7344ccae981f";
inline const std::wstring kRecordUtf8Euro5 = L"db0fb43ba51fb7c974463f2570ba75ad";
inline const std::wstring kRecordA13 = L"20caf77015bda5c4f73566fe2d9da346";

// The all-zero block deciphered under kDefaultKey:
//   printf '00%.0s' {1..16} | xxd -r -p | openssl enc -d -aes-256-ecb -nopad -K "$keyhex" | xxd -p
inline const std::wstring kZeroBlockDeciphered =
    L"\x80\xb5\x8f\xbd\xd8\x15\x3b\xaa\xde\xc5\xfb\x53\x2e\x6e\x6d\xe7";

} // namespace known
