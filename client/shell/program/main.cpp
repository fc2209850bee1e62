// telvaro: the terminal.
#include "client/charts/FormulaDialogs.h"
#include "client/shell/WinMain.h"

int main(int argc, char** argv)
{
    RegisterFormulaDialogs();
    return TelvaroMain(argc, argv);
}
