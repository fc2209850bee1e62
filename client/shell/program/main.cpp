// telvaro: the terminal.
#include "client/shell/WinMain.h"
#include "client/shell/program/Registration.h"

// Registration comes first because TelvaroMain returns only at the program's end.
int main(int argc, char** argv)
{
    RegisterParts();
    return TelvaroMain(argc, argv);
}
