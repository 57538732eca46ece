// dos_host_operations PASSES FILE: run the demo on the emulated adapter with
// a key at the end of pass PASSES and write what it did to the adapter to
// FILE, in the records that scripts/dos_harness.py makes of DODECA.COM's
// run: 5 bytes each, little-endian, kind (u8), address (u16), value (u16).
// The key tests, mode sets, port writes and video stores are kept in order;
// port reads and loads are left out, since how many reads a retrace wait
// takes depends on the adapter's timing, not on the program. A run of equal
// words is written as the word stores of the rep stosw that makes it on
// DOS. The banner goes to standard output and the exit status is the
// program's.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/run_demo.h"
#include "host/console.h"
#include "host/emulated_vga.h"

namespace {

// The kinds of record, as scripts/dos_harness.py numbers them.
enum RecordKind : uint8_t {
    keyTest = 1,
    setMode = 2,
    writePort = 3,
    writePortWord = 4,
    storeByte = 5,
    storeWord = 6,
};

// One pass's operations fit many times over; a longer one is an error, not
// a silent cut.
constexpr uint32_t logCapacity = 1u << 20;

struct Recording {
    std::FILE* file = nullptr;
    uint32_t passes = 0;
    uint32_t keyTests = 0;
    std::vector<VgaOperation> log = std::vector<VgaOperation>(logCapacity);
    bool failed = false;
};

void writeRecord(Recording& r, uint8_t kind, uint16_t address, uint16_t value)
{
    const uint8_t bytes[5] = {kind, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                              static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    if (std::fwrite(bytes, sizeof bytes, 1, r.file) != 1) {
        r.failed = true;
    }
}

void writeOperation(Recording& r, const VgaOperation& op)
{
    switch (op.kind) {
    case VgaOperationKind::setMode: writeRecord(r, setMode, 0, op.value); break;
    case VgaOperationKind::writePort: writeRecord(r, writePort, op.address, op.value); break;
    case VgaOperationKind::writePortWord: writeRecord(r, writePortWord, op.address, op.value); break;
    case VgaOperationKind::storeByte: writeRecord(r, storeByte, op.address, op.value); break;
    case VgaOperationKind::storeWord: writeRecord(r, storeWord, op.address, op.value); break;
    case VgaOperationKind::fillWords:
        // DI wraps at 64 KiB on DOS, and so does the offset here.
        for (uint32_t n = 0; n < op.count; ++n) {
            writeRecord(r, storeWord, static_cast<uint16_t>(op.address + 2 * n), op.value);
        }
        break;
    case VgaOperationKind::readPort:
    case VgaOperationKind::loadByte: break;
    }
}

// The log is emptied into the file at every key test, so that it never
// needs to hold more than one pass.
void flushLog(Recording& r)
{
    if (operationLogOverflowed()) {
        std::fprintf(stderr, "dos_host_operations: more than %u operations in pass %u\n", logCapacity,
                     r.keyTests + 1);
        r.failed = true;
    }
    const uint32_t length = stopOperationLog();
    for (uint32_t i = 0; i < length; ++i) {
        writeOperation(r, r.log[i]);
    }
    startOperationLog(r.log.data(), logCapacity);
}

bool keyAtEndOfLastPass(void* context)
{
    Recording& r = *static_cast<Recording*>(context);
    flushLog(r);
    ++r.keyTests;
    const bool key = r.keyTests >= r.passes;
    writeRecord(r, keyTest, 0, key ? 1 : 0);
    return key;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::atol(argv[1]) < 1) {
        std::fprintf(stderr, "usage: dos_host_operations PASSES FILE\n");
        return 2;
    }
    static Recording recording;
    Recording& r = recording;
    r.passes = static_cast<uint32_t>(std::atol(argv[1]));
    r.file = std::fopen(argv[2], "wb");
    if (r.file == nullptr) {
        std::perror(argv[2]);
        return 2;
    }

    resetEmulatedVga();
    setKeyWaitingHook(keyAtEndOfLastPass, &r);
    startOperationLog(r.log.data(), logCapacity);
    const int16_t result = runDemo();
    flushLog(r);
    stopOperationLog();
    setKeyWaitingHook(nullptr, nullptr);

    if (std::fclose(r.file) != 0 || r.failed) {
        std::fprintf(stderr, "dos_host_operations: could not write %s in full\n", argv[2]);
        return 2;
    }
    return static_cast<uint8_t>(result);
}
