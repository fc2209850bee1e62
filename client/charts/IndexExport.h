// Indicator export files (".pio"): whole definitions grouped by indicator group, enciphered
// whole with the export key. The clear text, little-endian: "PiOutprt", int32 version 1,
// then items each led by a tag byte: 0 a group header (name char[32]), 1 a definition
// (name[16], password[32], int32 L1 + description, int32 N + N x 72-byte parameters,
// int32 L2 + formula, int32 L3 + notes, uint32 flags). The clear text stays in memory.
#pragma once

#include "mqindex/mqindex.h"

#include <cstddef>
#include <string>
#include <vector>

// The export key (two-key triple DES in CDesEnc).
extern const char g_szExportKey[17];

// Limits a reader holds every length to (besides the bytes left). Formulas and notes may be
// of any length the file takes; the writer keeps to the file's limit.
constexpr size_t kExportMaxDescription = 511;
constexpr size_t kExportMaxBytes = size_t(64) * 1024 * 1024;

// Builds the clear text of an export file.
class CExportWriter {
public:
    CExportWriter();
    void WriteGroup(const CMqIndexGroup* pGroup);
    void WriteIndex(const CMqIndex* pIndex);
    const std::vector<unsigned char>& Data() const { return m_aData; }

private:
    void Put(const void* p, size_t n);
    void PutText(const char* sz);

    std::vector<unsigned char> m_aData;
};

// Enciphers the clear text into the file, replacing it whole (temporary file and rename);
// false, and the file untouched, also when the result would be larger than a reader takes.
[[nodiscard]] bool WriteExportFile(const char* szPath, const std::vector<unsigned char>& aPlain);
// Deciphers a file into its clear text; false when it cannot be read or deciphered, or is
// larger than kExportMaxBytes.
bool ReadExportFile(const char* szPath, std::vector<unsigned char>* pPlain);

// Reads the clear text item by item.
class CExportReader {
public:
    enum HEADER { HEADER_OK, HEADER_MAGIC, HEADER_VERSION };
    enum ITEM {
        ITEM_END,      // the data ended after a whole item
        ITEM_GROUP,    // a group header: the name in the reader's group name
        ITEM_INDEX,    // a definition, read into the scratch indicator
        ITEM_SKIPPED,  // a whole definition whose formula does not compile or whose parameters are unsound
        ITEM_SHORT,    // the data ended inside an item
        ITEM_DAMAGED,  // a length beyond its limit, an unknown tag, a group without a name
    };

    CExportReader(const unsigned char* pData, size_t nSize);
    HEADER ReadHeader();
    // The first body byte: true when it begins a group header (the only start the writer makes).
    bool FirstIsGroup();
    // The group name after its tag byte.
    ITEM ReadGroupName();
    // The next item after a group name or a definition.
    ITEM Next(CMqIndex* pScratch);

    char m_szGroup[32] = {};

private:
    bool Take(void* p, size_t n);
    bool TakeLength(size_t nCap, size_t* pn, ITEM* pFailure);
    ITEM ReadIndex(CMqIndex* pScratch);

    const unsigned char* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};
