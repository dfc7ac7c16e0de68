#pragma once
#include "platform/outside/tessik/tessik_export.h"

TESSIK_INTERFACE_BEGIN
// Stand-in for the outside cipher tool library ("Tessik.dll", here libTessik.so), loaded by name at run time.
//
// The cipher is Blowfish in ECB mode (libgcrypt), 8-byte blocks, each block taken as two big-endian 32-bit
// halves as Blowfish defines them. A trailing part shorter than a block is copied unchanged. Key lengths of
// 4 to 56 bytes are accepted. The key is never logged.
#ifdef __cplusplus
extern "C" {
#endif

// Deciphers len bytes of in into out (they may be the same buffer). 1 on success, 0 on bad arguments or when
// the cipher cannot be set up.
int SEC_BlowFishDec(const unsigned char* key, int keyLen, const unsigned char* in, unsigned char* out, int len);
// The matching encipher, for making waveform files and test fixtures.
int SEC_BlowFishEnc(const unsigned char* key, int keyLen, const unsigned char* in, unsigned char* out, int len);

#ifdef __cplusplus
}
#endif

TESSIK_INTERFACE_END
