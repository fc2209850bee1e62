// telvaro: the terminal.
#include "client/boards/Report.h"
#include "client/charts/ChartsViews.h"
#include "client/charts/FormulaDialogs.h"
#include "client/charts/LineToolBox.h"
#include "client/shell/WinMain.h"
#include "client/trading/TradingViews.h"

int main(int argc, char** argv)
{
    RegisterBoardsViews();
    RegisterFormulaDialogs();
    RegisterChartsViews();
    RegisterLineTools();
    RegisterTradingViews();
    return TelvaroMain(argc, argv);
}
