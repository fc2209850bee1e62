#include "platform/core/GbkCodec.h"

#include "platform/core/PlatAssert.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// glibc's "CP936" is code page 936 as Windows has it, 0x80 being the euro sign.
const char* const GBK_CHARSET = "CP936";

class CIconv {
public:
    CIconv(const char* szTo, const char* szFrom) : m_cd(iconv_open(szTo, szFrom))
    {
        E_ASSERT(m_cd != (iconv_t)-1, "platform/GbkCodec");
    }
    ~CIconv() { iconv_close(m_cd); }
    CIconv(const CIconv&) = delete;
    CIconv& operator=(const CIconv&) = delete;

    iconv_t m_cd;
};

// One converter per direction and thread: opening one is far dearer than a conversion.
iconv_t Decoder()
{
    thread_local CIconv s_Iconv("UTF-8", GBK_CHARSET);
    return s_Iconv.m_cd;
}

iconv_t Encoder()
{
    thread_local CIconv s_Iconv(GBK_CHARSET, "UTF-8");
    return s_Iconv.m_cd;
}

bool IsGbkTrail(unsigned char c)
{
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

// Bytes spanned by a GBK sequence that did not decode.
size_t GbkBadLength(const unsigned char* p, size_t n)
{
    return n >= 2 && IsGbkLead(p[0]) && IsGbkTrail(p[1]) ? 2 : 1;
}

// Bytes spanned by a UTF-8 character that code page 936 lacks, or by one bad byte.
size_t Utf8BadLength(const unsigned char* p, size_t n)
{
    size_t nLen = p[0] >= 0xC2 && p[0] <= 0xDF ? 2 : p[0] >= 0xE0 && p[0] <= 0xEF ? 3
        : p[0] >= 0xF0 && p[0] <= 0xF4                                           ? 4
                                                                                 : 1;
    if (nLen > n)
        return 1;
    for (size_t i = 1; i < nLen; i++)
        if ((p[i] & 0xC0) != 0x80)
            return 1;
    return nLen;
}

std::string Convert(iconv_t cd, std::string_view in, size_t (*fnBadLength)(const unsigned char*, size_t))
{
    std::string out;
    out.reserve(in.size() + in.size() / 2);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* pIn = const_cast<char*>(in.data());
    size_t nIn = in.size();
    char buf[1024];
    while (nIn > 0) {
        char* pOut = buf;
        size_t nOut = sizeof buf;
        size_t r = iconv(cd, &pIn, &nIn, &pOut, &nOut);
        out.append(buf, pOut - buf);
        if (r != (size_t)-1 || errno == E2BIG)
            continue;
        // One '?' for what did not convert, then go on; a sequence cut short by the end
        // of the text (EINVAL) takes the rest.
        size_t nSkip = errno == EINVAL ? nIn : std::min(fnBadLength(reinterpret_cast<unsigned char*>(pIn), nIn), nIn);
        out.push_back('?');
        pIn += nSkip;
        nIn -= nSkip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

char LowerAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c);
}

} // namespace

std::string GbkToUtf8(std::string_view gbk)
{
    return Convert(Decoder(), gbk, GbkBadLength);
}

std::string Utf8ToGbk(std::string_view utf8)
{
    return Convert(Encoder(), utf8, Utf8BadLength);
}

QString GbkToQString(std::string_view gbk)
{
    std::string utf8 = GbkToUtf8(gbk);
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string QStringToGbk(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    return Utf8ToGbk(std::string_view(utf8.constData(), size_t(utf8.size())));
}

const char* GBK(const char* utf8Literal)
{
    if (!utf8Literal)
        return "";
    static std::mutex s_Mutex;
    // Never destroyed, so that pointers handed out stay valid through static destruction.
    static auto* s_pCache = new std::unordered_map<std::string, std::string>;
    std::lock_guard<std::mutex> lock(s_Mutex);
    auto [it, bInserted] = s_pCache->try_emplace(utf8Literal);
    if (bInserted)
        it->second = Utf8ToGbk(utf8Literal);
    return it->second.c_str();
}

void GbkUpper(char* text, size_t nLength)
{
    for (size_t i = 0; i < nLength;) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (IsGbkLead(c)) {
            i += 2; // a lead byte at the end has nothing after it to skip
            continue;
        }
        if (c >= 'a' && c <= 'z')
            text[i] = char(c - 32);
        i++;
    }
}

void GbkUpper(char* text)
{
    if (text)
        GbkUpper(text, strlen(text));
}

int GbkCompareNoCase(std::string_view a, std::string_view b)
{
    size_t n = std::min(a.size(), b.size());
    bool bTrail = false; // the texts agree up to here, so they agree on this too
    for (size_t i = 0; i < n; i++) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (!bTrail) {
            ca = static_cast<unsigned char>(LowerAscii(ca));
            cb = static_cast<unsigned char>(LowerAscii(cb));
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
        bTrail = !bTrail && IsGbkLead(ca);
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

int GbkStrICmp(const char* a, const char* b)
{
    return GbkCompareNoCase(a, b);
}

int GbkStrNICmp(const char* a, const char* b, size_t n)
{
    return GbkCompareNoCase(std::string_view(a, strnlen(a, n)), std::string_view(b, strnlen(b, n)));
}
