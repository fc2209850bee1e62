/*
 * Loops over partial sends and does a linear name lookup.
 */
#include "tools/quoteserver/ServerSupport.h"

#include <sys/socket.h>

bool SendAll(int iFd, const void* pData, size_t n)
{
    const char* p = static_cast<const char*>(pData);
    while (n > 0) {
        // MSG_NOSIGNAL makes a closed peer return an error here instead of raising SIGPIPE, which
        // would by default end the process.
        ssize_t r = send(iFd, p, n, MSG_NOSIGNAL);
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

int FindName(const char* const* aNames, size_t nNames, const std::string& sName)
{
    for (size_t i = 0; i < nNames; i++) {
        if (sName == aNames[i])
            return int(i);
    }
    return -1;
}
