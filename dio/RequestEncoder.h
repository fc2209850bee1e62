// Request bodies as the quote service reads them, byte for byte, from request records.
#pragma once

#include "dio/RequestQueue.h"

// Largest request body (the ranking request).
constexpr int REQUEST_MAX_BODY = 775;

// The sort code of a board column, or -1 when the server cannot sort by it.
int SortCodeOfColumn(DWORD uColumn);

// Lays out the body of r into pBody (REQUEST_MAX_BODY bytes): its length, with *pbyType the
// wire type; -1 for a kind that is not sent or a ranking column that cannot be sorted. A login
// body also depends on whether it goes through the balancer; the second login carries the
// balancer's server information (REQ_LOGIN's m_pList, 128 bytes).
int EncodeRequest(const RequestRecord& r, bool bViaBalancer, BYTE* pBody, BYTE* pbyType);
