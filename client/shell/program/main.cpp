// telvaro: the terminal.
#include "client/boards/Report.h"
#include "client/shell/WinMain.h"

int main(int argc, char** argv)
{
    RegisterBoardsViews();
    return TelvaroMain(argc, argv);
}
