// Request bodies as the quote service reads them, byte for byte, from request records.
#pragma once

#include "dio/RequestQueue.h"

// Largest request body (the ranking request).
constexpr int REQUEST_MAX_BODY = 775;

// The sort code of a board column, or -1 when the server cannot sort by it.
int SortCodeOfColumn(DWORD uColumn);

// What a login body needs besides the record: whether it goes through the balancer, and for
// the second login the balancer's server information (REQ_LOGIN's m_pList, 128 bytes).
struct LOGINCONTEXT {
    bool bViaBalancer;
};

// Lays out the body of r into pBody (REQUEST_MAX_BODY bytes): its length, with *pbyType the
// wire type; -1 for a kind that is not sent or a ranking column that cannot be sorted.
int EncodeRequest(const RequestRecord& r, const LOGINCONTEXT& login, BYTE* pBody, BYTE* pbyType);
