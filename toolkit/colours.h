// The sixteen text colours by name, for the screens: the platform's VGA colours, which
// ColorByte puts into an attribute byte.
#pragma once
#include "platform/vga_colours.h"
