/*
 * Enciphers and deciphers 8-byte blocks with a DES variant and wraps files or memory buffers in a
 * checked format built on it. The constructor turns the key text into one or two key schedules,
 * which the const methods only read. CryptBlock runs CryptWithKeys once or three times per block;
 * that spreads the block to one byte per bit, permutes it, runs sixteen Round calls and packs it
 * again. The file and in-memory methods share one layout, so either reads what the other wrote.
 * Deciphering checks length, version and key before it puts out plain text.
 */
#include "mqindex/desenc.h"

#include "platform/core/PlatAssert.h"
#include "platform/core/PlatFile.h"

#include <cstdint>
#include <cstring>
#include <vector>

// The published DES tables, used with one-based positions: entry k of an output takes input
// entry table[k] - 1. What differs from the published algorithm: entry 8i + j of a block's
// bit array is bit j of byte i (bit 0 the least significant), each S-box value is written
// least significant bit first, and the halves are not swapped before the final permutation.
namespace {

// kFP undoes this table: kIP[39] is 1, so bit entry 0 goes to entry 39, and kFP[0] is 40, which
// brings it back.
const unsigned char kIP[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9, 1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

const unsigned char kFP[64] = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9, 49, 17, 57, 25};

const unsigned char kE[48] = {
    32, 1, 2, 3, 4, 5, 4, 5, 6, 7, 8, 9,
    8, 9, 10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
    16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25,
    24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

const unsigned char kP[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10,
    2, 8, 24, 14, 32, 27, 3, 9, 19, 13, 30, 6, 22, 11, 4, 25};

// Picks 56 of the 64 key entries. Positions 8, 16 and so on up to 64 are absent; in this bit order
// they are the top bit of each key byte, so those bits do not affect the schedule.
const unsigned char kPC1[56] = {
    57, 49, 41, 33, 25, 17, 9, 1, 58, 50, 42, 34, 26, 18,
    10, 2, 59, 51, 43, 35, 27, 19, 11, 3, 60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22,
    14, 6, 61, 53, 45, 37, 29, 21, 13, 5, 28, 20, 12, 4};

const unsigned char kPC2[48] = {
    14, 17, 11, 24, 1, 5, 3, 28, 15, 6, 21, 10,
    23, 19, 12, 4, 26, 8, 16, 7, 27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
    44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The steps add up to 28, the length of a half, so after the last round both halves are back where
// they began.
const unsigned char kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

const unsigned char kSBox[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

const uint32_t kFileVersion = 1;
const size_t kHeaderSize = 24;
// Must stay a multiple of 8. Only the last chunk may need padding, and the padding goes into the
// same buffer, which would be too small for a full chunk of another size.
const size_t kChunkSize = 10240;

void Permute(unsigned char* pOut, const unsigned char* pIn, const unsigned char* pTable, int n)
{
    for (int k = 0; k < n; k++)
        pOut[k] = pIn[pTable[k] - 1];
}

void Unpack(unsigned char* pBits, const unsigned char* pBytes)
{
    for (int k = 0; k < 64; k++)
        pBits[k] = (pBytes[k / 8] >> (k % 8)) & 1;
}

void Pack(unsigned char* pBytes, const unsigned char* pBits)
{
    for (int i = 0; i < 8; i++) {
        unsigned char c = 0;
        for (int j = 0; j < 8; j++)
            c |= pBits[8 * i + j] << j;
        pBytes[i] = c;
    }
}

// Builds the sixteen round keys from 8 key bytes. The halves cd[0..27] and cd[28..55] rotate left
// separately, and the rotation carries over from round to round, so the keys must be made in
// order.
void MakeSubKeys(unsigned char (*pKeys)[48], const char* pKey8)
{
    unsigned char bits[64], cd[56];
    Unpack(bits, reinterpret_cast<const unsigned char*>(pKey8));
    Permute(cd, bits, kPC1, 56);
    for (int r = 0; r < 16; r++) {
        for (int s = 0; s < kShifts[r]; s++) {
            unsigned char c0 = cd[0], d0 = cd[28];
            std::memmove(cd, cd + 1, 27);
            cd[27] = c0;
            std::memmove(cd + 28, cd + 29, 27);
            cd[55] = d0;
        }
        Permute(pKeys[r], cd, kPC2, 48);
    }
}

// pOut = pLeft XOR f(pRight, key).
void Round(unsigned char* pOut, const unsigned char* pLeft, const unsigned char* pRight,
           const unsigned char* pKey)
{
    unsigned char x[48], s[32], f[32];
    Permute(x, pRight, kE, 48);
    for (int k = 0; k < 48; k++)
        x[k] ^= pKey[k];
    for (int i = 0; i < 8; i++) {
        const unsigned char* b = x + 6 * i;
        // The outer two of the six bits choose the row, the inner four the column. Six zero bits
        // in box 0 give 14, stored least significant bit first as 0, 1, 1, 1.
        unsigned v = kSBox[i][2 * b[0] + b[5]][8 * b[1] + 4 * b[2] + 2 * b[3] + b[4]];
        for (int n = 0; n < 4; n++)
            s[4 * i + n] = (v >> n) & 1;
    }
    Permute(f, s, kP, 32);
    for (int k = 0; k < 32; k++)
        pOut[k] = pLeft[k] ^ f[k];
}

// One block with one key schedule. The halves live in a[0..31] and a[32..63]; enciphering
// treats the first as L, deciphering as R.
void CryptWithKeys(unsigned char* pBlock, const unsigned char (*pKeys)[48], bool bDecipher)
{
    unsigned char bits[64], a[64], next[32];
    Unpack(bits, pBlock);
    Permute(a, bits, kIP, 64);
    // Deciphering can start directly on the enciphered halves because they are not swapped at the
    // end: the first half already holds the R that went into the last round. The keys are then
    // taken from 15 down to 0.
    for (int r = 0; r < 16; r++) {
        if (!bDecipher) {
            // new R = L ^ f(R), new L = old R
            Round(next, a, a + 32, pKeys[r]);
            std::memcpy(a, a + 32, 32);
            std::memcpy(a + 32, next, 32);
        } else {
            // first half R, second half L: new R = L ^ f(R), new L = old R
            Round(next, a + 32, a, pKeys[15 - r]);
            std::memcpy(a + 32, a, 32);
            std::memcpy(a, next, 32);
        }
    }
    Permute(bits, a, kFP, 64);
    Pack(pBlock, bits);
}

void PutU32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t GetU32(const unsigned char* p)
{
    // The top byte is widened to unsigned first; shifted as an int, a value of 0x80 or more would
    // reach the sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// An open descriptor closed on every path.
struct CReadFile {
    explicit CReadFile(const char* szPath) : m_fd(PlatOpen(szPath, PF_READ)) {}
    ~CReadFile()
    {
        if (m_fd >= 0)
            PlatClose(m_fd);
    }
    int m_fd;
};

// Exactly n bytes, or false: a short count before the file's known end is a read fault.
bool ReadExact(int fd, void* p, size_t n)
{
    return n == 0 || PlatRead(fd, p, n) == int64_t(n);
}

// For example, 0 stays 0, 13 becomes 16 and 16 stays 16.
size_t RoundUp8(size_t n)
{
    return (n + 7) & ~size_t(7);
}

} // namespace

// The key text is padded with zeros to the 16-byte field, which is also what the header stores
// enciphered. From 9 characters on, the second 8 bytes make a second schedule: a 10-character key
// gives it two characters and six zeros.
CDesEnc::CDesEnc(const char* szKey)
{
    size_t n = szKey ? std::strlen(szKey) : 0;
    E_ASSERT(n >= 1 && n <= 16, "mqindex/desenc");
    std::memset(m_acKey, 0, sizeof m_acKey);
    std::memcpy(m_acKey, szKey, n);
    m_bTriple = n > 8;
    MakeSubKeys(m_aSubKeys1, m_acKey);
    if (m_bTriple)
        MakeSubKeys(m_aSubKeys2, m_acKey + 8);
    else
        std::memset(m_aSubKeys2, 0, sizeof m_aSubKeys2);
}

// Triple mode turns the direction round for the middle pass, so enciphering runs E, D, E and
// deciphering D, E, D. The first schedule serves both ends, which lets the same order of schedules
// work both ways.
void CDesEnc::CryptBlock(unsigned char* pBlock, bool bDecipher) const
{
    CryptWithKeys(pBlock, m_aSubKeys1, bDecipher);
    if (!m_bTriple)
        return;
    CryptWithKeys(pBlock, m_aSubKeys2, !bDecipher);
    CryptWithKeys(pBlock, m_aSubKeys1, bDecipher);
}

// Each block is copied to its place and enciphered there, which is why pOut may equal pIn. A
// length of 20 handles bytes 0 to 15 and neither reads nor writes the last 4.
void CDesEnc::EncryptBuffer(void* pOut, const void* pIn, size_t nLength) const
{
    unsigned char* out = static_cast<unsigned char*>(pOut);
    const unsigned char* in = static_cast<const unsigned char*>(pIn);
    for (size_t i = 0; i + 8 <= nLength; i += 8) {
        std::memmove(out + i, in + i, 8);
        CryptBlock(out + i, false);
    }
}

void CDesEnc::DecryptBuffer(void* pOut, const void* pIn, size_t nLength) const
{
    unsigned char* out = static_cast<unsigned char*>(pOut);
    const unsigned char* in = static_cast<const unsigned char*>(pIn);
    for (size_t i = 0; i + 8 <= nLength; i += 8) {
        std::memmove(out + i, in + i, 8);
        CryptBlock(out + i, true);
    }
}

BOOL CDesEnc::EncryptFile(const char* szPlainFile, const char* szCipherFile) const
{
    CReadFile in(szPlainFile);
    if (in.m_fd < 0)
        return FALSE;
    int64_t iSize = PlatLength(in.m_fd);
    // The header holds the plain size in 32 bits, so a larger file cannot be described.
    if (iSize < 0 || iSize > int64_t(UINT32_MAX))
        return FALSE;
    CFileReplacer out(szCipherFile);
    if (!out.IsOpen())
        return FALSE;

    unsigned char header[kHeaderSize];
    PutU32(header, kFileVersion);
    PutU32(header + 4, uint32_t(iSize));
    EncryptBuffer(header + 8, m_acKey, sizeof m_acKey);
    if (!out.Write(header, sizeof header))
        return FALSE;

    std::vector<unsigned char> chunk(kChunkSize);
    for (int64_t iLeft = iSize; iLeft > 0;) {
        size_t n = iLeft < int64_t(kChunkSize) ? size_t(iLeft) : kChunkSize;
        if (!ReadExact(in.m_fd, chunk.data(), n))
            return FALSE;
        size_t nPadded = RoundUp8(n);
        // Clears what the previous chunk left behind the n bytes just read. A size of 10245 gives
        // chunks of 10240 and 5, the second padded to 8.
        std::memset(chunk.data() + n, 0, nPadded - n);
        EncryptBuffer(chunk.data(), chunk.data(), nPadded);
        if (!out.Write(chunk.data(), nPadded))
            return FALSE;
        iLeft -= int64_t(n);
    }
    return out.Commit() ? TRUE : FALSE;
}

BOOL CDesEnc::DecryptFile(const char* szCipherFile, const char* szPlainFile) const
{
    CReadFile in(szCipherFile);
    if (in.m_fd < 0)
        return FALSE;
    int64_t iLength = PlatLength(in.m_fd);
    if (iLength < int64_t(kHeaderSize))
        return FALSE;
    unsigned char header[kHeaderSize];
    if (!ReadExact(in.m_fd, header, sizeof header))
        return FALSE;
    unsigned char check[16];
    DecryptBuffer(check, header + 8, sizeof check);
    // The comparison covers all 16 bytes, zero padding included, so a short key does not pass for
    // a longer one that begins with it.
    if (GetU32(header) != kFileVersion || std::memcmp(check, m_acKey, sizeof check) != 0)
        return FALSE;
    // The enciphered blocks must cover the plain size; whatever follows them is ignored.
    uint32_t uPlain = GetU32(header + 4);
    if (iLength - int64_t(kHeaderSize) < int64_t(RoundUp8(uPlain)))
        return FALSE;

    CFileReplacer out(szPlainFile);
    if (!out.IsOpen())
        return FALSE;
    std::vector<unsigned char> chunk(kChunkSize);
    for (int64_t iLeft = uPlain; iLeft > 0;) {
        size_t n = iLeft < int64_t(kChunkSize) ? size_t(iLeft) : kChunkSize;
        size_t nPadded = RoundUp8(n);
        if (!ReadExact(in.m_fd, chunk.data(), nPadded))
            return FALSE;
        DecryptBuffer(chunk.data(), chunk.data(), nPadded);
        // Whole blocks must be read to be deciphered, but only the n plain bytes are written: for
        // a last part of 5 bytes, 8 are read and 5 kept.
        if (!out.Write(chunk.data(), n))
            return FALSE;
        iLeft -= int64_t(n);
    }
    return out.Commit() ? TRUE : FALSE;
}

// Whole 8-byte blocks are enciphered alone, so chunking changes nothing in memory: the body
// is the plain text padded with zeros to a multiple of 8, enciphered in one pass.
bool CDesEnc::EncryptData(const void* pPlain, size_t nPlain, std::vector<unsigned char>* pCipher) const
{
    if (nPlain > UINT32_MAX)
        return false;
    // Filling with zeros also supplies the padding behind the copied text. pPlain must not point
    // into *pCipher, whose old contents are gone after this.
    pCipher->assign(kHeaderSize + RoundUp8(nPlain), 0);
    unsigned char* p = pCipher->data();
    PutU32(p, kFileVersion);
    PutU32(p + 4, uint32_t(nPlain));
    EncryptBuffer(p + 8, m_acKey, sizeof m_acKey);
    // An empty text may come with a null pointer, which memcpy does not accept even for zero
    // bytes.
    if (nPlain)
        std::memcpy(p + kHeaderSize, pPlain, nPlain);
    EncryptBuffer(p + kHeaderSize, p + kHeaderSize, RoundUp8(nPlain));
    return true;
}

bool CDesEnc::DecryptData(const void* pCipher, size_t nCipher, std::vector<unsigned char>* pPlain) const
{
    const unsigned char* p = static_cast<const unsigned char*>(pCipher);
    if (nCipher < kHeaderSize)
        return false;
    unsigned char check[16];
    DecryptBuffer(check, p + 8, sizeof check);
    if (GetU32(p) != kFileVersion || std::memcmp(check, m_acKey, sizeof check) != 0)
        return false;
    uint32_t uPlain = GetU32(p + 4);
    if (nCipher - kHeaderSize < RoundUp8(uPlain))
        return false;
    // Makes room for whole blocks first and cuts back to the plain size afterwards. Up to here
    // *pPlain is untouched, so a false return leaves the caller's vector as it was.
    pPlain->resize(RoundUp8(uPlain));
    DecryptBuffer(pPlain->data(), p + kHeaderSize, pPlain->size());
    pPlain->resize(uPlain);
    return true;
}
