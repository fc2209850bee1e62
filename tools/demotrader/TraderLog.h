// The demo trading program's log, "demotrader.log" in its folder: one line of UTF-8 text per
// order it was handed, by its command line or through its library, written whole at the end.
// A line is the local time and then tab-separated "name=value" fields.
#pragma once

#include <string>

inline constexpr const char* TRADER_LOG_NAME = "demotrader.log";

// Appends "<time>\t<fields>\n" to the log in sFolder (a POSIX folder); false when it cannot
// be written.
bool AppendTraderLog(const std::string& sFolder, const std::string& sFields);

// An order's fields for the log: "代码=...\t买卖=...\t开平=...\t价格=...\t手数=...\t确认=...";
// direction 0 buy, 1 sell; offset 0 open, 1 close, 2 close today.
std::string OrderFields(const std::string& sCode, int iDirection, int iOffset, const std::string& sPrice, long lLots,
                        bool bNoConfirm);
