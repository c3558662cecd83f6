// The key codes of NextKey by the names of their keys (Key::Enter, Key::LeftButton, ...).
#pragma once
#include "platform/key_codes.h"
