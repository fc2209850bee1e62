// telvaro: the terminal.
#include "client/charts/FormulaDialogs.h"
#include "client/shell/WinMain.h"
#include "client/trading/TradingViews.h"

int main(int argc, char** argv)
{
    RegisterFormulaDialogs();
    RegisterTradingViews();
    return TelvaroMain(argc, argv);
}
