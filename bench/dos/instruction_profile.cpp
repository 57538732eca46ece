/*
 * Runs the DOS image in the emulator with a hook on every instruction, first to find where the
 * main loop starts and then to count instructions by function. findLoopHead has to come first,
 * because profileRun needs its result to split the set-up from the first frame. Both runs go
 * through runCounted, which hands one context to the key-test hook and the instruction hook.
 * Counts gather in a current set that is stored and emptied at each key test; what is left after
 * the last one is the teardown. What is learned about an address is kept in a table, so its code
 * is read and decoded once.
 */
#include "instruction_profile.h"

#include <unordered_set>

#include "harness/dos_machine.h"

namespace {

// Segment overrides, operand and address size, lock and the two repeats. Several may precede one
// opcode, so callers step over them in a loop.
bool isPrefix(uint8_t byte)
{
    switch (byte) {
    case 0x26:
    case 0x2E:
    case 0x36:
    case 0x3E:
    case 0x64:
    case 0x65:
    case 0x66:
    case 0x67:
    case 0xF0:
    case 0xF2:
    case 0xF3: return true;
    default: return false;
    }
}

// The gap at 0xA8 and 0xA9 is deliberate: those are test with an immediate, not string
// instructions.
bool isStringOpcode(uint8_t byte)
{
    return (byte >= 0x6C && byte <= 0x6F) || (byte >= 0xA4 && byte <= 0xA7) || (byte >= 0xAA && byte <= 0xAF);
}

// The count register of a rep string instruction (CX, or ECX with an
// address-size prefix), or 0 for any other instruction.
int findRepCountRegister(const std::vector<uint8_t>& code)
{
    // The first byte that is no prefix decides. F3 AB gives CX, 67 F3 AB gives ECX, and F3 90
    // gives 0 because 0x90 is no string opcode.
    bool rep = false;
    bool wide = false;
    for (const uint8_t byte : code) {
        if (isPrefix(byte)) {
            rep = rep || byte == 0xF2 || byte == 0xF3;
            wide = wide || byte == 0x67;
            continue;
        }
        if (rep && isStringOpcode(byte)) {
            return wide ? UC_X86_REG_ECX : UC_X86_REG_CX;
        }
        return 0;
    }
    return 0;
}

enum class Transfer : uint8_t { other, jump, call, ret };

// Whether an instruction is a jump (conditional or not), a call, a return,
// or anything else.
Transfer classifyTransfer(const std::vector<uint8_t>& code)
{
    size_t at = 0;
    while (at < code.size() && isPrefix(code[at])) {
        ++at;
    }
    if (at >= code.size()) {
        return Transfer::other;
    }
    const uint8_t opcode = code[at];
    const bool hasModrm = at + 1 < code.size();
    // For opcode 0xFF these three bits choose the operation: in FF D0 the byte 0xD0 has 2 there,
    // so it is a call. -1 matches none of the cases below.
    const int modrmReg = hasModrm ? (code[at + 1] >> 3) & 7 : -1;
    // The range 0xE0 to 0xE3 holds loop and jcxz, which may also close a loop, so they count as
    // jumps.
    if (opcode == 0xEB || opcode == 0xE9 || opcode == 0xEA || (opcode >= 0x70 && opcode <= 0x7F) ||
        (opcode >= 0xE0 && opcode <= 0xE3)) {
        return Transfer::jump;
    }
    if (opcode == 0x0F && hasModrm && code[at + 1] >= 0x80 && code[at + 1] <= 0x8F) {
        return Transfer::jump;
    }
    if (opcode == 0xE8 || opcode == 0x9A || (opcode == 0xFF && (modrmReg == 2 || modrmReg == 3))) {
        return Transfer::call;
    }
    if (opcode == 0xFF && (modrmReg == 4 || modrmReg == 5)) {
        return Transfer::jump;
    }
    if (opcode == 0xC2 || opcode == 0xC3 || opcode == 0xCA || opcode == 0xCB || opcode == 0xCF) {
        return Transfer::ret;
    }
    return Transfer::other;
}

std::vector<uint8_t> readCode(uc_engine* engine, uint64_t address, uint32_t size)
{
    std::vector<uint8_t> code(size);
    uc_mem_read(engine, address, code.data(), size);
    return code;
}

// Run `image` to its end without recording its operations, a key from key
// test `keyFromTest` on, with `onKeyTest` at every key test and
// `onInstruction` at every instruction; false with `error` set when the run
// fails.
bool runCounted(DosMachine& machine, const std::vector<uint8_t>& image, uint32_t keyFromTest,
                DosKeyTestHook onKeyTest, void* onInstruction, void* context, std::string& error)
{
    DosRunSettings settings;
    settings.keyFromTest = keyFromTest;
    settings.recordOperations = false;
    settings.keyTestHook = onKeyTest;
    settings.keyTestContext = context;
    if (!loadDosProgram(machine, image, settings)) {
        error = machine.run.failure;
        return false;
    }
    uc_hook hook;
    // A begin address above the end address (1, 0) makes Unicorn call the hook for every address.
    const uc_err result =
        uc_hook_add(machine.engine.get(), &hook, UC_HOOK_CODE, onInstruction, context, 1, 0);
    if (result != UC_ERR_OK) {
        error = std::string("no instruction hook: ") + uc_strerror(result);
        return false;
    }
    if (!runDosProgram(machine)) {
        error = machine.run.failure;
        return false;
    }
    return true;
}

// --- The loop head ----------------------------------------------------------

struct LoopSearch {
    DosMachine* machine = nullptr;
    std::unordered_set<uint64_t> seen;
    // One entry for each address of the 1 MB space, -1 until the instruction there has been
    // classified.
    std::vector<int8_t> kinds = std::vector<int8_t>(0x100000, -1);
    bool afterKey = false;
    int64_t depth = 0;
    // Depth is relative to the start of the run. This is its lowest value since the first key
    // test, which falls as the key test's callers return.
    int64_t low = 0;
    bool hasPrevious = false;
    // The previous instruction is kept because only the address that follows shows whether a jump
    // was taken.
    uint64_t previousAddress = 0;
    uint32_t previousSize = 0;
    Transfer previousKind = Transfer::other;
    bool found = false;
    uint16_t head = 0;
};

void onLoopSearchKeyTest(uint32_t keyTests, void* context)
{
    LoopSearch& search = *static_cast<LoopSearch*>(context);
    if (keyTests == 1) {
        search.afterKey = true;
        search.low = search.depth;
    }
}

// The target of the loop's jump back: the first jump after the first key
// test that goes to code already run before it, made at the driver's own
// call depth (the shallowest since the key test), so that a jump inside a
// function that the loop calls is not taken for it.
void onLoopSearchInstruction(uc_engine* engine, uint64_t address, uint32_t size, void* context)
{
    LoopSearch& search = *static_cast<LoopSearch*>(context);
    int8_t& known = search.kinds[address & 0xFFFFF];
    if (known < 0) {
        known = static_cast<int8_t>(classifyTransfer(readCode(engine, address, size)));
    }
    if (search.hasPrevious) {
        // The previous call or return takes effect here, so depth is that of the instruction about
        // to run.
        if (search.previousKind == Transfer::call) {
            ++search.depth;
        } else if (search.previousKind == Transfer::ret) {
            --search.depth;
        }
        if (search.afterKey) {
            search.low = std::min(search.low, search.depth);
            // A conditional jump not taken goes on at the next address: after a 2-byte jump at
            // 0x150, arriving at 0x152 is no jump, while arriving at 0x120 is.
            const bool jumped = address != search.previousAddress + search.previousSize;
            if (jumped && search.previousKind == Transfer::jump && search.depth == search.low &&
                search.seen.count(address) != 0) {
                search.found = true;
                search.head = static_cast<uint16_t>(address - programBase);
                stopDosProgram(*search.machine);
            }
        }
    }
    // The set is frozen at the first key test. Code first run after it could otherwise pass for
    // the loop's start.
    if (!search.afterKey) {
        search.seen.insert(address);
    }
    search.hasPrevious = true;
    search.previousAddress = address;
    search.previousSize = size;
    search.previousKind = static_cast<Transfer>(known);
}

// --- The count --------------------------------------------------------------

struct InstructionInfo {
    bool learned = false;
    // Set when any of counter, entryOf or head needs the slow path. In counter and entryOf 0 means
    // none, so function index 0 never receives a call.
    bool special = false;
    uint16_t function = 0;
    uint16_t entryOf = 0;
    int counter = 0;
    bool head = false;
};

struct Counting {
    const FunctionTable* functions = nullptr;
    uint16_t loopHead = 0;
    InstructionProfile* profile = nullptr;
    FunctionCounts current;
    std::vector<InstructionInfo> table = std::vector<InstructionInfo>(0x100000);
    // The function of the last instruction run, which tells an entry from outside from a jump
    // within the same function.
    uint16_t previous = 0;
};

FunctionCounts makeEmptyCounts(size_t functions)
{
    return FunctionCounts{std::vector<uint64_t>(functions), std::vector<uint64_t>(functions),
                          std::vector<uint64_t>(functions)};
}

// A frame ends at the key test, not at the loop head, so the jump back after the test counts
// towards the next frame.
void onFrameEnd(uint32_t, void* context)
{
    Counting& counting = *static_cast<Counting*>(context);
    counting.profile->frames.push_back(counting.current);
    counting.current = makeEmptyCounts(counting.functions->names.size());
}

InstructionInfo learnInstruction(const Counting& counting, uc_engine* engine, uint64_t address, uint32_t size)
{
    // Signed, so that an address below programBase gives a negative offset and not a huge one.
    const int64_t offset = static_cast<int64_t>(address) - programBase;
    InstructionInfo info;
    info.learned = true;
    info.function = findFunctionAt(*counting.functions, offset);
    info.counter = findRepCountRegister(readCode(engine, address, size));
    info.entryOf = findFunctionStartingAt(*counting.functions, offset);
    info.head = offset == counting.loopHead;
    info.special = info.counter != 0 || info.entryOf != 0 || info.head;
    return info;
}

// The common case is a table look-up and an increment; rep instructions,
// function entries and the loop's first instruction take the slow path.
void onCountedInstruction(uc_engine* engine, uint64_t address, uint32_t size, void* context)
{
    Counting& counting = *static_cast<Counting*>(context);
    InstructionInfo& info = counting.table[address & 0xFFFFF];
    if (!info.learned) {
        info = learnInstruction(counting, engine, address, size);
    }
    FunctionCounts& counts = counting.current;
    ++counts.instructions[info.function];
    if (info.special) {
        if (info.counter != 0) {
            // Must start at zero: reading CX fills just the low two bytes.
            uint64_t count = 0;
            uc_reg_read(engine, info.counter, &count);
            // The hook runs for each iteration and once more at zero. A rep with CX = 3 is seen at
            // 3, 2, 1 and 0 and counts as 3 instructions, all of them iterations; one entered with
            // CX = 0 counts as none.
            if (count == 0) {
                --counts.instructions[info.function]; // the rep only ends here
            } else {
                ++counts.repIterations[info.function];
            }
        }
        // Arriving from another function counts as a call, even by a jump. A branch back to the
        // function's own first instruction does not, nor does a function calling itself directly.
        if (info.entryOf != 0 && counting.previous != info.entryOf) {
            ++counts.calls[info.entryOf];
        }
        // With a frame already stored, the set-up would be part of it, so no split is made and
        // setupFound stays false.
        if (info.head && !counting.profile->setupFound && counting.profile->frames.empty()) {
            // The loop's first instruction, reached for the first time:
            // everything before it was the set-up.
            --counts.instructions[info.function];
            counting.profile->setup = counts;
            counting.profile->setupFound = true;
            counting.current = makeEmptyCounts(counting.functions->names.size());
            // This instruction was counted before the split, so it is taken out of the set-up and
            // entered as the first of frame 1.
            ++counting.current.instructions[info.function];
        }
    }
    counting.previous = info.function;
}

} // namespace

bool findLoopHead(const std::vector<uint8_t>& image, uint16_t& head, std::string& error)
{
    LoopSearch search;
    DosMachine machine;
    search.machine = &machine;
    // The key waits from the second test on: at the first it would end the program before any jump
    // back, and without it a failed search would not end.
    if (!runCounted(machine, image, 2, onLoopSearchKeyTest, reinterpret_cast<void*>(onLoopSearchInstruction),
                    &search, error)) {
        return false;
    }
    if (!search.found) {
        error = "no jump back after the first key test: where does the driver's loop start?";
        return false;
    }
    head = search.head;
    return true;
}

bool profileRun(const std::vector<uint8_t>& image, const FunctionTable& functions, uint16_t head,
                uint32_t passes, InstructionProfile& profile, std::string& error)
{
    // The split of the set-up relies on frames being empty and setupFound false at the start.
    // After a failed run the profile may hold part of the frames.
    profile = InstructionProfile{};
    profile.loopHead = head;
    Counting counting;
    counting.functions = &functions;
    counting.loopHead = head;
    counting.profile = &profile;
    counting.current = makeEmptyCounts(functions.names.size());

    DosMachine machine;
    if (!runCounted(machine, image, passes, onFrameEnd, reinterpret_cast<void*>(onCountedInstruction),
                    &counting, error)) {
        return false;
    }
    // No key test follows the last frame, so the counts still open belong to the program's exit.
    profile.teardown = counting.current;
    return true;
}
