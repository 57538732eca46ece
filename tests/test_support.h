#pragma once

#include <cstdint>
#include <iosfwd>
#include <type_traits>
#include <vector>

#include "geometry/point3.h"
#include "geometry/vector3.h"
#include "host/emulated_vga.h"

// The VGA's ports and mode 13h's frame as the hardware documents them,
// written out here rather than taken from the system's headers, so that a
// wrong number there shows.
constexpr uint16_t sequencerIndex = 0x3C4;
constexpr uint16_t sequencerData = 0x3C5;
constexpr uint16_t crtcIndex = 0x3D4;
constexpr uint16_t crtcData = 0x3D5;
constexpr uint16_t graphicsIndex = 0x3CE;
constexpr uint16_t dacReadIndex = 0x3C7;
constexpr uint16_t dacWriteIndex = 0x3C8;
constexpr uint16_t dacData = 0x3C9;
constexpr uint16_t inputStatus1 = 0x3DA;

// Mode 13h: 800 dots a line, 449 lines, the vertical retrace on lines 412
// and 413.
constexpr uint64_t dotsPerLine = 800;
constexpr uint64_t dotsPerFrame = dotsPerLine * 449;
constexpr uint64_t retraceStart = dotsPerLine * 412;
constexpr uint64_t retraceEnd = dotsPerLine * 414;

// Put the system's statics and the emulated adapter back to how a fresh
// program finds them.
void resetProgramState();

// Records every adapter operation while alive.
class OperationRecorder {
public:
    explicit OperationRecorder(uint32_t capacity = 1u << 20);
    ~OperationRecorder();
    // Stop recording and return what was recorded.
    const std::vector<VgaOperation>& stop();

private:
    std::vector<VgaOperation> entries_;
    bool stopped_ = false;
};

// One byte reaching video memory, with the Map Mask it was stored under.
struct ByteStore {
    uint16_t offset;
    uint8_t value;
    uint8_t mapMask;
    bool operator==(const ByteStore&) const = default;
};

// The byte stores of a log, in order, with word stores and word runs taken
// apart into their bytes.
std::vector<ByteStore> byteStores(const std::vector<VgaOperation>& log);

// Pixel (x, y) of the page at `page`, read from the planes.
uint8_t pagePixel(uint16_t page, int x, int y);

// Enable the planes of `mask` for stores, as the program does: one word to
// the sequencer, index 2 (Map Mask) in the low byte and the mask in the high.
void setMapMask(uint8_t mask);

// The width and the signedness of an integer field of a record: what its
// wrap-around and its comparisons depend on.
struct FieldShape {
    int bits;
    bool isSigned;
};

template <typename Record, typename Field> constexpr FieldShape fieldShape(Field Record::*)
{
    static_assert(std::is_integral_v<Field>, "a field of integer type");
    return {static_cast<int>(sizeof(Field) * 8), std::is_signed_v<Field>};
}

// The integer square root as isqrt documents it, worked out with a floating
// root: the floor of the root, or one more where n + 1 is the square of
// m >= 2.
uint32_t referenceRoot(uint32_t n);

// How GoogleTest prints points and normals in its messages: (x, y, z); and
// byte stores: [offset] = value under mask.
void PrintTo(const Point3& p, std::ostream* os);
void PrintTo(const Vector3& v, std::ostream* os);
void PrintTo(const ByteStore& store, std::ostream* os);
