#pragma once
// The board library: the exported C functions through which the device API layer and the programs drive the
// printer's control board. Status results are 1 success, 0 failure unless a value is returned.
#include "board/quandle/quandle_export.h"
#include <stdint.h>

QUANDLE_INTERFACE_BEGIN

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

// ---- System control (register 0 and friends).
// Resets the board's system control word, switches the outputs off and sets the reset options of the board
// configuration. 1 when the last write went.
QUANDLE_API int SYS_ResetSystem(void);
// Virtual print encoder at frequency (divider 64000 / frequency).
QUANDLE_API int SYS_SetVirtualPrtEncoder(int on, int option, uint32_t frequency);
// Loads value into the print encoder.
QUANDLE_API int SYS_SetPrtEncoderValue(uint32_t value);
QUANDLE_API uint32_t SYS_GetPrtEncoderValue(void); // 0xFFFFFFFF on failure
QUANDLE_API uint32_t SYS_GetMainCardVersion(void); // 0xFFFFFFFF on failure
// 1 when the last open had to configure the FPGA.
QUANDLE_API int SYS_IsFirstPower(void);
QUANDLE_API uint32_t SYS_GetUsbCfgWord(void); // 0 on failure

// ---- Image memory.
// Starts writing length bytes (rounded down to a multiple of 4,096) of data to image-memory byte address on a
// writer thread. The caller keeps data alive and unchanged until IMG_WriteIsOver reports 1. 0 when a write is
// still running or the board could not be prepared.
QUANDLE_API int IMG_WriteImgData(const void* data, int length, uint32_t address);
QUANDLE_API int IMG_WriteIsOver(void);
QUANDLE_API int IMG_AbortWriteData(void);
// The image writer's reports: *reports counts them (one after every piece the writer tried, whatever it moved,
// and one at its end), *idleTries the pieces of the current or last write that moved nothing (the board took
// nothing, or the link is gone). With wait set, first waits until the writer has reported since *reports or no
// write runs. 1 while a write runs, else 0.
QUANDLE_API int IMG_WriteProgress(uint32_t* reports, uint32_t* idleTries, int wait);
// 1 when the last write put its whole block in image memory as far as the board's write pointer shows.
QUANDLE_API int IMG_CheckLastWdIsOk(void);
// The board's CRC over image memory; 0xFFFFFFFF on failure, 0xFFFFFFFE when the length could not be set.
QUANDLE_API uint32_t IMG_GetMemDataCrc(uint32_t address, uint32_t length);
// The host's CRC of data, the same form as the board's.
QUANDLE_API uint32_t IMG_CalDataCrc(const void* data, int length);
// Turns rows of image bits into head columns; the destination must be zeroed by the caller.
QUANDLE_API int IMG_DataRcConvert(const uint8_t* source, uint8_t* destination, int rowLength, int rows, int stride,
                                  int bitsPerGroup, int forward, int reverseRows);

// ---- Sub-boards, head-driver boards and microcontrollers.
QUANDLE_API int PRT_SendCommand(int board, uint32_t command);
QUANDLE_API uint32_t PRT_GetStatus(int board, int n);       // 0xFFFFFFFF on failure
QUANDLE_API uint32_t PRT_GetInfo(int board, uint32_t item); // 0xFFFFFFFF on failure
QUANDLE_API int DRV_SendCommand(int board, int driver, uint32_t command);
// Status of a head-driver board: -2 when it cannot be selected, -1 when the status cannot be read.
QUANDLE_API int DRV_GetStatus(int board, int driver);
QUANDLE_API uint32_t DRV_GetInfo(int board, int driver, uint32_t item); // 0xFFFFFFFF on failure
// Microcontroller memory of a sub-board (driver < 0) or of a head-driver board: at most 32 bytes at a time,
// byte addresses, little-endian words.
QUANDLE_API int SYS_McRead(void* buffer, uint32_t address, int length, int board, int driver);
QUANDLE_API int SYS_McWrite(const void* data, uint32_t address, int length, int board, int driver);
// Runs microcontroller command count (1 to 32).
QUANDLE_API int SYS_McExecute(int count, int board, int driver);

#ifdef __cplusplus
}
#endif

QUANDLE_INTERFACE_END
