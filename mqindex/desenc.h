// Block cipher over the DES tables for the indicator files and indicator exports, and the
// enciphered-file format around it. The bit order differs from the published DES (see
// desenc.cpp), so files written elsewhere with a standard DES do not read here.
//
// Enciphered file, little-endian: u32 version 1, u32 plain size, the 16-byte key field
// enciphered (the reader's key check), then the plain bytes enciphered in chunks of 10240
// bytes, the last chunk padded with zeros to a multiple of 8.
#pragma once

#include "platform/core/PlatTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CDesEnc {
public:
    // A key text of 1 to 16 characters; a longer text than 8 characters enciphers in
    // two-key triple mode (E-D-E). Any other length is a program fault.
    explicit CDesEnc(const char* szKey);
    virtual ~CDesEnc() = default;

    // Whole 8-byte blocks of the length (a rest under 8 bytes is left alone); pOut may be pIn.
    void EncryptBuffer(void* pOut, const void* pIn, size_t nLength) const;
    void DecryptBuffer(void* pOut, const void* pIn, size_t nLength) const;

    // The target is replaced only when everything was read and written: a failure leaves an
    // existing target as it was.
    [[nodiscard]] BOOL EncryptFile(const char* szPlainFile, const char* szCipherFile) const;
    // Fails on a wrong key (the header check), a short or unreadable file.
    [[nodiscard]] BOOL DecryptFile(const char* szCipherFile, const char* szPlainFile) const;

    // The same format held in memory, so that a clear text never touches the disk: the whole
    // enciphered file of a plain text, and the plain text of an enciphered file (false on a
    // wrong key or a short file).
    bool EncryptData(const void* pPlain, size_t nPlain, std::vector<unsigned char>* pCipher) const;
    bool DecryptData(const void* pCipher, size_t nCipher, std::vector<unsigned char>* pPlain) const;

private:
    void CryptBlock(unsigned char* pBlock, bool bDecipher) const;

    uint32_t m_bTriple;
    char m_acKey[16];
    unsigned char m_aSubKeys1[16][48];
    unsigned char m_aSubKeys2[16][48];
};
