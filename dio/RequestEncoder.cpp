/*
 * Turns a request record into the bytes of a message body. EncodeRequest clears the buffer, picks
 * the wire type by the record's kind, writes the fields at fixed offsets and returns the length.
 * The Put helpers rely on that clearing: they write no terminators and leave unused bytes alone. A
 * login is laid out by EncodeLogin, and configuration requests carry the size and date of the
 * cached file so that the server can compare.
 */
#include "dio/RequestEncoder.h"

#include "dio/ServerSettings.h"
#include "include/EArray.h"
#include "platform/core/PlatFile.h"

#include <cstring>
#include <ctime>

namespace {

// Board columns 2..29 and their sort codes; -1 cannot be sorted.
const signed char g_aSortCodes[30] = {
    -1, -1, 0, 1, 2, 3, 4, 5, 6, -1, 14, 15, 13, 16, 17, 19, 20, 21, 22, 23, 18, 24, 25, 26, 7, 8, 9, 12, 10, 11,
};

// The instrument code, up to and including its terminating zero, into an 8-byte field.
void PutCode(BYTE* p, const char* szCode)
{
    // At most 7 characters are copied, so the eighth byte keeps the zero that EncodeRequest put
    // there and ends the code.
    size_t n = strnlen(szCode, 7);
    memcpy(p, szCode, n);
}

// The 14-byte body of the trend and tick requests: a selector, the market, the code and a value.
int PutCodeQuery(BYTE* p, BYTE bySelector, BYTE byMarket, const char* szCode, DWORD uValue)
{
    // One byte each for selector and market, then 8 for the code, put the value at offset 10 and
    // the end at 14.
    p[0] = bySelector;
    p[1] = byMarket;
    PutCode(p + 2, szCode);
    PutWireU32(p + 10, uValue);
    return 14;
}

void PutText(BYTE* p, size_t nField, const char* szText, size_t nMax)
{
    // The field's last byte stays zero whatever nMax says: a 16-byte field takes 15 characters for
    // an nMax of 15 and also for one of 16.
    size_t n = strnlen(szText, nMax < nField ? nMax : nField - 1);
    memcpy(p, szText, n);
}

// Size modulo 65536 and the last-write date of a cached file; 0 and 0 when it is missing or
// its date cannot be carried, so the server sends it anew.
void PutFileStamp(BYTE* p, const char* szPath)
{
    int64_t iSize = GetFileSize(szPath);
    int64_t iTime = 0;
    // Returning without a write leaves the six bytes zero, which is the stamp of a missing file.
    if (iSize < 0 || !GetFileWriteTime(szPath, &iTime))
        return;
    DWORD uDate = StampDateOfSeconds(iTime);
    if (uDate == 0)
        return;
    // A file of 70000 bytes is stamped 4464. Sizes that differ by a multiple of 65536 look alike
    // here, and then only the date tells them apart.
    PutWireU16(p, WORD(iSize & 0xFFFF));
    PutWireU32(p + 2, uDate);
}

// Both forms begin with the account, 16 bytes for the user and 12 for the password. With the
// balancer's information at hand the body is 160 bytes and passes those rights and values on;
// otherwise it is 64 bytes with the network setting. The wire type differs too, so the caller must
// use the one returned.
int EncodeLogin(const RequestRecord& r, bool bViaBalancer, BYTE* p, BYTE* pbyType)
{
    ACCOUNT account;
    ReadAccount(&account);
    PutText(p, 16, account.szUser, 15);
    PutText(p + 16, 12, account.szPassword, 11);
    const BYTE* pInfo = static_cast<const BYTE*>(r.m_pList);
    if (bViaBalancer && pInfo) {
        PutWireU16(p + 28, 2);
        memcpy(p + 30, pInfo + SI_MARKET_RIGHTS, MARKET_RIGHTS_SIZE);
        memcpy(p + 126, pInfo + SI_FEATURE_RIGHTS, FEATURE_RIGHTS_SIZE);
        memcpy(p + 142, pInfo + SI_OPAQUE_A, 4);
        memcpy(p + 146, pInfo + SI_OPAQUE_B, 2);
        memcpy(p + 148, pInfo + SI_OPAQUE_C, 4);
        *pbyType = ANSWER_DATA_LOGIN;
        return 160;
    }
    SERVERCONFIG config;
    ReadServerConfig(&config);
    PutWireU16(p + 28, WORD(config.iNetwork));
    // A first login through the balancer sends 0 here and a direct login 2.
    PutWireU32(p + 60, bViaBalancer ? 0 : 2);
    *pbyType = ANSWER_LOGIN;
    return 64;
}

} // namespace

DWORD StampDateOfSeconds(int64_t iSeconds)
{
    std::time_t t = std::time_t(iSeconds);
    std::tm utc {};
    // tm_year counts from 1900, so 70 is 1970. The upper limit keeps the year at four digits.
    if (!gmtime_r(&t, &utc) || utc.tm_year < 70 || utc.tm_year > 9999 - 1900)
        return 0;
    // 86400 seconds give 19700102.
    return DWORD((utc.tm_year + 1900) * 10000 + (utc.tm_mon + 1) * 100 + utc.tm_mday);
}

int64_t StampDateSeconds(DWORD uDate)
{
    std::tm t {};
    t.tm_year = int(uDate / 10000) - 1900;
    t.tm_mon = int(uDate / 100 % 100) - 1;
    t.tm_mday = int(uDate % 100);
    // Checked before timegm, which would carry a month of 13 into the next year. The 0 that
    // StampDateOfSeconds gives for an unusable time fails here as year 0 and comes back as -1;
    // accepted dates give 0 or more.
    if (t.tm_year < 70 || t.tm_year > 9999 - 1900 || t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1
        || t.tm_mday > 31)
        return -1;
    return int64_t(timegm(&t));
}

int SortCodeOfColumn(DWORD uColumn)
{
    // The entries are single bytes, so sizeof is their number. Column 12 gives 13, while column 9
    // and anything from 30 up give -1.
    return uColumn < sizeof g_aSortCodes ? g_aSortCodes[uColumn] : -1;
}

int EncodeRequest(const RequestRecord& r, bool bViaBalancer, BYTE* p, BYTE* pbyType)
{
    // Clears the full 775 bytes, not just the body's length, so gaps and text ends are zero and
    // nothing of an earlier request is sent. The caller's buffer must have that size for every
    // kind.
    memset(p, 0, REQUEST_MAX_BODY);
    BYTE byMarket = BYTE(r.m_wTarget);
    const DWORD A = r.m_uValueA, B = r.m_uValueB;
    switch (r.m_byKind) {
    case REQ_NAME_TABLE:
    case REQ_TRADE_CODES:
        *pbyType = r.m_byKind == REQ_NAME_TABLE ? 6 : 34;
        p[0] = byMarket;
        return 1;
    case REQ_BARS_INTRADAY:
    case REQ_BARS_DAY:
        *pbyType = 12;
        p[0] = BYTE(r.m_uSub);
        p[1] = byMarket;
        PutCode(p + 2, r.m_szCode);
        // The code ends at offset 9; bytes 10 to 13 stay zero.
        PutWireU32(p + 14, A);
        PutWireU32(p + 18, B);
        return 22;
    case REQ_NEWS:
        *pbyType = 15;
        p[0] = BYTE(r.m_uSub);
        p[1] = byMarket;
        if (r.m_uSub == 0) {
            // The list form, sub-kind 0, puts B before A; the other forms carry A alone.
            PutWireU32(p + 2, B);
            PutWireU32(p + 6, A);
            return 10;
        }
        PutWireU32(p + 2, A);
        return 6;
    case REQ_TODAY_TREND:
    case REQ_TICKS:
        *pbyType = r.m_byKind == REQ_TODAY_TREND ? 10 : 20;
        return PutCodeQuery(p, BYTE(r.m_uSub), byMarket, r.m_szCode, A);
    case REQ_MINUTE_TICKS:
        *pbyType = 11;
        p[0] = byMarket;
        PutCode(p + 1, r.m_szCode);
        PutWireU32(p + 9, A);
        return 13;
    case REQ_WEIGHTS:
        *pbyType = 18;
        p[0] = byMarket;
        PutWireU32(p + 1, A);
        PutCode(p + 5, r.m_szCode);
        return 13;
    case REQ_BROKER_QUEUE:
        *pbyType = 102;
        p[0] = byMarket;
        PutCode(p + 1, r.m_szCode);
        return 9;
    case REQ_LOGIN:
        return EncodeLogin(r, bViaBalancer, p, pbyType);
    case REQ_VERSION:
    case REQ_SYS_MSG:
    case REQ_RT_MSG:
        *pbyType = r.m_byKind == REQ_VERSION ? 202 : r.m_byKind == REQ_SYS_MSG ? 203 : 204;
        PutWireU32(p, r.m_byKind == REQ_RT_MSG ? A : 0);
        return 4;
    case REQ_RANKING: {
        int iCode = SortCodeOfColumn(r.m_uSub);
        // Refused before the type is set, so *pbyType is not valid after a -1.
        if (iCode < 0)
            return -1;
        *pbyType = 101;
        p[0] = BYTE(iCode);
        // The length is 775 with or without a list: 7 bytes of head and 256 places of 3 bytes.
        // Without a list the flag is 1 and the places stay zero.
        PutWireU32(p + 1, r.m_pList ? 0 : 1);
        PutWireU16(p + 5, WORD(A));
        // Here m_pList is a plain array that must hold at least A entries, up to the limit,
        // whereas a snapshot request points to an EArray.
        if (r.m_pList)
            memcpy(p + 7, r.m_pList, sizeof(STKMS) * (A < REQUEST_MAX_LIST ? A : REQUEST_MAX_LIST));
        return 775;
    }
    case REQ_NOTES_LIST:
        *pbyType = 16;
        // The list and the text of notes share wire type 16; this first byte, 0 or 1, tells them
        // apart.
        p[0] = 0;
        p[1] = byMarket;
        PutWireU32(p + 2, A);
        PutWireU32(p + 6, B);
        return 10;
    case REQ_NOTE_TEXT:
        *pbyType = 16;
        p[0] = 1;
        p[1] = byMarket;
        // All 16 bytes are copied as they stand, without stopping at a zero.
        memcpy(p + 2, r.m_szExtra, 16);
        PutWireU16(p + 18, WORD(r.m_uSub));
        return 20;
    case REQ_SNAPSHOTS: {
        *pbyType = 9;
        const auto* pList = static_cast<const EArray<STKMS>*>(r.m_pList);
        int n = pList ? pList->GetSize() : 0;
        if (n > REQUEST_MAX_LIST)
            n = REQUEST_MAX_LIST;
        if (n > 0)
            memcpy(p, pList->GetData(), sizeof(STKMS) * n);
        // The count follows the full 768-byte list area, so its place does not depend on how many
        // entries are used.
        PutWireU16(p + 768, WORD(n));
        return 770;
    }
    case REQ_PASSWORD: {
        *pbyType = 30;
        ACCOUNT account;
        ReadAccount(&account);
        PutText(p, 16, account.szUser, 15);
        PutText(p + 16, 12, account.szPassword, 11);
        // For this kind m_szCode holds no instrument code but a third text, sent after the stored
        // user and password.
        PutText(p + 28, 12, r.m_szCode, 11);
        return 40;
    }
    case REQ_MARKET_CONFIG:
    case REQ_TIME_ZONES: {
        bool bConfig = r.m_byKind == REQ_MARKET_CONFIG;
        *pbyType = 206;
        PutText(p, 32, bConfig ? "MKINFO.CFG" : "SYSTIME.DAT", 31);
        // The stamp follows the 32-byte name field: 2 bytes of size and 4 of date make 38.
        PutFileStamp(p + 32, bConfig ? "..\\CFG\\MKINFO.CFG" : "..\\CFG\\SYSTIME.DAT");
        return 38;
    }
    case REQ_TREND_DAY:
        *pbyType = 31;
        return PutCodeQuery(p, 1, byMarket, r.m_szCode, A);
    case REQ_F10_INDEX:
        *pbyType = 40;
        p[0] = byMarket;
        PutCode(p + 1, r.m_szCode);
        p[9] = BYTE(A);
        PutWireU32(p + 10, B);
        return 14;
    case REQ_F10_TEXT:
        *pbyType = 41;
        p[0] = byMarket;
        PutCode(p + 1, r.m_szCode);
        p[9] = BYTE(r.m_uSub);
        PutText(p + 10, 80, r.m_szExtra, 79);
        PutWireU32(p + 90, A);
        PutWireU32(p + 94, B);
        return 98;
    default:
        return -1;
    }
}
