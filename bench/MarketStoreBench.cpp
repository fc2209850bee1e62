// The market store against the plain work beneath it: reading the bars of every period
// against a plain read of the same bytes of the base file (the 1-minute bars also with their
// folder, which holds a file for each instrument, changed just before), bars of 1-minute
// cycles over a year of 1-minute bars (the 1-minute file read and combined, as a chart asks
// for the whole year) against a plain read of that file, that read followed by one load from
// each cache line of its bars (the least any combining after one read adds), and finding a
// code among 5000 instruments against the same scan with the C library's comparison.
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/PeriodBars.h"
#include "dio/UtilData.h"
#include "include/EMEMOP.h"
#include "platform/core/PlatFile.h"
#include "tools/demogen/DemoFiles.h"

#include <benchmark/benchmark.h>

#include "BenchRun.h"
#include "BenchSupport.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const int s_nDays = 250;
const int s_nMinutesPerDay = 240;
const char* const s_szCode = "600000";

// Bars of a random walk: iPerDay bars a day over the trading sessions of the stock market.
std::vector<BarRecord> WalkBars(int iBars, int iPerDay, uint32_t uSeed)
{
    std::vector<BarRecord> bars(static_cast<size_t>(iBars));
    PackedDateTime tDay = PackDateTime(2020, 1, 2);
    DWORD uPrice = 10000;
    for (int i = 0; i < iBars; i++) {
        if (i > 0 && i % iPerDay == 0) {
            do
                tDay = NextDay(tDay);
            while (GetWeekDay(tDay) == 0 || GetWeekDay(tDay) == 6);
        }
        uSeed = uSeed * 1103515245u + 12345u;
        uPrice = uPrice + (uSeed >> 16) % 21 - 10;
        int iSlot = i % iPerDay;
        int iMinute = iPerDay == 1 ? 0 : (iSlot * 240 / iPerDay < 120 ? 570 : 660) + (iSlot + 1) * 240 / iPerDay;
        BarRecord& bar = bars[static_cast<size_t>(i)];
        bar.m_tTime = tDay | PackDateTime(0, 0, 0, static_cast<unsigned>(iMinute / 60), static_cast<unsigned>(iMinute % 60));
        bar.m_uOpen = uPrice;
        bar.m_uHigh = uPrice + 7;
        bar.m_uLow = uPrice - 7;
        bar.m_uClose = uPrice + 2;
        bar.m_fVolume = static_cast<float>(100 + i % 50);
        bar.m_fAmount = bar.m_fVolume * static_cast<float>(uPrice);
        bar.m_uSettle = 0;
    }
    return bars;
}

// A tree in a temporary folder with one stock market of 5000 instruments; the first has
// 15000 bars in each base file and a year of 1-minute bars apart.
class CBenchTree {
public:
    CBenchTree()
    {
        m_folder.EnterBin();

        m_info = MakeMarketInfo(1, "上海", "SH", "SH", 8, 5000,
                                { MakeClassInfo("指数", { { 570, 690 }, { 780, 900 } }, 540, true),
                                  MakeClassInfo("A股", { { 570, 690 }, { 780, 900 } }, 540) });
        std::vector<NameTableRow> rows;
        for (int i = 0; i < 5000; i++) {
            char szCode[16];
            std::snprintf(szCode, sizeof(szCode), "%06d", 600000 + i);
            rows.push_back(MakeNameRow(0, 1, szCode, "股票", 100, 2, 100));
        }
        WriteNameTable(m_info, rows);
        WriteBarFile(m_info, s_szCode, BAR_FILE_1MIN, WalkBars(15000, 240, 1));
        WriteBarFile(m_info, s_szCode, BAR_FILE_5MIN, WalkBars(15000, 48, 2));
        WriteBarFile(m_info, s_szCode, BAR_FILE_60MIN, WalkBars(15000, 4, 3));
        WriteBarFile(m_info, s_szCode, BAR_FILE_DAY, WalkBars(15000, 1, 4));
        WriteBarFile(m_info, "600001", BAR_FILE_1MIN, WalkBars(s_nDays * s_nMinutesPerDay, 240, 5));
        // The other instruments' 1-minute files, empty: a folder as large as a market's.
        for (int i = 2; i < 5000; i++)
            close(open(BarPath("min1", std::to_string(600000 + i).c_str(), ".m1").c_str(), O_WRONLY | O_CREAT, 0644));

        g_apMarkets[0] = new TMarketData(0, m_info);
        g_apMarkets[0]->LoadNameTable();
        g_nMarketCount = 1;
    }

    ~CBenchTree()
    {
        delete g_apMarkets[0];
        g_apMarkets[0] = nullptr;
        g_nMarketCount = 0;
    }

    TMarketData* Market() const { return g_apMarkets[0]; }

    // POSIX path of an instrument's base file.
    std::string BarPath(const char* szFolder, const char* szCode, const char* szSuffix) const
    {
        return m_folder.Path() + "/data/SH/" + szFolder + "/" + szCode + szSuffix;
    }

private:
    CBenchFolder m_folder {"telvaro-bench"};
    MarketInfo m_info;
};

CBenchTree& Tree()
{
    static CBenchTree s_tree;
    return s_tree;
}

// Reads the last nBytes of a file with plain POSIX calls.
void PlainRead(const std::string& path, size_t nBytes, std::vector<char>* pBuffer)
{
    int fd = open(path.c_str(), O_RDONLY);
    off_t iSize = lseek(fd, 0, SEEK_END);
    pBuffer->resize(nBytes);
    ssize_t n = pread(fd, pBuffer->data(), nBytes, iSize - static_cast<off_t>(nBytes));
    close(fd);
    benchmark::DoNotOptimize(n);
}

struct CycleCase {
    const char* szName;
    int iCycle;
    int iN;
    int iFile; // the base file the store reads
    int iFileWanted; // the count ReadHistory asks of it for TechRecords bars (L = 240)
};

const CycleCase s_aCycles[] = {
    { "1min", CYC_1MIN, 0, BAR_FILE_1MIN, -240 },    { "3min", CYC_3MIN, 0, BAR_FILE_1MIN, -240 },
    { "7min", CYC_NMIN, 7, BAR_FILE_1MIN, -240 },    { "5min", CYC_5MIN, 0, BAR_FILE_5MIN, -49 },
    { "15min", CYC_15MIN, 0, BAR_FILE_5MIN, -49 },   { "30min", CYC_30MIN, 0, BAR_FILE_5MIN, -49 },
    { "10min", CYC_NMIN, 10, BAR_FILE_5MIN, -49 },   { "60min", CYC_60MIN, 0, BAR_FILE_60MIN, -5 },
    { "120min", CYC_120MIN, 0, BAR_FILE_60MIN, -5 }, { "240min", CYC_240MIN, 0, BAR_FILE_60MIN, -5 },
    { "day", CYC_DAY, 0, BAR_FILE_DAY, -1 },         { "week", CYC_WEEK, 0, BAR_FILE_DAY, -1 },
    { "month", CYC_MONTH, 0, BAR_FILE_DAY, -1 },     { "quarter", CYC_QUARTER, 0, BAR_FILE_DAY, -1 },
    { "5day", CYC_NDAY, 5, BAR_FILE_DAY, -1 },
};

std::string BaseFilePath(int iFile, const char* szCode)
{
    switch (iFile) {
    case BAR_FILE_1MIN:
        return Tree().BarPath("min1", szCode, ".m1");
    case BAR_FILE_5MIN:
        return Tree().BarPath("min", szCode, ".min");
    case BAR_FILE_60MIN:
        return Tree().BarPath("hour", szCode, ".hr");
    default:
        return Tree().BarPath("day", szCode, ".day");
    }
}

// Sets a folder's change stamp to now, as a file written into it a moment before would.
void TouchFolder(const std::string& path)
{
    struct timespec times[2] = { { 0, UTIME_OMIT }, { 0, UTIME_NOW } };
    utimensat(AT_FDCWD, path.substr(0, path.rfind('/')).c_str(), times, 0);
}

// bTouch: the base file's folder changes before each read, on both sides (a chart opened
// just after an answer was written).
void ReadHistoryOurs(BenchState& state, const CycleCase& c, bool bTouch)
{
    const std::string path = BaseFilePath(c.iFile, s_szCode);
    BarRecord* pOutput = nullptr;
    for (auto _ : state) {
        if (bTouch)
            TouchFolder(path);
        int iCount = 0;
        int iComplete = 0;
        ReadHistory(&pOutput, 0, s_szCode, &iCount, c.iCycle, c.iN, TUtilData::TechRecords, 0, 0, &iComplete);
        benchmark::DoNotOptimize(iCount);
    }
    if (pOutput)
        EMemFree(pOutput);
}

void ReadHistoryRef(BenchState& state, const CycleCase& c, bool bTouch)
{
    // The bytes the store reads: the newest bars that ReadHistory takes from the base file.
    BarRecord* pBars = nullptr;
    int iBars = 0;
    Tree().Market()->ReadBarFile(&pBars, s_szCode, &iBars, c.iFile, TUtilData::TechRecords + c.iFileWanted);
    if (pBars)
        EMemFree(pBars);
    std::string path = BaseFilePath(c.iFile, s_szCode);
    std::vector<char> buffer;
    for (auto _ : state) {
        if (bTouch)
            TouchFolder(path);
        PlainRead(path, sizeof(BarRecord) * static_cast<size_t>(iBars), &buffer);
    }
}

// The whole year: ReadHistory asks the 1-minute file for (wanted - L) bars and reads that
// less the room it keeps (L + 16), so this many wanted bars read every bar of the file.
int YearWanted()
{
    const int L = Tree().Market()->m_wLongestDay;
    return s_nDays * s_nMinutesPerDay + 2 * L + 16;
}

void YearOurs(BenchState& state, int iCycle, int iN)
{
    const int iWanted = YearWanted();
    const int iSaved = TUtilData::TechRecords;
    TUtilData::TechRecords = iWanted;
    BarRecord* pOutput = nullptr;
    int iCount = 0;
    int iComplete = 0;
    // The first read sizes the work buffer; the base bars must be the whole year.
    ReadHistory(&pOutput, 0, "600001", &iCount, CYC_1MIN, 0, iWanted, 0, 0, &iComplete);
    if (iCount != s_nDays * s_nMinutesPerDay)
        state.SkipWithError("the year was not read whole");
    for (auto _ : state) {
        ReadHistory(&pOutput, 0, "600001", &iCount, iCycle, iN, iWanted, 0, 0, &iComplete);
        benchmark::DoNotOptimize(iCount);
    }
    if (pOutput)
        EMemFree(pOutput);
    TUtilData::TechRecords = iSaved;
}

void YearRef(BenchState& state)
{
    std::string path = Tree().BarPath("min1", "600001", ".m1");
    std::vector<char> buffer;
    for (auto _ : state)
        PlainRead(path, sizeof(BarRecord) * s_nDays * s_nMinutesPerDay, &buffer);
}

// The least that combining the year after one read can add: the same plain read, then one
// load from every cache line of the bars it brought in.
void YearReadAndTouch(BenchState& state)
{
    std::string path = Tree().BarPath("min1", "600001", ".m1");
    std::vector<char> buffer;
    for (auto _ : state) {
        PlainRead(path, sizeof(BarRecord) * s_nDays * s_nMinutesPerDay, &buffer);
        unsigned char uFold = 0;
        for (size_t i = 0; i < buffer.size(); i += 64)
            uFold |= static_cast<unsigned char>(buffer[i]);
        benchmark::DoNotOptimize(uFold);
    }
}

// Codes spread over the table, every fifth one in lower case.
std::vector<std::string> LookupCodes()
{
    std::vector<std::string> codes;
    for (int i = 0; i < 64; i++)
        codes.push_back(std::to_string(600000 + (i * 2654435761u) % 5000));
    return codes;
}

void FindCodeOurs(BenchState& state)
{
    TMarketData* pMarket = Tree().Market();
    std::vector<std::string> codes = LookupCodes();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(pMarket->FindCode(codes[i++ % codes.size()].c_str()));
}

void FindCodeRef(BenchState& state)
{
    TMarketData* pMarket = Tree().Market();
    std::vector<std::string> codes = LookupCodes();
    size_t i = 0;
    for (auto _ : state) {
        const char* szCode = codes[i++ % codes.size()].c_str();
        int iFound = -1;
        for (DWORD r = 0; r < pMarket->m_uStockCount; r++) {
            if (strcasecmp(pMarket->m_pNameTable[r].m_szCode, szCode) == 0) {
                iFound = static_cast<int>(r);
                break;
            }
        }
        benchmark::DoNotOptimize(iFound);
    }
}

int RegisterAll()
{
    for (const CycleCase& c : s_aCycles)
        RegisterPair(std::string("ReadHistory/") + c.szName, [&c](BenchState& state) { ReadHistoryOurs(state, c, false); },
                     [&c](BenchState& state) { ReadHistoryRef(state, c, false); });
    const struct {
        const char* szName;
        int iCycle;
        int iN;
    } years[] = { { "1min", CYC_1MIN, 0 }, { "3min", CYC_3MIN, 0 }, { "7min", CYC_NMIN, 7 } };
    for (const auto& y : years) {
        int iCycle = y.iCycle, iN = y.iN;
        RegisterPair(std::string("ReadHistory/year of 1min/") + y.szName,
                     [iCycle, iN](BenchState& state) { YearOurs(state, iCycle, iN); }, YearRef);
    }
    RegisterPair("ReadHistory/year of 1min/read, one load a cache line", YearReadAndTouch, YearRef);
    // Last of the reads: the folder it changes is looked up afresh until its stamp settles.
    RegisterPair("ReadHistory/1min, its folder of 5000 files changed just now",
                 [](BenchState& state) { ReadHistoryOurs(state, s_aCycles[0], true); },
                 [](BenchState& state) { ReadHistoryRef(state, s_aCycles[0], true); });
    RegisterPair("FindCode/5000", FindCodeOurs, FindCodeRef);
    return 0;
}

const int s_iRegistered = RegisterAll();

} // namespace
