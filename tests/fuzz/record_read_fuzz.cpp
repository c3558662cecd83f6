// Arbitrary bytes as the contents of ALBRY.DAT, read by albry's own code in this process:
// the record card of the first records (ShowRecord), the listing (ListRecords) and a search
// (FindRecords), driven by scripted keys. The sanitizers watch every read of a record.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "albry/commands.h"
#include "albry/main_screen.h"
#include "collection/collection.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/scripted_input.h"
#include "toolkit/checks.h"
#include "toolkit/fields.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen_areas.h"
#include "toolkit/video.h"

namespace {

constexpr size_t MostBytes = 48 * RecordSize;  // enough for several listing pages

// Runs a command on the keys until the script is used up.
template <class Command>
void RunOnScript(const std::string& keys, Command command)
{
    ResetScriptedInput();
    FeedInputBytes(keys);
    try {
        command();
    } catch (const ScriptedInputExhausted&) {}
    ClosePass();
}

void WriteDataFile(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.size() < RecordSize) bytes.resize(RecordSize, '\0');  // one record at least
    int fd = open(DataFileName, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char dir[] = "/tmp/albry-record-fuzz-XXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0) std::abort();
    ProgramName = "albry";
    ResetScriptedInput();
    DetectVideo();
    KeyboardSetup();
    ScreenSetup();
    ChecksSetup();
    SetInputDefaults();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > MostBytes) size = MostBytes;
    WriteDataFile(data, size);
    RecordCount = CountRecords();
    ResetScriptedInput();
    for (int32_t n = 1; n <= RecordCount && n <= 6; ++n)
        ShowRecord(n);
    RunOnScript(std::string(8, '\r'), ListRecords);
    // A search for up to three characters taken from the end of the input.
    std::string needle;
    for (size_t i = size; i > 0 && needle.size() < 3; --i)
        needle += static_cast<char>(32 + data[i - 1] % 95);
    RunOnScript(needle + "\r" + std::string(12, '\r'), FindRecords);
    return 0;
}
