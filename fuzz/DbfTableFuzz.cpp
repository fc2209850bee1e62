// The dBase reader on arbitrary file contents: opens the table, reads every record's broker
// fields and runs the range lookup; every field text must stay inside its buffer.
#include "fuzz/support/Scratch.h"
#include "dio/DbfTable.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const std::string& TablePath()
{
    static const std::string s_sPath = [] {
        return fuzz::ScratchFolder("telvaro-dbf-fuzz") + "Brokerlist.dbf";
    }();
    return s_sPath;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = TablePath();
    fuzz::WriteWholeFile(path, data, size);

    TDbfTable table(path.c_str());
    if (!table.Open(size > 0 && (data[0] & 1)))
        return 0;
    const char* szNames[] = {"IDS", "BROKERNAME", "CODE", "NOTE"};
    for (int i = 0; table.GoTo(i); i++) {
        for (const char* szName : szNames) {
            const char* szText = table.GetField(szName);
            if (szText && strlen(szText) > 255)
                abort();
        }
    }
    long iValue = size > 4 ? long(data[size - 1]) * 100 : 0;
    int iFloor = table.FindFloor("IDS", iValue);
    if (iFloor < -1 || (iFloor >= 0 && !table.GoTo(iFloor)))
        abort();
    return 0;
}
