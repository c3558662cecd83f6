// Text helpers on counted strings of capacity 255 (held in std::string, bytes of code page 437).
#pragma once
#include <cstdint>
#include <string>

std::string FitLeft(const std::string& text, uint8_t width, char fill);
std::string FitCenter(const std::string& text, uint8_t width, char fill);
std::string FitRight(const std::string& text, uint8_t width, char fill);
std::string UpperText(const std::string& text);
uint8_t WordStart(uint8_t n, const std::string& text);
uint8_t CountWords(const std::string& text);
std::string CopyWords(uint8_t first, uint8_t count, const std::string& text);
std::string NumText(int32_t n);
