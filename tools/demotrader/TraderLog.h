// The demo trading program's log, "demotrader.log" in its folder: one line of UTF-8 text per
// order it was handed, by its command line or through its library, and per answer the trader
// gave in its window to an order that asked for confirmation, written whole at the end.
// A line is its time and then tab-separated "name=value" fields. An order's time is the
// market clock the terminal gave with it (the computer's time then in 本机时间), or the
// computer's local time; an answer names its order by the order line's position in the log
// (委托) and says what the trader chose (结果 已确认 or 已取消).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline constexpr const char* TRADER_LOG_NAME = "demotrader.log";

// The variable of the program's environment in which the terminal gives the market clock of
// the order it starts the program with, "YYYY-MM-DD HH:MM:SS".
inline constexpr const char* TRADER_MARKET_TIME_VARIABLE = "TELVARO_MARKET_TIME";

inline constexpr const char* TRADER_CONFIRMED = "已确认";
inline constexpr const char* TRADER_CANCELLED = "已取消";
// An order's result when it was taken: as it came, or to wait for the trader's confirmation.
inline constexpr const char* TRADER_TAKEN = "已接受";
inline constexpr const char* TRADER_WAITING = "待确认";

// Whether the text is a time as the log writes it, "YYYY-MM-DD HH:MM:SS".
bool IsLogTime(const std::string& s);
// The computer's local time as the log writes it.
std::string ComputerTime();

// Appends "<sTime>\t<fields>\n" to the log in sFolder (a POSIX folder); false when it cannot
// be written.
[[nodiscard]] bool AppendTraderLog(const std::string& sFolder, const std::string& sTime, const std::string& sFields);
// Appends an order's line, stamped with szMarketTime when it is a time (null or anything else
// takes the computer's time).
[[nodiscard]] bool AppendOrderLog(const std::string& sFolder, const char* szMarketTime, const std::string& sFields);

// An order's result for the log: refused with the reason sWhy when there is one, else taken
// (as it came when bNoConfirm, else to wait for confirmation).
std::string OrderResult(const std::string& sWhy, bool bNoConfirm);

// An order's fields for the log: "代码=...\t买卖=...\t开平=...\t价格=...\t手数=...\t确认=...";
// direction 0 buy, 1 sell; offset 0 open, 1 close, 2 close today.
std::string OrderFields(const std::string& sCode, int iDirection, int iOffset, const std::string& sPrice, long lLots,
                        bool bNoConfirm);

// One line of the log: its time and its fields in the order written.
struct TRADER_LOG_ROW {
    std::string sTime;
    std::vector<std::pair<std::string, std::string>> fields;
    int64_t iOffset = 0; // where the line begins in the log

    // The value of a field; empty when the line has none of that name.
    std::string Field(const std::string& sName) const;
    // Whether the program took the order (logs of older programs say 已接受 also for an order
    // that waits).
    bool Accepted() const
    {
        const std::string s = Field("结果");
        return s == TRADER_TAKEN || s == TRADER_WAITING;
    }
    // Whether it took it to wait for the trader's confirmation.
    bool AsksConfirmation() const { return Accepted() && Field("确认") == "需确认"; }
    // The position of the order an answer is to; -1 for a line that is no answer.
    int64_t AnsweredOrder() const;
};

// The lines of a log's text, oldest first, at their positions from iBase; empty lines are
// left out, a line without a tab is a time alone.
std::vector<TRADER_LOG_ROW> ParseTraderLog(const std::string& sText, int64_t iBase = 0);

// The log in sFolder, at most its last nMaxBytes bytes (from the first whole line of them);
// false when there is no log to read.
bool ReadTraderLog(const std::string& sFolder, std::vector<TRADER_LOG_ROW>* pRows, size_t nMaxBytes = 1 << 20);

// The market clock now, as far as the log knows it: the computer's time moved by the
// difference between the clocks at the newest order stamped with both; the computer's time
// when there is none.
std::string MarketTimeNow(const std::vector<TRADER_LOG_ROW>& rows);
