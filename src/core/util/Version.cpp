/*
 * Supplies the program's display name as a constant string.
 */
#include "core/util/Version.h"

const char* AppDisplayName()
{
    return "Kestrivon";
}
