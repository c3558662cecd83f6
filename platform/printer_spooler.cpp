// The spooler channel through libcups: the default destination is looked up afresh for
// each status query and each job, so a queue added or changed during the run is seen.
// The spooler channel through libcups, loaded with dlopen when the spooler is first asked, so
// that a start without printing neither loads the library nor contacts a scheduler. Without
// the library the spooler is off line, which the Print command reports as "not ready". The
// default destination is looked up afresh for each status query and each job, so a queue
// added or changed during the run is seen.
#include "platform/printer_spooler.h"

#include <cstring>
#include <type_traits>

#ifdef ALBRY_HAVE_CUPS
#include <cups/cups.h>
#include <dlfcn.h>
#endif

namespace {

constexpr uint8_t ReadyStatus = 0x90;    // not busy, selected
constexpr uint8_t BusyStatus = 0x10;     // selected, busy
constexpr uint8_t OffLineStatus = 0x00;  // not selected

#ifdef ALBRY_HAVE_CUPS
// The library's functions that the channel uses, typed from its own header.
struct CupsCalls {
    decltype(&cupsGetDests) GetDests;
    decltype(&cupsGetDest) GetDest;
    decltype(&cupsGetOption) GetOption;
    decltype(&cupsFreeDests) FreeDests;
    decltype(&cupsCreateJob) CreateJob;
    decltype(&cupsStartDocument) StartDocument;
    decltype(&cupsWriteRequestData) WriteRequestData;
    decltype(&cupsFinishDocument) FinishDocument;
    decltype(&cupsCancelJob2) CancelJob2;
};
CupsCalls Cups;

// Loads libcups once; false when it or one of its functions is missing.
bool CupsLoaded()
{
    static bool tried = false;
    static bool loaded = false;
    if (tried) return loaded;
    tried = true;
    void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    auto find = [library](auto& call, const char* name) {
        call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(library, name));
        return call != nullptr;
    };
    loaded = find(Cups.GetDests, "cupsGetDests") && find(Cups.GetDest, "cupsGetDest") &&
             find(Cups.GetOption, "cupsGetOption") && find(Cups.FreeDests, "cupsFreeDests") &&
             find(Cups.CreateJob, "cupsCreateJob") && find(Cups.StartDocument, "cupsStartDocument") &&
             find(Cups.WriteRequestData, "cupsWriteRequestData") && find(Cups.FinishDocument, "cupsFinishDocument") &&
             find(Cups.CancelJob2, "cupsCancelJob2");
    if (!loaded) dlclose(library);
    return loaded;
}

// The job being written: its destination and number (0: none).
std::string JobDestination;
int JobId = 0;

// The default destination's name and printer-state, false when there is none.
bool DefaultDestination(std::string& name, std::string& state)
{
    if (!CupsLoaded()) return false;
    cups_dest_t* dests = nullptr;
    int count = Cups.GetDests(&dests);
    cups_dest_t* dest = Cups.GetDest(nullptr, nullptr, count, dests);
    bool found = dest != nullptr && dest->name != nullptr;
    if (found) {
        name = dest->name;
        const char* value = Cups.GetOption("printer-state", dest->num_options, dest->options);
        state = value ? value : "";
    }
    Cups.FreeDests(count, dests);
    return found;
}

void CancelJob()
{
    if (JobId != 0) Cups.CancelJob2(CUPS_HTTP_DEFAULT, JobDestination.c_str(), JobId, 0);
    JobId = 0;
}
#endif

}  // namespace

uint8_t SpoolerStatusFor(const char* printerState)
{
    if (!printerState) return OffLineStatus;
    if (std::strcmp(printerState, "3") == 0) return ReadyStatus;
    if (std::strcmp(printerState, "4") == 0) return BusyStatus;
    return OffLineStatus;
}

#ifdef ALBRY_HAVE_CUPS

uint8_t SpoolerStatusByte()
{
    std::string name, state;
    if (!DefaultDestination(name, state)) return OffLineStatus;
    return SpoolerStatusFor(state.c_str());
}

bool SpoolerBeginJob()
{
    CancelJob();
    std::string state;
    if (!DefaultDestination(JobDestination, state)) return false;
    JobId = Cups.CreateJob(CUPS_HTTP_DEFAULT, JobDestination.c_str(), "Albry Music List", 0, nullptr);
    if (JobId == 0) return false;
    if (Cups.StartDocument(CUPS_HTTP_DEFAULT, JobDestination.c_str(), JobId, "Albry Music List", CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
        CancelJob();
        return false;
    }
    return true;
}

bool SpoolerWrite(const std::string& bytes)
{
    if (JobId == 0) return false;
    if (Cups.WriteRequestData(CUPS_HTTP_DEFAULT, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
        // The document request is broken off; the job is not left waiting for more.
        Cups.FinishDocument(CUPS_HTTP_DEFAULT, JobDestination.c_str());
        CancelJob();
        return false;
    }
    return true;
}

bool SpoolerEndJob()
{
    if (JobId == 0) return false;
    bool done = Cups.FinishDocument(CUPS_HTTP_DEFAULT, JobDestination.c_str()) == IPP_STATUS_OK;
    if (!done) CancelJob();
    JobId = 0;
    return done;
}

#else

uint8_t SpoolerStatusByte() { return OffLineStatus; }
bool SpoolerBeginJob() { return false; }
bool SpoolerWrite(const std::string&) { return false; }
bool SpoolerEndJob() { return false; }

#endif
