/*
 * Appends order lines to a text file and turns that file back into rows, keeping no state between
 * calls. OrderResult and OrderFields build the text a caller puts into a line; AppendOrderLog
 * chooses its time stamp and passes it to AppendTraderLog, which does the writing. ReadTraderLog
 * loads the end of the file and ParseTraderLog splits it, giving each row the byte position by
 * which an answer names its order. MarketTimeNow works from those rows, so they have to be read
 * first.
 */
#include "tools/demotrader/TraderLog.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace {

std::string LogPath(const std::string& sFolder)
{
    // An empty folder means the current directory; without the "." the path would start at the
    // root.
    return (sFolder.empty() ? std::string(".") : sFolder) + "/" + TRADER_LOG_NAME;
}

const char* const LOG_TIME_FORMAT = "%Y-%m-%d %H:%M:%S";

std::string FormatTime(const std::tm& t)
{
    char sz[32];
    std::strftime(sz, sizeof sz, LOG_TIME_FORMAT, &t);
    return sz;
}

// A log time as seconds of a clock without zones; false when it is none.
bool TimeSeconds(const std::string& s, int64_t* pSeconds)
{
    if (!IsLogTime(s))
        return false;
    // The fields are cut at fixed positions, which IsLogTime has just checked to be digits, so
    // stoi cannot throw here.
    std::tm t {};
    t.tm_year = std::stoi(s.substr(0, 4)) - 1900;
    t.tm_mon = std::stoi(s.substr(5, 2)) - 1;
    t.tm_mday = std::stoi(s.substr(8, 2));
    t.tm_hour = std::stoi(s.substr(11, 2));
    t.tm_min = std::stoi(s.substr(14, 2));
    t.tm_sec = std::stoi(s.substr(17, 2));
    *pSeconds = int64_t(timegm(&t));
    return true;
}

// The inverse of TimeSeconds: gmtime_r undoes timegm, so no time zone is applied on the way.
std::string SecondsTime(int64_t iSeconds)
{
    const std::time_t t = std::time_t(iSeconds);
    std::tm tm {};
    gmtime_r(&t, &tm);
    return FormatTime(tm);
}

// The computer's local time now, as seconds of a clock without zones.
int64_t ComputerSeconds()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    // Local fields counted as if they were UTC: 10:00 on a clock at UTC+8 gives the seconds of
    // 10:00 UTC, which can be subtracted from a log time directly.
    return int64_t(timegm(&local));
}

} // namespace

bool IsLogTime(const std::string& s)
{
    static const char szPattern[] = "dddd-dd-dd dd:dd:dd";
    // The length is compared first, because the loop and part() index the text by the pattern's
    // positions.
    if (s.size() != sizeof szPattern - 1)
        return false;
    for (size_t i = 0; i < s.size(); i++) {
        if (szPattern[i] == 'd' ? s[i] < '0' || s[i] > '9' : s[i] != szPattern[i])
            return false;
    }
    auto part = [&](size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); };
    return part(5) >= 1 && part(5) <= 12 && part(8) >= 1 && part(8) <= 31 && part(11) <= 23 && part(14) <= 59
        && part(17) <= 59;
}

std::string ComputerTime()
{
    return SecondsTime(ComputerSeconds());
}

bool AppendTraderLog(const std::string& sFolder, const std::string& sTime, const std::string& sFields)
{
    const std::string sLine = sTime + "\t" + sFields + "\n";
    // O_APPEND puts each write at the current end of the file, whatever other processes have added
    // since it was opened.
    const int fd = open(LogPath(sFolder).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // One write: lines of several writers never interleave.
    size_t nDone = 0;
    while (nDone < sLine.size()) {
        ssize_t n = write(fd, sLine.data() + nDone, sLine.size() - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        nDone += size_t(n);
    }
    // A line cut short by a failed write counts as not written, and so does an error that only
    // close reports.
    const bool bOk = close(fd) == 0 && nDone == sLine.size();
    return bOk;
}

bool AppendOrderLog(const std::string& sFolder, const char* szMarketTime, const std::string& sFields)
{
    const std::string sComputer = ComputerTime();
    // The computer's time is added only beside a market time; MarketTimeNow needs both in one line
    // to find the difference between the clocks.
    if (szMarketTime && IsLogTime(szMarketTime))
        return AppendTraderLog(sFolder, szMarketTime, sFields + "\t本机时间=" + sComputer);
    return AppendTraderLog(sFolder, sComputer, sFields);
}

std::string OrderResult(const std::string& sWhy, bool bNoConfirm)
{
    // A reason outweighs bNoConfirm, and the prefix keeps the result from matching the two values
    // Accepted() looks for.
    if (!sWhy.empty())
        return "拒绝：" + sWhy;
    return bNoConfirm ? TRADER_TAKEN : TRADER_WAITING;
}

std::string OrderFields(const std::string& sCode, int iDirection, int iOffset, const std::string& sPrice, long lLots,
                        bool bNoConfirm)
{
    static const char* const aszOffsets[] = {"开仓", "平仓", "平今"};
    std::string s = "代码=" + sCode;
    s += std::string("\t买卖=") + (iDirection == 0 ? "买入" : "卖出");
    s += std::string("\t开平=") + (iOffset >= 0 && iOffset <= 2 ? aszOffsets[iOffset] : "?");
    s += "\t价格=" + sPrice;
    s += "\t手数=" + std::to_string(lLots);
    s += std::string("\t确认=") + (bNoConfirm ? "无需确认" : "需确认");
    return s;
}

std::string TRADER_LOG_ROW::Field(const std::string& sName) const
{
    for (const auto& field : fields) {
        // The first field of that name wins; a later duplicate is not seen.
        if (field.first == sName)
            return field.second;
    }
    return {};
}

int64_t TRADER_LOG_ROW::AnsweredOrder() const
{
    const std::string s = Field("委托");
    // Up to 18 digits always fit in int64_t, so stoll cannot overflow; a sign, a space or a
    // missing field gives -1.
    if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoll(s);
}

std::vector<TRADER_LOG_ROW> ParseTraderLog(const std::string& sText, int64_t iBase)
{
    std::vector<TRADER_LOG_ROW> rows;
    size_t at = 0;
    while (at < sText.size()) {
        size_t end = sText.find('\n', at);
        if (end == std::string::npos)
            end = sText.size();
        std::string sLine = sText.substr(at, end - at);
        // The position is taken before anything is stripped, and blank lines still count: "A\n\nB"
        // with iBase 100 gives rows at 100 and 103.
        const int64_t iOffset = iBase + int64_t(at);
        at = end + 1;
        if (!sLine.empty() && sLine.back() == '\r')
            sLine.pop_back();
        if (sLine.empty())
            continue;
        TRADER_LOG_ROW row;
        row.iOffset = iOffset;
        size_t from = 0;
        bool bFirst = true;
        // With <= an empty part after a last tab is still visited; from then passes the size and
        // ends the loop.
        while (from <= sLine.size()) {
            size_t tab = sLine.find('\t', from);
            if (tab == std::string::npos)
                tab = sLine.size();
            const std::string sPart = sLine.substr(from, tab - from);
            from = tab + 1;
            if (bFirst) {
                row.sTime = sPart;
                bFirst = false;
                continue;
            }
            // Split at the first '=', so a value may contain more of them; a part without one is
            // dropped.
            const size_t eq = sPart.find('=');
            if (eq != std::string::npos)
                row.fields.emplace_back(sPart.substr(0, eq), sPart.substr(eq + 1));
        }
        rows.push_back(row);
    }
    return rows;
}

bool ReadTraderLog(const std::string& sFolder, std::vector<TRADER_LOG_ROW>* pRows, size_t nMaxBytes)
{
    pRows->clear();
    std::ifstream in(LogPath(sFolder), std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff iSize = in.tellg();
    if (iSize < 0)
        return false;
    const size_t nSize = size_t(iSize);
    // From the byte before the last nMaxBytes: the line it ends, or the rest of which the
    // part begins with, is left out.
    const size_t nFrom = nSize > nMaxBytes ? nSize - nMaxBytes - 1 : 0;
    std::string sText(nSize - nFrom, '\0');
    in.seekg(std::streamoff(nFrom));
    if (!in.read(sText.data(), std::streamsize(sText.size())))
        return false;
    size_t nSkipped = 0;
    if (nFrom > 0) {
        // With 100 bytes and a limit of 10, reading starts at byte 89. If that byte is a newline,
        // only it is skipped and the line at 90 is kept whole; otherwise everything up to the next
        // newline goes.
        const size_t nl = sText.find('\n');
        nSkipped = nl == std::string::npos ? sText.size() : nl + 1;
        sText.erase(0, nSkipped);
    }
    *pRows = ParseTraderLog(sText, int64_t(nFrom + nSkipped));
    return true;
}

std::string MarketTimeNow(const std::vector<TRADER_LOG_ROW>& rows)
{
    // Rows are oldest first, so the search runs backwards. An order stamped 10:00:05 while the
    // computer showed 10:00:00 makes a computer time of 10:30:00 into 10:30:05.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        int64_t iMarket = 0, iComputer = 0;
        if (TimeSeconds(it->sTime, &iMarket) && TimeSeconds(it->Field("本机时间"), &iComputer))
            return SecondsTime(ComputerSeconds() + iMarket - iComputer);
    }
    return ComputerTime();
}
