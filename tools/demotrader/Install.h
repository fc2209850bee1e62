// The demo trading program's installation into a terminal's tree, as a broker's installer
// does it: the program, its library TRADEIF.DLL and its settings file go into
// "<tree>/trader", and slot 0 of the tree's "cfg/TRADING.INI" [CONSIGN] names it: Exe0 its
// full path, Name0 "演示交易" when the slot has no name, Company the hand-off mode (the
// terminal never writes that key). A slot 0 that holds another program is left alone.
#pragma once

#include <string>

inline constexpr const char* TRADER_PROGRAM_NAME = "telvaro-demotrader";
inline constexpr int TRADER_DEFAULT_MODE = 3;

// sSource: the folder of the built program and library; sTree: the terminal's tree (POSIX
// paths). iMode 1 to 5 sets Company; 0 writes TRADER_DEFAULT_MODE only where Company is
// missing. False with the reason; otherwise *pReport says what was done.
bool InstallDemoTrader(const std::string& sSource, const std::string& sTree, int iMode, std::string* pReport);

// Whether the program's settings let it take orders from its command line: UseCmdLine of
// [Config] in "<program>.ini", or UseCommandLine of [System] in "res/<program>.ini", is 1.
bool CommandLineEnabled(const std::string& sFolder);
