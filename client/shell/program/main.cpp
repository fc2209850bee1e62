// telvaro: the terminal.
#include "client/shell/WinMain.h"

int main(int argc, char** argv)
{
    return TelvaroMain(argc, argv);
}
