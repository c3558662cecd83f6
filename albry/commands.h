// The commands of the command bar, one module each.
#pragma once
#include <cstdint>
#include <string>

void ShowCommand();   // show.cpp
void HelpCommand();   // help.cpp
void ListRecords();   // list.cpp
void SetFormStyle();  // form_style.cpp
void AddRecord();     // add.cpp
void AddCommand();
void EditRecord(int32_t n);  // edit.cpp
void EditCommand();
extern uint8_t DeleteConfirmPick;  // delete.cpp
void DeleteRecord(int32_t n);
void DeleteCommand();
void PackCollection();        // pack.cpp
extern uint8_t ContinuePick;  // find.cpp
extern uint8_t SearchAgainPick;
void FindRecords();
void SetPrintStyle();  // print.cpp
void PrintList();
// Why Print last found the printer off line where the system can tell (a printer file that
// cannot be opened), "" otherwise; told on standard error when albry ends.
extern std::string PrinterOffLineReason;
void StartSorter();  // sort.cpp
