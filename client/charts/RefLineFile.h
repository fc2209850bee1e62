// The reference-line file ("RefLine.dat", magic "PSR1"): one 160-byte record per
// instrument with up to 16 line values and their decimals.
#pragma once

#include "client/charts/FigureFileKeep.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct REFLINE_RECORD {
    char m_szMarket[9];
    char m_szCode[7];
    uint8_t m_abDecimals[16];
    double m_adValues[16]; // after the last line, a value of eight 0xFF bytes when fewer than 16
};
#pragma pack(pop)
static_assert(sizeof(REFLINE_RECORD) == 160);

constexpr char kRefLineFileMagic[4] = {'P', 'S', 'R', '1'};
constexpr int kMaxRefLines = 16;

// The lines of a record: the values before the first NaN, at most 16.
int RefLineCount(const REFLINE_RECORD& rec);
// Finite values before the terminator; strings terminated.
bool IsRefLineRecordSound(const REFLINE_RECORD& rec);
// A record of up to 16 lines; values that are not finite are left out.
REFLINE_RECORD MakeRefLineRecord(const std::string& sMarket, const std::string& sCode, const double* pValues,
                                 const uint8_t* pDecimals, int nLines);

bool ParseRefLineRecords(const uint8_t* pData, size_t nSize, std::vector<REFLINE_RECORD>* pRecords);
std::string BuildRefLineRecords(const std::vector<REFLINE_RECORD>& records);

// As ReadLineRecordFile, for this file.
FIGURE_FILE_STATUS ReadRefLineFile(const char* szPath, std::vector<REFLINE_RECORD>* pRecords);

// The first record of the instrument (codes without regard to case); *pFound says whether
// there is one.
FIGURE_FILE_STATUS LoadRefLines(const char* szPath, const std::string& sMarket, const std::string& sCode,
                                REFLINE_RECORD* pRecord, bool* pFound);

// Drops every record of the instrument and, when the record holds lines, appends it.
FIGURE_FILE_STATUS SaveRefLines(const char* szPath, const REFLINE_RECORD& record);
