/*
 * Checks the LZW decoder in three ways: against code streams written by hand, against bodies
 * packed by the server's encoder, and against random bytes. Pack turns a list of codes and widths
 * into a marked body, and Expand runs the decoder on a body and returns its result code with the
 * bytes it produced. The tests go through Expand, which also checks that nothing lands beyond the
 * output room. Since Expand keeps one decoder for the whole run, each stream also has to decode
 * correctly after whatever the previous one left behind, failed streams included.
 */
#include "dio/LCompressLite.h"
#include "tools/quoteserver/LzwEncoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// "WMC15" and the codes, each of its own width, most significant bit first.
std::string Pack(const std::vector<std::pair<unsigned, int>>& codes)
{
    std::string out("WMC15");
    unsigned uAcc = 0;
    int nBits = 0;
    for (auto [uCode, iWidth] : codes) {
        // Codes straddle byte borders: 65 in nine bits is 001000001, so the first byte takes
        // 00100000 and the last 1 opens the next byte.
        for (int i = iWidth - 1; i >= 0; i--) {
            uAcc = uAcc << 1 | ((uCode >> i) & 1);
            if (++nBits == 8) {
                out.push_back(char(uAcc));
                uAcc = 0;
                nBits = 0;
            }
        }
    }
    // The last byte is filled with zero bits on the right. That is at most seven bits, too few to
    // be read as another nine-bit code.
    if (nBits > 0)
        out.push_back(char(uAcc << (8 - nBits)));
    return out;
}

std::vector<std::pair<unsigned, int>> Nine(std::initializer_list<unsigned> codes)
{
    std::vector<std::pair<unsigned, int>> v;
    for (unsigned c : codes)
        v.emplace_back(c, 9);
    return v;
}

// The output is kept on failure too, so a test can check what was decoded before the error.
struct RESULT {
    int iCode;
    std::string sOut;
};

RESULT Expand(const std::string& in, int nRoom = 16384)
{
    static auto s_pLzw = std::make_unique<LCompressLite>();
    // The 64 bytes past the room are guard bytes, and they keep the buffer non-empty when the room
    // is 0.
    std::vector<BYTE> out(nRoom + 64, 0xEE);
    // If the decoder leaves the count unset, -1 remains and the output is taken as empty.
    int nOut = -1;
    int iCode = s_pLzw->Decompress((const BYTE*)in.data(), int(in.size()), out.data(), nRoom, &nOut);
    for (size_t i = nRoom; i < out.size(); i++)
        EXPECT_EQ(out[i], 0xEE) << "written past the room at " << i;
    EXPECT_LE(nOut, nRoom);
    return { iCode, std::string((const char*)out.data(), nOut > 0 ? nOut : 0) };
}

TEST(LCompressLite, DecodesHandMadeCodeStreams)
{
    // In these streams 256 ends, 257 widens the following codes by one bit, 258 clears, and 259 is
    // the first dictionary string. In 65, 66, 259 the second code defines 259 as "AB", giving
    // "ABAB". In 65, 259 the string is not complete yet: it is the previous "A" plus its own first
    // byte, "AA", giving "AAA".
    struct CASE {
        const char* szName;
        std::vector<std::pair<unsigned, int>> codes;
        int iCode;
        const char* szOut;
    } cases[] = {
        { "end only", Nine({ 256 }), LZW_OK, "" },
        { "defined string", Nine({ 65, 66, 259, 256 }), LZW_OK, "ABAB" },
        { "string being defined", Nine({ 65, 259, 256 }), LZW_OK, "AAA" },
        { "input ends without end code", Nine({ 72, 105 }), LZW_OK, "Hi" },
        { "widen then ten-bit codes", { { 65, 9 }, { 66, 9 }, { 257, 9 }, { 259, 10 }, { 256, 10 } }, LZW_OK, "ABAB" },
        // After the clear 259 is free again, so 259 is the string being defined.
        { "clear resets dictionary and width",
          { { 65, 9 }, { 66, 9 }, { 257, 9 }, { 258, 10 }, { 67, 9 }, { 259, 9 }, { 256, 9 } }, LZW_OK, "ABCCC" },
        { "code above the next free", Nine({ 65, 260, 256 }), LZW_BAD_CODE, "A" },
        { "dictionary code first", Nine({ 259, 256 }), LZW_BAD_CODE, "" },
        { "widen first", Nine({ 257, 65, 256 }), LZW_BAD_CODE, "" },
        { "code out of range", { { 65, 9 }, { 257, 9 }, { 257, 10 }, { 257, 11 }, { 257, 12 }, { 257, 13 },
                                 { 257, 14 }, { 257, 15 }, { 40000, 16 } }, LZW_BAD_CODE, "A" },
        { "wider than sixteen bits", { { 65, 9 }, { 257, 9 }, { 257, 10 }, { 257, 11 }, { 257, 12 }, { 257, 13 },
                                       { 257, 14 }, { 257, 15 }, { 257, 16 } }, LZW_BAD_CODE, "A" },
    };
    for (const CASE& c : cases) {
        RESULT r = Expand(Pack(c.codes));
        EXPECT_EQ(r.iCode, c.iCode) << c.szName;
        EXPECT_EQ(r.sOut, c.szOut) << c.szName;
    }
}

TEST(LCompressLite, RefusesBodiesWithoutTheMark)
{
    EXPECT_EQ(Expand("WMC1").iCode, LZW_NO_MARK);
    EXPECT_EQ(Expand("").iCode, LZW_NO_MARK);
    // The codes are valid and only the first letter of the mark is wrong, so the mark alone must
    // cause the refusal.
    EXPECT_EQ(Expand("XMC15" + Pack(Nine({ 65 })).substr(5)).iCode, LZW_NO_MARK);
}

TEST(LCompressLite, StopsAtTheOutputRoom)
{
    // A run of one byte makes ever longer strings: 1, 2, 3 ... bytes per code.
    std::string run(5000, 'x');
    std::string packed = CLzwEncoder().Compress(run.data(), run.size());
    // The decoder wants five bytes of room beyond the text: 5005 is enough for 5000 bytes, 5004 is
    // not.
    struct CASE {
        int nRoom;
        int iCode;
    } cases[] = { { 5000 + 5, LZW_OK }, { 5000 + 4, LZW_NO_ROOM }, { 4000, LZW_NO_ROOM }, { 0, LZW_NO_ROOM }, { 3, LZW_NO_ROOM } };
    for (const CASE& c : cases) {
        RESULT r = Expand(packed, c.nRoom);
        EXPECT_EQ(r.iCode, c.iCode) << c.nRoom;
        if (c.iCode == LZW_OK)
            EXPECT_EQ(r.sOut, run);
        else
            EXPECT_EQ(r.sOut, run.substr(0, r.sOut.size())) << "partial output is a prefix";
    }
    // The largest body the server sends fits the client's room; one byte more does not.
    std::string full(LZW_MAX_EXPANDED, 'y');
    EXPECT_EQ(Expand(CLzwEncoder().Compress(full.data(), full.size())).iCode, LZW_OK);
    full.push_back('y');
    EXPECT_EQ(Expand(CLzwEncoder().Compress(full.data(), full.size())).iCode, LZW_NO_ROOM);
}

TEST(LCompressLite, RoundTripsTheServersEncoder)
{
    std::mt19937 rng(7);
    // One encoder packs all the inputs, so every Compress call must start afresh.
    CLzwEncoder encoder;
    std::vector<std::string> inputs = { "", "A", "ABABABA", std::string(16379, '\0') };
    // 16379 is the most that fits Expand's default room: 16379 + 5 = 16384.
    std::string random(16379, '\0');
    for (char& ch : random)
        ch = char(rng());
    inputs.push_back(random);
    std::string text;
    // The text may overshoot 16000 by less than one line of at most 24 bytes, so it stays below
    // 16379.
    while (text.size() < 16000)
        text += "IF2406 沪深300 " + std::to_string(rng() % 100000) + "\r\n";
    inputs.push_back(text);
    for (const std::string& in : inputs) {
        std::string packed = encoder.Compress(in.data(), in.size());
        RESULT r = Expand(packed);
        EXPECT_EQ(r.iCode, LZW_OK) << in.size();
        EXPECT_EQ(r.sOut, in);
    }
    EXPECT_LT(encoder.Compress(text.data(), text.size()).size(), text.size() / 2);
}

TEST(LCompressLite, RoundTripsAcrossDictionaryClears)
{
    // Far more codes than one dictionary holds, so the encoder clears it several times.
    std::mt19937 rng(11);
    std::string in(300000, '\0');
    for (size_t i = 0; i < in.size(); i++)
        in[i] = char('a' + rng() % 20);
    std::string packed = CLzwEncoder().Compress(in.data(), in.size());
    RESULT r = Expand(packed, int(in.size()) + 5);
    EXPECT_EQ(r.iCode, LZW_OK);
    // Compared as a plain truth value, so a failure does not print 300000 characters.
    EXPECT_TRUE(r.sOut == in);
}

TEST(LCompressLite, SurvivesArbitraryCodes)
{
    // Random code streams after the mark: every result is one of the four codes and nothing
    // outside the buffers is touched (Expand checks the guard bytes).
    std::mt19937 rng(3);
    for (int i = 0; i < 2000; i++) {
        std::string in("WMC15");
        int n = int(rng() % 400);
        for (int k = 0; k < n; k++)
            in.push_back(char(rng()));
        // Rooms of 0 to 599 bytes make streams run out of room as well as hit bad codes. The mark
        // is present each time, so LZW_NO_MARK would be a failure here.
        RESULT r = Expand(in, int(rng() % 600));
        EXPECT_TRUE(r.iCode == LZW_OK || r.iCode == LZW_NO_ROOM || r.iCode == LZW_BAD_CODE) << r.iCode;
    }
}

} // namespace
