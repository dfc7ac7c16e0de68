#pragma once
// The board library: the exported C functions through which the device API layer and the programs drive the
// printer's control board. Status results are 1 success, 0 failure unless a value is returned.
#include <stdint.h>

#define QUANDLE_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Opens the board: finds it, brings up its USB-controller firmware and its FPGA as needed. folder is the
// program folder holding the firmware and FPGA files ("qvkd.dll", "viru.dll"); null opens without a firmware
// download. 1 when the board runs its application firmware, is open and its FPGA is configured.
QUANDLE_API int SYS_OpenDevice(void* window, const char* folder);
QUANDLE_API int SYS_CloseDevice(void);
// 1 when register 0 can be read.
QUANDLE_API int SYS_DeviceIsConnected(void);
// Configures the FPGA from an image file, descrambling it first when scrambled is nonzero.
QUANDLE_API int SYS_LoadFPGA2(const char* path, int scrambled);

// A register's value, or 0xFFFFFFFF when every attempt failed.
QUANDLE_API uint32_t USB_RegRead(uint16_t reg);
QUANDLE_API int USB_RegWrite(uint16_t reg, uint32_t value);
QUANDLE_API int USB_EPROM_Write(int bank, uint32_t address, const uint8_t* data, int length);
// *length: bytes wanted in, bytes read out.
QUANDLE_API int USB_EPROM_Read(int bank, uint32_t address, uint8_t* buffer, int* length);
QUANDLE_API int USB_IsSuperDevice(void);
// Copies the board's 8 version bytes.
QUANDLE_API int USB_QueryVersion(uint8_t* version);
// Motion control by the USB controller on (nonzero) or off.
QUANDLE_API int USB_EnableConCtlMotion(int on);

#ifdef __cplusplus
}
#endif
