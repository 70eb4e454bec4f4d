/*
 * Supplies the program's display name as a string literal with static lifetime.
 */
#include "core/Version.h"

const char* AppDisplayName()
{
    return "Kestrivon";
}
