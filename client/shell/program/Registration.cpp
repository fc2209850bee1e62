/*
 * Hands the one registry from Parts() to the boards, charts and trading folders in turn.
 */
#include "client/shell/program/Registration.h"

#include "client/boards/Register.h"
#include "client/charts/Register.h"
#include "client/shell/Registry.h"
#include "client/trading/Register.h"

void RegisterParts()
{
    RegisterBoards(Parts());
    RegisterCharts(Parts());
    RegisterTrading(Parts());
}
