// telvaro: the terminal.
#include "client/shell/WinMain.h"
#include "client/trading/TradingViews.h"

int main(int argc, char** argv)
{
    RegisterTradingViews();
    return TelvaroMain(argc, argv);
}
