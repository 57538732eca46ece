/*
 * Computes reference vertex values in extended precision, each function with its own way down to
 * 16 bits: through float, by plain truncation, or by shifting out a 16-bit fraction. Long double
 * operands keep the products from being rounded to double.
 */
#include "vertex_layout_reference.h"

#if __LDBL_MANT_DIG__ != 64
#error "the reference layout needs long double to be the x87 80-bit format"
#endif

namespace extendedLayout {

namespace {

// The nearest doubles: 0.2 and 0.8 lie just above their decimal values, 0.6
// just below, which is what makes 65536 * 0.6 * 80 fall short of 3145728.
constexpr long double fifth = 0.2;
constexpr long double fourFifths = 0.8;
constexpr long double threeFifths = 0.6;

} // namespace

int16_t zigzagZ(int16_t sign, int16_t radius)
{
    const long double product = static_cast<long double>(sign) * fifth * radius;
    return static_cast<int16_t>(static_cast<int32_t>(static_cast<float>(product)));
}

int16_t pentagonZ(int16_t sign, int16_t radius)
{
    const long double product = static_cast<long double>(radius) * (sign * fourFifths);
    return static_cast<int16_t>(static_cast<int32_t>(product));
}

int16_t pentagonCoordinate(Fixed16 entry, int16_t radius)
{
    const long double product =
        -static_cast<long double>(entry) * threeFifths * static_cast<long double>(radius);
    // For entry -65536 and radius 80 the product truncates to 3145727, and the shift gives 47, not
    // 48.
    const uint32_t low = static_cast<uint32_t>(static_cast<int64_t>(product));
    return static_cast<int16_t>(static_cast<int32_t>(low) >> 16);
}

} // namespace extendedLayout
