// Pieces shared by the add and edit forms: hints, the media-type legend and the fields.
#pragma once
#include <cstdint>

void ShowArtistHints();
void ShowTitleHint();
// The two notes hints (the add form's or the edit form's) and "Notes" on row 14.
void ShowNotesHints(bool addForm);
void ShowTypeLegend();
// Each field: asks for it at its place on the card, stores it in CurrentRecord and
// shows it as the card does.
void AskArtistField();
void AskTitleField();
void AskNoteField(int line);  // line 1..4
// The type bar; prompt "Type : " (add form) or "Type  : " (edit form). pick is in/out.
void AskTypeField(bool addForm, uint8_t& pick);
