// The drawn-line file ("linerec.dat", magic "PSL6"): one 356-byte record per figure, keyed by
// market, instrument, period and the indicator of the figure's pane.
#pragma once

#include "client/charts/FigureFileKeep.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct LKEEPER {
    char m_szIndex[16]; // indicator shown in the figure's pane
    int32_t m_nPeriod;  // cycle code 0-14
    char m_szMarket[9];
    char m_szCode[7];
    uint16_t m_uType;      // tool type code
    uint32_t m_auTime[2];  // PackedDateTime of anchors 0 and 1
    uint16_t m_uReserved;
    float m_afPrice[2];
    char m_szText[256];
    int32_t m_nFontHeight;
    uint32_t m_crColor;
    uint32_t m_uFontStyle;
    char m_szFace[32];
};
#pragma pack(pop)
static_assert(sizeof(LKEEPER) == 356);

constexpr char kLineFileMagic[4] = {'P', 'S', 'L', '6'};
constexpr int kMaxLinePeriod = 14;
// A label's font height in either sign: up to the font dialog's largest size, 512 points,
// in pixels at the 96 dpi the dialog converts with.
constexpr int kMaxLabelFontHeight = (512 * 96 + 36) / 72;

// The records one view owns: its instrument and period, and of those the figures on the
// indicators its panes show (or every indicator, for deleting all its figures).
struct LINE_OWNER {
    std::string sMarket;
    std::string sCode;
    int nPeriod = 0;
    std::vector<std::string> asIndexNames;
    bool bAllIndicators = false;
};

// A record that can stand for a figure: a figure's type code, finite prices, a period of
// 0-14, a sane font height. Its strings must be terminated (ParseLineRecords sees to it).
bool IsLineRecordSound(const LKEEPER& rec);
bool LineRecordOwned(const LKEEPER& rec, const LINE_OWNER& owner);

// True when the bytes are a whole sound file. The sound records, strings terminated, go to
// *pRecords either way (none for a wrong magic or a short header).
bool ParseLineRecords(const uint8_t* pData, size_t nSize, std::vector<LKEEPER>* pRecords);
std::string BuildLineRecords(const std::vector<LKEEPER>& records);

// Every sound record of the file. A damaged or unknown file is kept aside (FF_KEPT_ASIDE,
// with what could be read); one that cannot be read or kept aside gives FF_UNREADABLE.
FIGURE_FILE_STATUS ReadLineRecordFile(const char* szPath, std::vector<LKEEPER>* pRecords);

// The owner's records (its instrument and period, on its indicators), in file order.
FIGURE_FILE_STATUS LoadLineRecords(const char* szPath, const LINE_OWNER& owner, std::vector<LKEEPER>* pMine);

// Replaces the owner's records by pMine and keeps every other record; the file is replaced
// whole. FF_OK, or FF_UNREADABLE / FF_WRITE_FAILED with the file left as it was and the user
// told once. Records of pMine that are not sound are not stored, and the user is told once.
FIGURE_FILE_STATUS SaveLineRecords(const char* szPath, const LINE_OWNER& owner, const std::vector<LKEEPER>& mine);
