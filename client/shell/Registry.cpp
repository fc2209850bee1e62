#include "client/shell/Registry.h"

PartRegistry& Parts()
{
    static PartRegistry s_Parts;
    return s_Parts;
}
