#pragma once
// Checksums of the records and files the libraries, the programs and the tools share: the byte sum of the record files
// and the two CRC-32 forms.
#include <cstddef>
#include <cstdint>

// Unsigned 32-bit sum of n bytes; the checksum stored after the data of the record files.
uint32_t CalcByteSum(const void* data, uint32_t n);

// The main program's checksum of the system parameter block and of each part of the configuration set:
// the byte sum, with a sum of 0 replaced by 6521. A block whose checksum comes out as 6521 is treated as
// empty: never written, never accepted (see IsAcceptedParamSum).
constexpr uint32_t kEmptyParamSum = 6521;
uint32_t CalcParamSum(const void* data, uint32_t n);
inline bool IsAcceptedParamSum(uint32_t sum)
{
    return sum != kEmptyParamSum;
}

// CRC-32 over the reflected polynomial 0xEDB88320 from 0xFFFFFFFF. Crc32NoFinalXor leaves the register as it
// is: the CRC the board's CRC unit and the head-driver boards report, and the one guarding the EEPROM record.
// Crc32Standard complements it (the usual CRC-32, as zlib computes it).
uint32_t Crc32NoFinalXor(const void* data, size_t n);
uint32_t Crc32Standard(const void* data, size_t n);
// Continues a running CRC: start from 0xFFFFFFFF, feed pieces, complement at the end for the standard form.
uint32_t Crc32Update(uint32_t reg, const void* data, size_t n);
