#pragma once

#include <stddef.h>
#include <stdint.h>

// The sequencer, the CRT controller and the graphics controller each sit
// behind an index port and a data port: the index port latches a register
// number, of which the block decodes only its low bits (`decodeMask`), and
// the data port then reads or writes that register. A decoded number past
// the block's last register names nothing: it takes no write and reads as
// an open bus, 0xFF.

// Return the register that `index` selects, or null.
template <size_t Count>
constexpr uint8_t* selectedRegister(uint8_t (&registers)[Count], uint8_t index, uint8_t decodeMask)
{
    const uint8_t decoded = index & decodeMask;
    return decoded < Count ? &registers[decoded] : nullptr;
}

template <size_t Count>
constexpr uint8_t readSelectedRegister(const uint8_t (&registers)[Count], uint8_t index, uint8_t decodeMask)
{
    const uint8_t decoded = index & decodeMask;
    return decoded < Count ? registers[decoded] : 0xFF;
}
