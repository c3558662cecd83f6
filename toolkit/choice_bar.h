// The bar of word choices.
#pragma once
#include <cstdint>
#include <string>

void AskChoice(uint8_t col, uint8_t row, const std::string& prompt, const std::string& choices, uint8_t& pick);
