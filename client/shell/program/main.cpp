// telvaro: the terminal.
#include "client/boards/Report.h"
#include "client/charts/FormulaDialogs.h"
#include "client/shell/WinMain.h"

int main(int argc, char** argv)
{
    RegisterBoardsViews();
    RegisterFormulaDialogs();
    return TelvaroMain(argc, argv);
}
