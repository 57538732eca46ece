/*
 * Loads a .COM image into a Unicorn engine and answers its interrupts, port accesses and video
 * stores from callbacks until it exits, fails or is stopped. loadDosProgram checks the settings,
 * builds the segment, adds the hooks and resets the adapter; runDosProgram then starts the CPU.
 * The callbacks get the DosMachine as their context, pass video work on to the emulated adapter
 * and leave results in machine.run. One that cannot answer calls failRun, after which isHalted
 * silences them, and runDosProgram judges how the run ended.
 */
#include "harness/dos_machine.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "host/emulated_vga.h"
#include "platform/adapter.h"
#include "platform/vga_registers.h"

namespace {

// Where the harness says DOS's own break handler is (int 21h function 35h):
// an address of DOS's that nothing here calls.
constexpr uint16_t dosBreakSegment = 0xF000;
constexpr uint16_t dosBreakOffset = 0x0023;

constexpr uint32_t memoryBytes = 0x100000;
constexpr uint64_t windowBase = 0xA0000;
constexpr uint64_t windowLast = 0xAFFFF;
// An address the program never executes: emulation ends at the exit call.
constexpr uint64_t neverReached = 0xFFFFF;

// The ports of the VGA's own block, which the emulated adapter decodes.
constexpr uint32_t firstVgaPort = 0x3C0;
constexpr uint32_t lastVgaPort = 0x3DF;

// The largest image that leaves a .COM its program segment prefix below and
// the zero word on the stack above.
constexpr size_t largestImage = 0x10000 - 0x100 - 2;
// The text starts at 0x81 of the prefix, so 126 characters end at 0xFE and the CR takes 0xFF, the
// prefix's last byte. One more would put the CR at 0x100, where the image is copied over it.
constexpr size_t longestCommandTail = 126;

// The demo's set-up makes about 34,000 operations and a pass about 13,000;
// a pass that makes more than this is reported, not cut silently.
constexpr uint32_t operationsPerPass = 1u << 18;

uint64_t readRegister(uc_engine* engine, int reg)
{
    // Unicorn reads and writes as many bytes as the register has, so one
    // zeroed 64-bit buffer serves every width.
    uint64_t value = 0;
    uc_reg_read(engine, reg, &value);
    return value;
}

void writeRegister(uc_engine* engine, int reg, uint64_t value)
{
    uc_reg_write(engine, reg, &value);
}

std::string formatHex(const char* pattern, uint64_t value, uint64_t second = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, static_cast<unsigned long long>(value),
                  static_cast<unsigned long long>(second));
    return text;
}

DosMachine& toMachine(void* context)
{
    return *static_cast<DosMachine*>(context);
}

// Once the run has failed or been stopped, what Unicorn still runs before it
// stops is neither answered nor recorded.
bool isHalted(const DosMachine& machine)
{
    return machine.stopped || machine.run.exited || !machine.run.failure.empty();
}

std::string describeOverflow(const TraceRecorder& recorder)
{
    return "more than " + std::to_string(operationsPerPass) + " operations in pass " +
           std::to_string(recorder.overflowedInPass);
}

// Keeps the first reason and asks Unicorn to stop. The request does not leave the calling
// callback, so callers that must do nothing more return by themselves.
void failRun(DosMachine& machine, const std::string& reason)
{
    if (machine.run.failure.empty()) {
        machine.run.failure = reason;
    }
    uc_emu_stop(machine.engine.get());
}

// Answers int 21h function 0Bh in AL, leaving AH as it was. With keyFromTest at 5, tests 1 to 4
// give 0x00 and later ones 0xFF; with 0 no test finds a key.
void answerKeyTest(DosMachine& machine, uint64_t ax)
{
    DosRun& run = machine.run;
    ++run.keyTests;
    const bool key = machine.settings.keyFromTest != 0 && run.keyTests >= machine.settings.keyFromTest;
    if (machine.settings.recordOperations) {
        recordKeyTest(machine.recorder, key);
        // An overflow stops the run only here, at a key test. One in a run that ends without
        // another test is found by runDosProgram afterwards.
        if (machine.recorder.overflowed) {
            failRun(machine, describeOverflow(machine.recorder));
        }
    }
    if (machine.settings.keyTestHook != nullptr) {
        machine.settings.keyTestHook(run.keyTests, machine.settings.keyTestContext);
    }
    writeRegister(machine.engine.get(), UC_X86_REG_AX, (ax & 0xFF00) | (key ? 0xFF : 0x00));
}

// Function 40h: CX bytes from DS:DX to handle BX. The address is DS * 16 + DX, so 0x1000:0x0200
// reads from 0x10200. Success is told as DOS tells it, with the count in AX and the carry flag,
// bit 0 of the flags, clear.
void writeStandardOutput(DosMachine& machine)
{
    uc_engine* engine = machine.engine.get();
    const uint64_t handle = readRegister(engine, UC_X86_REG_BX);
    const uint64_t count = readRegister(engine, UC_X86_REG_CX);
    if (handle != 1) {
        failRun(machine, "int 21h function 40h to handle " + std::to_string(handle) +
                             ": only standard output is answered");
        return;
    }
    const uint64_t data = (readRegister(engine, UC_X86_REG_DS) << 4) + readRegister(engine, UC_X86_REG_DX);
    std::string bytes(count, '\0');
    if (uc_mem_read(engine, data, bytes.data(), count) != UC_ERR_OK) {
        failRun(machine, "int 21h function 40h from outside memory");
        return;
    }
    machine.run.output += bytes;
    writeRegister(engine, UC_X86_REG_AX, count);
    writeRegister(engine, UC_X86_REG_EFLAGS, readRegister(engine, UC_X86_REG_EFLAGS) & ~uint64_t{1});
}

// Function 09h writes the text at DS:DX up to its '$', which is not written.
void writeStandardOutputToDollar(DosMachine& machine)
{
    uc_engine* engine = machine.engine.get();
    const uint64_t segmentBase = readRegister(engine, UC_X86_REG_DS) << 4;
    // Sixteen bits wide, so the scan wraps from 0xFFFF to 0 within the segment instead of running
    // into the next one.
    uint16_t offset = static_cast<uint16_t>(readRegister(engine, UC_X86_REG_DX));
    std::string text;
    for (;;) {
        char c = 0;
        // After 65,536 characters each offset of the segment has been read once without a '$', and
        // going on would loop for ever.
        if (text.size() > 0xFFFF || uc_mem_read(engine, segmentBase + offset, &c, 1) != UC_ERR_OK) {
            failRun(machine, "int 21h function 09h without a '$' in its segment");
            return;
        }
        if (c == '$') {
            break;
        }
        text += c;
        ++offset;
    }
    machine.run.output += text;
}

// Chooses by interrupt number and AH, or by the whole of AX where AL matters: 0x3523 and 0x2523
// are functions 35h and 25h for vector 23h alone, so the same functions for another vector end in
// failRun. After a return from here the program goes on behind its int instruction with the
// registers as written.
void onInterrupt(uc_engine* engine, uint32_t number, void* context)
{
    DosMachine& machine = toMachine(context);
    if (isHalted(machine)) {
        return;
    }
    const uint64_t ax = readRegister(engine, UC_X86_REG_AX);
    const uint64_t ah = ax >> 8;
    const auto al = static_cast<uint8_t>(ax);
    if (number == 0x10 && ah == 0x00) {
        setVideoMode(al);
    } else if (number == 0x10 && ax == 0x1A00) {
        // Display combination: a VGA with a colour monitor.
        writeRegister(engine, UC_X86_REG_AX, 0x001A);
        writeRegister(engine, UC_X86_REG_BX, (readRegister(engine, UC_X86_REG_BX) & 0xFF00) | 0x08);
    } else if (number == 0x21 && ax == 0x3523) {
        writeRegister(engine, UC_X86_REG_ES, dosBreakSegment);
        writeRegister(engine, UC_X86_REG_BX, dosBreakOffset);
    } else if (number == 0x21 && ax == 0x2523) {
        // The program's break handler: nothing here raises the break.
    } else if (number == 0x21 && ah == 0x0B) {
        answerKeyTest(machine, ax);
    } else if (number == 0x21 && ah == 0x40) {
        writeStandardOutput(machine);
    } else if (number == 0x21 && ah == 0x09) {
        writeStandardOutputToDollar(machine);
    } else if (number == 0x21 && ah == 0x4C) {
        machine.run.exited = true;
        machine.run.exitStatus = al;
        uc_emu_stop(engine);
    } else {
        failRun(machine,
                formatHex("int 0x%02llx with AX=0x%04llx, which the harness does not answer", number, ax));
    }
}

void onOut(uc_engine*, uint32_t port, int size, uint32_t value, void* context)
{
    DosMachine& machine = toMachine(context);
    if (isHalted(machine)) {
        return;
    }
    if (size == 1) {
        writePort(static_cast<uint16_t>(port), static_cast<uint8_t>(value));
    } else if (size == 2) {
        writePortWord(static_cast<uint16_t>(port), static_cast<uint16_t>(value));
    } else {
        failRun(machine,
                formatHex("a 4-byte out to port 0x%03llx, which the host's adapter cannot take", port));
    }
}

uint32_t onIn(uc_engine*, uint32_t port, int size, void* context)
{
    DosMachine& machine = toMachine(context);
    if (isHalted(machine)) {
        return 0xFF;
    }
    if (size != 1) {
        failRun(machine, formatHex("a %llu-byte in from port 0x%03llx", static_cast<uint64_t>(size), port));
        return 0xFF;
    }
    // This port is tested before the range check and readPort, so the adapter's own answer is
    // never used for it. inRetrace starts false, so the reads give on, off, on and so forth.
    if (port == inputStatus1Port) {
        machine.inRetrace = !machine.inRetrace;
        return machine.inRetrace ? inputStatusVerticalRetrace : 0;
    }
    if (port < firstVgaPort || port > lastVgaPort) {
        failRun(machine, formatHex("in from port 0x%03llx, which the harness does not answer", port));
        return 0xFF;
    }
    return readPort(static_cast<uint16_t>(port));
}

void onWindowStore(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t value, void* context)
{
    DosMachine& machine = toMachine(context);
    if (isHalted(machine)) {
        return;
    }
    const auto offset = static_cast<uint16_t>(address - windowBase);
    if (size == 1) {
        storeVideoByte(offset, static_cast<uint8_t>(value));
    } else if (size == 2) {
        storeVideoWord(offset, static_cast<uint16_t>(value));
    } else if (size == 4) {
        // A 386SX, or a VGA on a 16-bit bus, takes a double word as two word
        // writes at ascending offsets, the low word first; so does the host's
        // adapter, whose log then compares with the host build's in words.
        storeVideoWord(offset, static_cast<uint16_t>(value));
        // A store of 0x11223344 at 0x0010 becomes 0x3344 at 0x0010, then 0x1122 at 0x0012.
        storeVideoWord(static_cast<uint16_t>(offset + 2), static_cast<uint16_t>(value >> 16));
    } else {
        const uint64_t bits = size >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * size)) - 1;
        failRun(machine,
                "a " + std::to_string(size) + "-byte store" +
                    formatHex(" at [0x%04llx] = 0x%llx", offset, static_cast<uint64_t>(value) & bits) +
                    ", which the host's adapter cannot make");
    }
}

void onStoreBeyondBlock(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t, void* context)
{
    DosMachine& machine = toMachine(context);
    if (isHalted(machine)) {
        return;
    }
    failRun(machine, "a " + std::to_string(size) + "-byte store" +
                         formatHex(" at %04llx:%04llx", programSegment, address - programBase) +
                         ", beyond the block that DOS gave the program");
}

// Adds a hook with the machine's address as its context. Unicorn takes a begin above end, as in 1
// and 0, to mean every address. UC_HOOK_INSN needs the instruction as an extra argument; 0 stands
// for a hook without one. A failure goes straight into run.failure, since no emulation is running
// yet for failRun to stop.
bool addHook(DosMachine& machine, int type, void* callback, uint64_t begin, uint64_t end, int instruction = 0)
{
    uc_hook hook;
    const uc_err error =
        instruction != 0
            ? uc_hook_add(machine.engine.get(), &hook, type, callback, &machine, begin, end, instruction)
            : uc_hook_add(machine.engine.get(), &hook, type, callback, &machine, begin, end);
    if (error != UC_ERR_OK) {
        machine.run.failure = std::string("a hook could not be added: ") + uc_strerror(error);
        return false;
    }
    return true;
}

} // namespace

void UnicornCloser::operator()(uc_engine* engine) const
{
    uc_close(engine);
}

// Each early return leaves its reason in run.failure. The checks come before uc_open, so after a
// false return the engine may be null or an earlier one: run the program only after true.
bool loadDosProgram(DosMachine& machine, const std::vector<uint8_t>& image, const DosRunSettings& settings)
{
    machine.settings = settings;
    machine.run = DosRun{};
    machine.inRetrace = false;
    machine.stopped = false;
    if (image.size() > largestImage) {
        machine.run.failure =
            "an image of " + std::to_string(image.size()) + " bytes does not fit a .COM segment";
        return false;
    }
    // The block must hold the 0x100-byte prefix and the image: an image of 0x1234 bytes needs
    // 0x1334, so at least 0x134 paragraphs. The upper bound keeps the block below segment 0xA000.
    if (uint32_t{settings.blockParagraphs} * 16 < 0x100 + image.size() ||
        settings.blockParagraphs > conventionalParagraphs) {
        machine.run.failure = "a block of " + std::to_string(settings.blockParagraphs) +
                              " paragraphs, which DOS would not load the image into";
        return false;
    }
    if (settings.commandTail.size() > longestCommandTail) {
        machine.run.failure =
            "a command tail of more than " + std::to_string(longestCommandTail) + " characters";
        return false;
    }

    uc_engine* engine = nullptr;
    uc_err error = uc_open(UC_ARCH_X86, UC_MODE_16, &engine);
    if (error != UC_ERR_OK) {
        machine.run.failure = std::string("Unicorn did not start: ") + uc_strerror(error);
        return false;
    }
    machine.engine.reset(engine);
    error = uc_mem_map(engine, 0, memoryBytes, UC_PROT_ALL);
    if (error != UC_ERR_OK) {
        machine.run.failure = std::string("no memory for the program: ") + uc_strerror(error);
        return false;
    }

    // The program segment prefix: int 20h at its start, the segment just
    // beyond the program's block at 2, the command tail at 0x80 (its length,
    // the text, a CR), then the image.
    std::vector<uint8_t> segment(0x100 + image.size(), 0);
    segment[0] = 0xCD;
    segment[1] = 0x20;
    // Stored low byte first: the default 0x9000 paragraphs give 0x1000 + 0x9000 = 0xA000, so the
    // bytes are 0x00 and 0xA0.
    const uint16_t blockEnd = static_cast<uint16_t>(programSegment + settings.blockParagraphs);
    segment[2] = static_cast<uint8_t>(blockEnd);
    segment[3] = static_cast<uint8_t>(blockEnd >> 8);
    segment[0x80] = static_cast<uint8_t>(settings.commandTail.size());
    std::copy(settings.commandTail.begin(), settings.commandTail.end(), segment.begin() + 0x81);
    segment[0x81 + settings.commandTail.size()] = 0x0D;
    std::copy(image.begin(), image.end(), segment.begin() + 0x100);
    uc_mem_write(engine, programBase, segment.data(), segment.size());
    for (const int reg : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS}) {
        writeRegister(engine, reg, programSegment);
    }
    // DOS leaves a zero word on the stack, so that a near return reaches the
    // int 20h at offset 0.
    writeRegister(engine, UC_X86_REG_SP, 0xFFFE);
    writeRegister(engine, UC_X86_REG_IP, 0x100);

    // The casts to void* hide the signatures from the compiler, so each callback must match by
    // hand what Unicorn calls for its hook type.
    if (!addHook(machine, UC_HOOK_INTR, reinterpret_cast<void*>(onInterrupt), 1, 0) ||
        !addHook(machine, UC_HOOK_INSN, reinterpret_cast<void*>(onOut), 1, 0, UC_X86_INS_OUT) ||
        !addHook(machine, UC_HOOK_INSN, reinterpret_cast<void*>(onIn), 1, 0, UC_X86_INS_IN)) {
        return false;
    }
    if (settings.recordOperations &&
        !addHook(machine, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(onWindowStore), windowBase,
                 windowLast)) {
        return false;
    }
    // DOSBox puts SP at 0xFFFE whatever the block, so a program whose block
    // is shorter than its segment is watched up to the segment's end.
    const uint32_t blockBytes = uint32_t{settings.blockParagraphs} * 16;
    // A block of 0x800 paragraphs is 0x8000 bytes, so 0x18000 to 0x1FFFF is watched. The initial
    // stack lies in that range, so such a program must move SP into its block before its first
    // push or call. From 0x1000 paragraphs on the block covers the segment and no hook is needed.
    if (blockBytes < 0x10000 &&
        !addHook(machine, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(onStoreBeyondBlock),
                 programBase + blockBytes, programBase + 0xFFFF)) {
        return false;
    }

    resetEmulatedVga();
    if (settings.recordOperations) {
        startTraceRecorder(machine.recorder, operationsPerPass);
    }
    return true;
}

bool runDosProgram(DosMachine& machine)
{
    uc_engine* engine = machine.engine.get();
    // The start is a linear address, 0x10000 + 0x100. The two zeros set no time limit and no
    // instruction limit, so a program that neither exits nor is stopped runs for ever.
    const uc_err error = uc_emu_start(engine, programBase + 0x100, neverReached, 0, 0);
    if (machine.settings.recordOperations) {
        // The trace is taken over before the outcome is judged, so a failed run still hands over
        // what it recorded.
        stopTraceRecorder(machine.recorder);
        machine.run.trace = std::move(machine.recorder.trace);
        if (machine.recorder.overflowed && machine.run.failure.empty()) {
            machine.run.failure = describeOverflow(machine.recorder);
        }
    }
    // A reason from a callback goes before Unicorn's own error, because it names what the program
    // did.
    if (!machine.run.failure.empty()) {
        return false;
    }
    const uint64_t cs = readRegister(engine, UC_X86_REG_CS);
    const uint64_t ip = readRegister(engine, UC_X86_REG_IP);
    if (error != UC_ERR_OK) {
        machine.run.failure =
            std::string("Unicorn stopped: ") + uc_strerror(error) + formatHex(" at %04llx:%04llx", cs, ip);
        return false;
    }
    if (!machine.run.exited && !machine.stopped) {
        machine.run.failure = formatHex("the emulation stopped at %04llx:%04llx without an exit", cs, ip);
        return false;
    }
    return true;
}

void stopDosProgram(DosMachine& machine)
{
    machine.stopped = true;
    uc_emu_stop(machine.engine.get());
}

// The result of runDosProgram can be dropped, as a failure of either step stands in run.failure.
// Without std::move the member would be copied, trace and all.
DosRun runComImage(const std::vector<uint8_t>& image, const DosRunSettings& settings)
{
    DosMachine machine;
    if (loadDosProgram(machine, image, settings)) {
        runDosProgram(machine);
    }
    return std::move(machine.run);
}

// When the file cannot be opened, image keeps its old contents; an empty file gives true and an
// empty image.
bool readImageFile(const std::string& path, std::vector<uint8_t>& image, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    image.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}
