// The LZW decoder on arbitrary bodies and output rooms, and the server's encoder against it:
// whatever is encoded expands to itself.
#include "dio/LCompressLite.h"
#include "include/QuoteFrame.h"
#include "tools/quoteserver/LzwEncoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto s_pLzw = std::make_unique<LCompressLite>();
    static CLzwEncoder s_encoder;
    if (size < 2)
        return 0;
    // The first two bytes choose the room; the rest is a body after the mark.
    int nRoom = (data[0] << 8 | data[1]) % (FRAME_UNPACK_ROOM + 1);
    std::vector<BYTE> in(5 + size - 2);
    memcpy(in.data(), "WMC15", 5);
    memcpy(in.data() + 5, data + 2, size - 2);
    std::vector<BYTE> out(nRoom);
    int nOut = -1;
    int iCode = s_pLzw->Decompress(in.data(), int(in.size()), out.data(), nRoom, &nOut);
    if ((iCode != LZW_OK && iCode != LZW_NO_ROOM && iCode != LZW_BAD_CODE) || nOut < 0 || nOut > nRoom)
        abort();

    size_t n = std::min(size, LZW_MAX_EXPANDED);
    std::string packed = s_encoder.Compress(data, n);
    std::vector<BYTE> back(FRAME_UNPACK_ROOM);
    if (s_pLzw->Decompress((const BYTE*)packed.data(), int(packed.size()), back.data(), FRAME_UNPACK_ROOM, &nOut) != LZW_OK
        || size_t(nOut) != n || memcmp(back.data(), data, n) != 0)
        abort();
    return 0;
}
