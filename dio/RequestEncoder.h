// Request bodies as the quote service reads them, byte for byte, from request records.
#pragma once

#include "dio/RequestQueue.h"

// Largest request body (the ranking request).
constexpr int REQUEST_MAX_BODY = 775;

// A cached file's last-write date as the configuration request carries it: yyyymmdd (UTC) of
// iSeconds, 0 for a moment outside the years 1970 to 9999. StampDateSeconds is its inverse:
// 00:00 UTC of yyyymmdd, -1 for a date that is not one of those years.
DWORD StampDateOfSeconds(int64_t iSeconds);
int64_t StampDateSeconds(DWORD uDate);

// The sort code of a board column, or -1 when the server cannot sort by it.
int SortCodeOfColumn(DWORD uColumn);

// Lays out the body of r into pBody (REQUEST_MAX_BODY bytes): its length, with *pbyType the
// wire type; -1 for a kind that is not sent or a ranking column that cannot be sorted. A login
// body also depends on whether it goes through the balancer; the second login carries the
// balancer's server information (REQ_LOGIN's m_pList, 128 bytes).
int EncodeRequest(const RequestRecord& r, bool bViaBalancer, BYTE* pBody, BYTE* pbyType);
