// The added records in one anonymous mapping, in huge pages where the system gives them: a
// full list of 32767 records is then a handful of page faults instead of thousands.
#include "exchange/record_list.h"

#include <sys/mman.h>

#include <cerrno>
#include <string>

#include "platform/files.h"

namespace {

constexpr size_t HugePage = 2 << 20;

}  // namespace

void ReserveRecords(RecordList& list, size_t capacity)
{
    FreeRecords(list);
    if (capacity == 0) return;
    size_t bytes = (capacity * RecordSize + HugePage - 1) / HugePage * HugePage;
    void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
        int err = errno;
        RuntimeError(8, "memory", "cannot reserve room for " + std::to_string(capacity) + " records", err);
    }
    madvise(map, bytes, MADV_HUGEPAGE);  // a hint: without huge pages the list works as well
    list.Data = static_cast<DiscRecord*>(map);
    list.Capacity = capacity;
    list.Bytes = bytes;
}

void AddRecord(RecordList& list, const DiscRecord& record) { list.Data[list.Count++] = record; }

void FreeRecords(RecordList& list)
{
    if (list.Data != nullptr) munmap(list.Data, list.Bytes);
    list = RecordList();
}
