// The command loop and the state its commands share for the whole run.
#pragma once
#include <cstdint>

extern uint8_t CommandPick;
extern int32_t PickedRecord;
extern uint8_t AnotherPick;

void CommandLoop();
void SetCommandStyle();
