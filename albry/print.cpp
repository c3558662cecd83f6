// The Print command: the list of every record, in file order, on LPT1.
#include "albry/commands.h"
#include "albry/main_screen.h"
#include "collection/collection.h"
#include "platform/presenter.h"
#include "platform/printer.h"
#include "toolkit/checks.h"
#include "toolkit/choice_bar.h"
#include "toolkit/colours.h"
#include "toolkit/fields.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen_areas.h"
#include "toolkit/text.h"
#include "toolkit/video.h"
#include <string>

// Asks whether to print, then sends a heading, one line per record and a closing rule to the
// printer while the screen names the record in hand. PrintList puts the questions; a printer that
// is not ready brings a message and a second question, and Yes to either leads to PrintTheList.
// There one flag carries the result of the writes, so the first failure stops the output but the
// pass and the job are still closed. PrinterOffLineReason outlives the command: RunAlbry reports
// it on standard error once the terminal is restored.
std::string PrinterOffLineReason;

namespace {

const std::string Rule(76, '-');

// States outside 1 to 4 give an empty text, which PrintList takes as nothing to paint; its second
// question follows all the same.
std::string NotReadyText(uint8_t state)
{
    const std::string start = "Your printer is not ready to print, ";
    switch (state) {
    case 1:
        return start + "it's \"OUT OF PAPER\"";
    case 2:
        return start + "it's \"OFFLINE\"";
    case 3:
        return start + "it's \"BUSY\", try later.";
    case 4:
        return start + "please check it out";
    default:
        return "";
    }
}

// Fields are not padded to columns: number 12, artist A and title B give " 12 A   B".
std::string RecordLine(const DiscRecord& record)
{
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on " " + std::string.
    return std::string(" ")
        .append(NumText(record.RecNo))
        .append(" ")
        .append(TextOf(record.Artist))
        .append("   ")
        .append(TextOf(record.Title));
}

// A printer that cannot be written ends the printing; the program goes on.
void ReportPrinterFailure()
{
    ClearCommandArea(Yellow);
    PaintText(4, 22, LightRed, Black, "The printer cannot be written, printing stopped.  Press any key.");
    NextKey();
    ClearCommandArea(Yellow);
}

bool WriteHeading()
{
    // The && chain stops at the first line that fails, so nothing more of the heading is sent.
    return PrinterWriteLine("                    Albry Music List") && PrinterWriteLine("") && PrinterWriteLine(Rule) &&
           PrinterWriteLine("Rec #     Artist       Title") && PrinterWriteLine(Rule);
}

void PrintTheList()
{
    ClearCommandArea(Yellow);
    PaintText(4, 22, Yellow, Black, "Printing music list.................");
    PresentIfDue();
    // A job that did not begin returns here, before the pass is opened and without PrinterEndJob.
    if (!PrinterBeginJob()) {
        ReportPrinterFailure();
        return;
    }
    bool written = WriteHeading();
    if (written) {
        OpenPass();
        // Testing written first ends the loop after a failed line without reading another record.
        while (written && !PassAtEnd()) {
            PassRead();
            ClearCommandArea(Yellow);
            PaintText(4, 21, Cyan, Black, "Printing : ");
            PaintText(15, 21, LightCyan, Black, TextOf(CurrentRecord.Title));
            PaintText(4, 22, Cyan, Black, "      by : ");
            PaintText(15, 22, LightCyan, Black, TextOf(CurrentRecord.Artist));
            PresentIfDue();
            written = PrinterWriteLine(RecordLine(CurrentRecord));
        }
        ClosePass();
    }
    written = written && PrinterWriteLine(Rule);
    // PrinterEndJob must stay on the left of &&: on the right it would be skipped after a failed
    // write, leaving the job open.
    written = PrinterEndJob() && written;
    if (!written) {
        ReportPrinterFailure();
        return;
    }
    ClearCommandArea(Yellow);
    PaintText(4, 22, LightCyan, Black, "Printing completed.");
    PauseOrKey(2000);
}

}  // namespace

void SetPrintStyle()
{
    // InputStyle is shared by the input fields, so PrintList sets it afresh before each of its
    // questions.
    InputStyle.BlankChar = '.';
    InputStyle.EscapeEnds = false;
    InputStyle.InsertMode = true;
    InputStyle.CursorAtStart = true;
    InputStyle.AllowEmpty = false;
    InputStyle.FieldFg = Blue;
    InputStyle.FieldBg = Cyan;
    InputStyle.PickFg = Yellow;
    InputStyle.PickBg = Black;
    InputStyle.ChoiceFg = White;
    InputStyle.ChoiceBg = Black;
    InputStyle.PromptFg = LightCyan;
    InputStyle.PromptBg = Black;
}

void PrintList()
{
    ClearCommandArea();
    SetPrintStyle();
    // 1 is Yes, the first choice, and is preset; any other value after the question counts as No.
    uint8_t printPick = 1;
    AskChoice(4, 21, "Print the list? ", "Yes No", printPick);
    CursorOff();
    // Comes before the answer is tested, so the printer is reset even when the answer is No.
    PrinterReset();
    if (printPick != 1) {
        ClearCommandArea(Yellow);
        return;
    }
    if (PrinterReady()) {
        PrintTheList();
        return;
    }
    BlankArea(4, 21, 77, 21, Yellow, Black);
    uint8_t state = PrinterState();
    std::string message = NotReadyText(state);
    if (state == 2) PrinterOffLineReason = PrinterOpenProblem();
    if (!message.empty()) PaintText(4, 21, LightRed, Black, message);
    SetPrintStyle();
    BlankArea(3, 22, 77, 22, LightCyan, Black);
    uint8_t tryPick = 1;
    AskChoice(4, 22, "Try to print it anyway? ", "Yes No", tryPick);
    CursorOff();
    if (tryPick == 1) {
        PrintTheList();
        return;
    }
    ClearCommandArea(Yellow);
    PaintText(4, 22, LightCyan, Black, "Your music list will not be printed.");
    PauseOrKey(2000);
}
