// The indicator file reader on arbitrary clear text, as the system file and as the user
// file: it never reads past the data and keeps only whole, compiled records.
#include "mqindex/mqindex.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMqIndexManager manager;
    int nSkipped = 0;
    manager.ReadIndexFile(data, size, false, &nSkipped);
    manager.ReadIndexFile(data, size, true, &nSkipped);
    for (CMqIndexGroup* pGroup = manager.GetFirstGroup(); pGroup; pGroup = pGroup->GetNext()) {
        UINT uCount = 0;
        for (CMqIndex* pIndex = pGroup->GetFirstIndex(); pIndex; pIndex = pIndex->GetNext()) {
            if (!pIndex->GetName()[0] || pIndex->GetParamCount() > MQ_MAX_PARAMS)
                abort();
            uCount++;
        }
        if (uCount != pGroup->GetCount() || !pGroup->GetName()[0])
            abort();
    }
    return 0;
}
