// Free memory as the system reports it, for a program that budgets its memory.
#pragma once
#include <cstdint>

// The smallest of what the system reports available and the room left under the data and
// address-space limits, clipped to 32 bits. The largest free block is the same figure.
int32_t FreeMemory();
