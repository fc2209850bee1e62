#include "platform/core/Profile.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

enum LINE_KIND {
    LINE_OTHER,   // blank, comment, or before the first section
    LINE_SECTION, // "[name]"
    LINE_KEY,     // "name=value", or a line without '=' inside a section
};

struct PROFILE_LINE {
    size_t uBegin;    // first byte of the line
    size_t uEnd;      // end of its text, before the line ending
    size_t uNext;     // first byte of the next line
    LINE_KIND eKind;
    bool bBlank;                   // nothing but blanks
    size_t uNameBegin, uNameEnd;   // section or key name, blanks removed
    bool bHasValue;                // the key line has a '='
    size_t uValueBegin, uValueEnd; // value, blanks removed
};

bool IsBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == 0x1A;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Narrows [*pBegin, *pEnd) of text to its part without surrounding blanks.
void TrimRange(const std::string& text, size_t* pBegin, size_t* pEnd)
{
    while (*pBegin < *pEnd && IsBlank(static_cast<unsigned char>(text[*pBegin])))
        ++*pBegin;
    while (*pEnd > *pBegin && IsBlank(static_cast<unsigned char>(text[*pEnd - 1])))
        --*pEnd;
}

// The line that starts at uPos. Inside a section, a line that is neither a header, a
// comment nor blank is a key; elsewhere it is left alone.
PROFILE_LINE ReadLine(const std::string& text, size_t uPos, bool bInSection)
{
    PROFILE_LINE line = {};
    line.uBegin = uPos;
    size_t uBreak = text.find('\n', uPos);
    line.uNext = uBreak == std::string::npos ? text.size() : uBreak + 1;
    line.uEnd = uBreak == std::string::npos ? text.size() : uBreak;
    if (uBreak != std::string::npos && line.uEnd > line.uBegin && text[line.uEnd - 1] == '\r')
        line.uEnd--;
    size_t uStart = line.uBegin, uStop = line.uEnd;
    TrimRange(text, &uStart, &uStop);
    line.eKind = LINE_OTHER;
    line.bBlank = uStart == uStop;
    if (line.bBlank || text[uStart] == ';')
        return line;
    std::string_view content = std::string_view(text).substr(uStart, uStop - uStart);
    size_t uClose = content[0] == '[' ? content.rfind(']') : std::string_view::npos;
    if (uClose != std::string_view::npos && uClose > 0) {
        line.eKind = LINE_SECTION;
        line.uNameBegin = uStart + 1;
        line.uNameEnd = uStart + uClose;
        TrimRange(text, &line.uNameBegin, &line.uNameEnd);
    } else if (bInSection) {
        line.eKind = LINE_KEY;
        size_t uEqual = uStart + std::min(content.find('='), content.size());
        line.bHasValue = uEqual < uStop;
        line.uNameBegin = uStart;
        line.uNameEnd = line.bHasValue ? uEqual : uStop;
        TrimRange(text, &line.uNameBegin, &line.uNameEnd);
        line.uValueBegin = line.bHasValue ? uEqual + 1 : uStop;
        line.uValueEnd = uStop;
        TrimRange(text, &line.uValueBegin, &line.uValueEnd);
    }
    return line;
}

std::string_view Name(const std::string& text, const PROFILE_LINE& line)
{
    return std::string_view(text).substr(line.uNameBegin, line.uNameEnd - line.uNameBegin);
}

std::string_view Value(const std::string& text, const PROFILE_LINE& line)
{
    return std::string_view(text).substr(line.uValueBegin, line.uValueEnd - line.uValueBegin);
}

// Where the first section of a name lies, and the key asked for in it. One pass over the
// text without building anything: writers of many keys call this once a key.
struct SECTION_SCAN {
    bool bFound;
    PROFILE_LINE header;
    size_t uBodyEnd;      // the next section's header, or the end of the text
    PROFILE_LINE lastKey; // the section's last key line, or its header
    bool bKeyFound;
    PROFILE_LINE key;
};

SECTION_SCAN ScanSection(const std::string& text, std::string_view section, const char* szKey = nullptr)
{
    section = Trim(section);
    std::string_view key = szKey ? Trim(szKey) : std::string_view();
    SECTION_SCAN scan = {};
    for (size_t uPos = 0; uPos < text.size();) {
        PROFILE_LINE line = ReadLine(text, uPos, scan.bFound);
        uPos = line.uNext;
        if (line.eKind == LINE_SECTION) {
            if (scan.bFound) {
                scan.uBodyEnd = line.uBegin;
                return scan;
            }
            if (GbkCompareNoCase(Name(text, line), section) == 0) {
                scan.bFound = true;
                scan.header = scan.lastKey = line;
            }
        } else if (line.eKind == LINE_KEY) {
            scan.lastKey = line;
            if (szKey && !scan.bKeyFound && GbkCompareNoCase(Name(text, line), key) == 0) {
                scan.bKeyFound = true;
                scan.key = line;
            }
        }
    }
    scan.uBodyEnd = text.size();
    return scan;
}

// The key lines of a found section, in order.
std::vector<PROFILE_LINE> SectionKeys(const std::string& text, const SECTION_SCAN& scan)
{
    std::vector<PROFILE_LINE> keys;
    for (size_t uPos = scan.header.uNext; uPos < scan.uBodyEnd;) {
        PROFILE_LINE line = ReadLine(text, uPos, true);
        uPos = line.uNext;
        if (line.eKind == LINE_KEY)
            keys.push_back(line);
    }
    return keys;
}

std::string_view LineBreak(const std::string& text)
{
    size_t uBreak = text.find('\n');
    return uBreak != std::string::npos && (uBreak == 0 || text[uBreak - 1] != '\r') ? "\n" : "\r\n";
}

// Text up to the first line break or NUL.
std::string_view OneLine(const char* sz)
{
    return std::string_view(sz, strcspn(sz, "\r\n"));
}

DWORD CopyCut(std::string_view s, char* szOut, DWORD nSize)
{
    s = s.substr(0, std::min(s.size(), strnlen(s.data(), s.size())));
    size_t n = std::min<size_t>(s.size(), nSize - 1);
    memcpy(szOut, s.data(), n);
    szOut[n] = '\0';
    return DWORD(n);
}

DWORD CopyList(const std::vector<std::string_view>& items, char* szOut, DWORD nSize)
{
    if (!szOut || nSize == 0)
        return 0;
    if (nSize == 1) {
        szOut[0] = '\0';
        return 0;
    }
    char* p = szOut;
    size_t nFree = nSize - 1; // room before the final NUL
    for (std::string_view item : items) {
        item = item.substr(0, strnlen(item.data(), item.size()));
        if (item.empty())
            continue; // it would end the list
        if (item.size() + 1 > nFree) {
            if (nFree > 0) {
                memcpy(p, item.data(), nFree - 1);
                p += nFree - 1;
                *p++ = '\0';
            }
            *p = '\0';
            return nSize - 2;
        }
        memcpy(p, item.data(), item.size());
        p += item.size();
        *p++ = '\0';
        nFree -= item.size() + 1;
    }
    *p = '\0';
    if (p == szOut)
        p[1] = '\0'; // an empty list reads as such either way it is walked
    return DWORD(p - szOut);
}

// Gathered batches by file, keyed by the upper-cased POSIX path so that every spelling of
// a file that does not exist yet meets the same batch.
struct PROFILE_BATCH {
    std::string sNative;
    std::string sText;
    int iDepth;
    bool bChanged;
    bool bFailed; // the file could not be read: it is not written
};

struct PROFILE_STATE {
    std::mutex mutex;
    std::unordered_map<std::string, PROFILE_BATCH> mapBatches;
};

// Never destroyed: destructors of other globals may still read and write profiles at exit.
PROFILE_STATE& State()
{
    static PROFILE_STATE& s_state = *new PROFILE_STATE;
    return s_state;
}

std::string BatchKey(const std::string& native)
{
    std::string key = native;
    GbkUpper(key.data(), key.size());
    return key;
}

// The file's text, or the gathered text of an open batch. False when it cannot be read;
// a missing file reads as empty.
bool LoadText(const char* szFile, std::string* pText)
{
    if (!szFile || !*szFile)
        return false;
    std::string native = NativePath(szFile);
    {
        PROFILE_STATE& state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        auto it = state.mapBatches.find(BatchKey(native));
        if (it != state.mapBatches.end()) {
            *pText = it->second.sText;
            return !it->second.bFailed;
        }
    }
    return ReadWholeFile(native.c_str(), pText) || errno == ENOENT;
}

// Applies an edit to the file: fnEdit changes the text and says whether it did.
template <typename EDIT>
BOOL EditFile(const char* szFile, EDIT fnEdit)
{
    if (!szFile || !*szFile)
        return FALSE;
    PROFILE_STATE& state = State();
    std::lock_guard<std::mutex> lock(state.mutex); // one read-modify-write at a time
    std::string native = NativePath(szFile);
    auto it = state.mapBatches.find(BatchKey(native));
    if (it != state.mapBatches.end()) {
        if (it->second.bFailed)
            return FALSE;
        if (fnEdit(it->second.sText))
            it->second.bChanged = true;
        return TRUE;
    }
    std::string text;
    if (!ReadWholeFile(native.c_str(), &text) && errno != ENOENT)
        return FALSE;
    if (!fnEdit(text))
        return TRUE;
    return WriteFileReplacing(native.c_str(), text.data(), text.size());
}

// Removes a section with all its lines.
bool DeleteSection(std::string& text, std::string_view section)
{
    SECTION_SCAN scan = ScanSection(text, section);
    if (!scan.bFound)
        return false;
    text.erase(scan.header.uBegin, scan.uBodyEnd - scan.header.uBegin);
    return true;
}

// Appends "[section]" and its body (lines each ending with a line break) at the end.
void AppendSection(std::string& text, std::string_view section, const std::string& body)
{
    std::string_view br = LineBreak(text);
    if (!text.empty() && text.back() != '\n')
        text += br;
    // A blank line between the last section and the new one.
    if (!text.empty()) {
        size_t uBreak = text.rfind('\n', text.size() - 2);
        size_t uLast = uBreak == std::string::npos || text.size() < 2 ? 0 : uBreak + 1;
        if (!ReadLine(text, uLast, false).bBlank)
            text += br;
    }
    text += '[';
    text += Trim(section);
    text += ']';
    text += br;
    text += body;
}

// Text that goes after a line: a line break first when the line ends the text without one.
std::string AfterLine(const PROFILE_LINE& line, std::string_view br, const std::string& lines)
{
    return line.uNext == line.uEnd && !lines.empty() ? std::string(br) + lines : lines;
}

bool SetKey(std::string& text, std::string_view section, const char* szKey, std::string_view value)
{
    std::string_view br = LineBreak(text);
    std::string entry = std::string(Trim(szKey)) + "=" + std::string(value);
    SECTION_SCAN scan = ScanSection(text, section, szKey);
    if (!scan.bFound) {
        AppendSection(text, section, entry + std::string(br));
        return true;
    }
    if (scan.bKeyFound) {
        const PROFILE_LINE& line = scan.key;
        if (line.bHasValue) {
            if (Value(text, line) == value)
                return false;
            text.replace(line.uValueBegin, line.uEnd - line.uValueBegin, value);
        } else {
            text.replace(line.uNameBegin, line.uEnd - line.uNameBegin, entry);
        }
        return true;
    }
    // After the section's last key (or its header), before blank lines and comments.
    text.insert(scan.lastKey.uNext, AfterLine(scan.lastKey, br, entry + std::string(br)));
    return true;
}

bool DeleteKey(std::string& text, std::string_view section, const char* szKey)
{
    SECTION_SCAN scan = ScanSection(text, section, szKey);
    if (!scan.bKeyFound)
        return false;
    text.erase(scan.key.uBegin, scan.key.uNext - scan.key.uBegin);
    return true;
}

bool ReplaceSection(std::string& text, std::string_view section, const char* szLines)
{
    std::string_view br = LineBreak(text);
    std::string body;
    for (const char* p = szLines; *p; p += strlen(p) + 1) {
        body += OneLine(p);
        body += br;
    }
    SECTION_SCAN scan = ScanSection(text, section);
    if (!scan.bFound) {
        AppendSection(text, section, body);
        return true;
    }
    // The lines up to the last key go; blank lines and comments after it stay, as they
    // part the section from the next one.
    size_t uFrom = scan.header.uNext, uTo = scan.lastKey.uNext;
    std::string replacement = AfterLine(scan.header, br, body);
    if (text.compare(uFrom, uTo - uFrom, replacement) == 0)
        return false;
    text.replace(uFrom, uTo - uFrom, replacement);
    return true;
}

} // namespace

DWORD GetPrivateProfileString(const char* szSection, const char* szKey, const char* szDefault,
                              char* szReturned, DWORD nSize, const char* szFile)
{
    if (!szReturned || nSize == 0)
        return 0;
    if (!szSection)
        return GetPrivateProfileSectionNames(szReturned, nSize, szFile);
    std::string text;
    SECTION_SCAN scan = {};
    if (LoadText(szFile, &text))
        scan = ScanSection(text, szSection, szKey);
    if (!szKey) {
        std::vector<std::string_view> names;
        if (scan.bFound)
            for (const PROFILE_LINE& line : SectionKeys(text, scan))
                if (line.bHasValue)
                    names.push_back(Name(text, line));
        return CopyList(names, szReturned, nSize);
    }
    if (scan.bKeyFound && scan.key.bHasValue) {
        std::string_view value = Value(text, scan.key);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return CopyCut(value, szReturned, nSize);
    }
    std::string_view def = szDefault ? szDefault : "";
    while (!def.empty() && def.back() == ' ')
        def.remove_suffix(1);
    return CopyCut(def, szReturned, nSize);
}

int GetPrivateProfileInt(const char* szSection, const char* szKey, int iDefault, const char* szFile)
{
    char buf[64];
    if (!szSection || !szKey || GetPrivateProfileString(szSection, szKey, "", buf, sizeof buf, szFile) == 0)
        return iDefault;
    const char* p = buf;
    while (*p && static_cast<unsigned char>(*p) <= ' ')
        p++;
    bool bNegative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    unsigned uBase = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'o' || p[1] == 'b')) {
        uBase = p[1] == 'x' ? 16 : p[1] == 'o' ? 8 : 2;
        p += 2;
    }
    uint32_t uValue = 0;
    for (;; p++) {
        unsigned c = static_cast<unsigned char>(*p);
        unsigned uDigit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F'                                                ? c - 'A' + 10
                                                                                  : 99;
        if (uDigit >= uBase)
            break;
        uValue = uValue * uBase + uDigit;
    }
    return int(bNegative ? 0u - uValue : uValue);
}

DWORD GetPrivateProfileSection(const char* szSection, char* szReturned, DWORD nSize, const char* szFile)
{
    std::string text;
    std::vector<std::string> items;
    SECTION_SCAN scan = {};
    if (szSection && LoadText(szFile, &text))
        scan = ScanSection(text, szSection);
    if (scan.bFound)
        for (const PROFILE_LINE& line : SectionKeys(text, scan))
            items.push_back(line.bHasValue ? std::string(Name(text, line)) + "=" + std::string(Value(text, line))
                                           : std::string(Name(text, line)));
    return CopyList(std::vector<std::string_view>(items.begin(), items.end()), szReturned, nSize);
}

DWORD GetPrivateProfileSectionNames(char* szReturned, DWORD nSize, const char* szFile)
{
    std::string text;
    std::vector<std::string_view> names;
    if (!LoadText(szFile, &text))
        text.clear();
    for (size_t uPos = 0; uPos < text.size();) {
        PROFILE_LINE line = ReadLine(text, uPos, false);
        uPos = line.uNext;
        if (line.eKind == LINE_SECTION)
            names.push_back(Name(text, line));
    }
    return CopyList(names, szReturned, nSize);
}

BOOL WritePrivateProfileString(const char* szSection, const char* szKey, const char* szValue, const char* szFile)
{
    if (!szSection)
        return FALSE;
    if (!szKey)
        return EditFile(szFile, [&](std::string& text) { return DeleteSection(text, szSection); });
    if (!szValue)
        return EditFile(szFile, [&](std::string& text) { return DeleteKey(text, szSection, szKey); });
    return EditFile(szFile, [&](std::string& text) { return SetKey(text, szSection, szKey, OneLine(szValue)); });
}

BOOL WritePrivateProfileSection(const char* szSection, const char* szLines, const char* szFile)
{
    if (!szSection)
        return FALSE;
    if (!szLines)
        return EditFile(szFile, [&](std::string& text) { return DeleteSection(text, szSection); });
    return EditFile(szFile, [&](std::string& text) { return ReplaceSection(text, szSection, szLines); });
}

std::string_view ProfileName(std::string_view name)
{
    return Trim(name);
}

bool SameProfileName(std::string_view a, std::string_view b)
{
    return GbkCompareNoCase(Trim(a), Trim(b)) == 0;
}

PROFILE_NAME_CHECK CheckProfileName(std::string_view name, const std::vector<std::string_view>& aReserved,
                                    const std::vector<std::string>& aTaken)
{
    if (Trim(name).empty())
        return PROFILE_NAME_BLANK;
    if (Trim(name).front() == ';')
        return PROFILE_NAME_COMMENT;
    // The trail byte of a double-byte character may be a bracket and breaks nothing.
    for (size_t i = 0; i < name.size(); i++) {
        if (IsGbkLead(static_cast<unsigned char>(name[i])) && i + 1 < name.size())
            i++;
        else if (std::string_view("=[]\r\n").find(name[i]) != std::string_view::npos)
            return PROFILE_NAME_BREAKING;
    }
    for (std::string_view reserved : aReserved)
        if (SameProfileName(name, reserved))
            return PROFILE_NAME_RESERVED;
    for (const std::string& taken : aTaken)
        if (SameProfileName(name, taken))
            return PROFILE_NAME_TAKEN;
    return PROFILE_NAME_OK;
}

CProfileBatch::CProfileBatch(const char* szFile)
{
    if (!szFile || !*szFile) {
        m_bResult = false;
        return;
    }
    PROFILE_STATE& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::string native = NativePath(szFile);
    m_sKey = BatchKey(native);
    m_bOpen = true;
    auto [it, bNew] = state.mapBatches.try_emplace(m_sKey);
    PROFILE_BATCH& batch = it->second;
    batch.iDepth++;
    if (!bNew)
        return;
    batch.sNative = native;
    batch.bFailed = !ReadWholeFile(native.c_str(), &batch.sText) && errno != ENOENT;
    batch.bChanged = false;
}

CProfileBatch::~CProfileBatch()
{
    // A writer that wants to know calls Commit itself.
    (void)Commit();
}

void CProfileBatch::Clear()
{
    PROFILE_STATE& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto it = state.mapBatches.find(m_sKey);
    if (!m_bOpen || it == state.mapBatches.end() || it->second.sText.empty())
        return;
    it->second.sText.clear();
    it->second.bChanged = true;
}

bool CProfileBatch::Commit()
{
    if (!m_bOpen)
        return m_bResult;
    m_bOpen = false;
    PROFILE_STATE& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto it = state.mapBatches.find(m_sKey);
    PROFILE_BATCH& batch = it->second;
    if (--batch.iDepth > 0) {
        m_bResult = !batch.bFailed;
        return m_bResult;
    }
    m_bResult = !batch.bFailed
        && (!batch.bChanged || WriteFileReplacing(batch.sNative.c_str(), batch.sText.data(), batch.sText.size()));
    state.mapBatches.erase(it);
    return m_bResult;
}
