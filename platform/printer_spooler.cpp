// The spooler channel through libcups: the default destination is looked up afresh for
// each status query and each job, so a queue added or changed during the run is seen.
#include "platform/printer_spooler.h"

#include <cstdlib>
#include <cstring>

#ifdef ALBRY_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace {

constexpr uint8_t ReadyStatus = 0x90;    // not busy, selected
constexpr uint8_t BusyStatus = 0x10;     // selected, busy
constexpr uint8_t OffLineStatus = 0x00;  // not selected

#ifdef ALBRY_HAVE_CUPS
// The job being written: its destination and number (0: none).
std::string JobDestination;
int JobId = 0;

// The default destination's name and printer-state, false when there is none.
bool DefaultDestination(std::string& name, std::string& state)
{
    cups_dest_t* dests = nullptr;
    int count = cupsGetDests(&dests);
    cups_dest_t* dest = cupsGetDest(nullptr, nullptr, count, dests);
    bool found = dest != nullptr && dest->name != nullptr;
    if (found) {
        name = dest->name;
        const char* value = cupsGetOption("printer-state", dest->num_options, dest->options);
        state = value ? value : "";
    }
    cupsFreeDests(count, dests);
    return found;
}

void CancelJob()
{
    if (JobId != 0)
        cupsCancelJob2(CUPS_HTTP_DEFAULT, JobDestination.c_str(), JobId, 0);
    JobId = 0;
}
#endif

}  // namespace

uint8_t SpoolerStatusFor(const char* printerState)
{
    if (!printerState)
        return OffLineStatus;
    if (std::strcmp(printerState, "3") == 0)
        return ReadyStatus;
    if (std::strcmp(printerState, "4") == 0)
        return BusyStatus;
    return OffLineStatus;
}

#ifdef ALBRY_HAVE_CUPS

bool SpoolerAvailable()
{
    std::string name, state;
    return DefaultDestination(name, state);
}

uint8_t SpoolerStatusByte()
{
    std::string name, state;
    if (!DefaultDestination(name, state))
        return OffLineStatus;
    return SpoolerStatusFor(state.c_str());
}

bool SpoolerBeginJob()
{
    CancelJob();
    std::string state;
    if (!DefaultDestination(JobDestination, state))
        return false;
    JobId = cupsCreateJob(CUPS_HTTP_DEFAULT, JobDestination.c_str(), "Albry Music List", 0, nullptr);
    if (JobId == 0)
        return false;
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, JobDestination.c_str(), JobId, "Albry Music List",
                          CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
        CancelJob();
        return false;
    }
    return true;
}

bool SpoolerWrite(const std::string& bytes)
{
    if (JobId == 0)
        return false;
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
        // The document request is broken off; the job is not left waiting for more.
        cupsFinishDocument(CUPS_HTTP_DEFAULT, JobDestination.c_str());
        CancelJob();
        return false;
    }
    return true;
}

bool SpoolerEndJob()
{
    if (JobId == 0)
        return false;
    bool done = cupsFinishDocument(CUPS_HTTP_DEFAULT, JobDestination.c_str()) == IPP_STATUS_OK;
    if (!done)
        CancelJob();
    JobId = 0;
    return done;
}

#else

bool SpoolerAvailable() { return false; }
uint8_t SpoolerStatusByte() { return OffLineStatus; }
bool SpoolerBeginJob() { return false; }
bool SpoolerWrite(const std::string&) { return false; }
bool SpoolerEndJob() { return false; }

#endif
