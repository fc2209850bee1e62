// The indicator export reader on arbitrary clear text: it never reads past the data, never
// trusts a length, and hands over only whole definitions with sound parameters.
#include "client/charts/IndexExport.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CExportReader reader(data, size);
    if (reader.ReadHeader() != CExportReader::HEADER_OK || !reader.FirstIsGroup())
        return 0;
    CMqIndex scratch;
    CExportReader::ITEM item = reader.ReadGroupName();
    for (int n = 0; item == CExportReader::ITEM_GROUP || item == CExportReader::ITEM_INDEX || item == CExportReader::ITEM_SKIPPED; n++) {
        if (item == CExportReader::ITEM_GROUP && reader.m_szGroup[31] != 0)
            abort();
        if (item == CExportReader::ITEM_INDEX) {
            if (!scratch.GetName()[0] || scratch.GetParamCount() > MQ_MAX_PARAMS)
                abort();
            for (UINT i = 0; i < scratch.GetParamCount(); i++) {
                const CMqIndexParam* p = scratch.GetParam(i);
                if (!(p->m_dMin <= p->m_dDefault && p->m_dDefault <= p->m_dMax) || !std::isfinite(p->m_dValue))
                    abort();
            }
        }
        if (n > static_cast<int>(size))
            abort(); // every item takes at least one byte
        item = reader.Next(&scratch);
    }
    return 0;
}
