#include "displayscaling.h"

bool DisplayScaling::desktopSetsScale()
{
    return true;
}
