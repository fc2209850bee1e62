// Small helpers of the quote server's connections and options.
#pragma once

#include <cstddef>
#include <string>

// Sends all n bytes on a blocking socket: false when the peer went.
bool SendAll(int iFd, const void* pData, size_t n);
// The index of sName among the nNames names of a table, or -1.
int FindName(const char* const* aNames, size_t nNames, const std::string& sName);
