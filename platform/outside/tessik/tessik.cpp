#include "platform/outside/tessik/tessik.h"

#include <gcrypt.h>

#include <cstring>

namespace {

bool EnsureLibrary()
{
    // gcry_check_version initialises libgcrypt once; we need no secure memory for this short-lived work.
    static const bool ready = [] {
        if (!gcry_check_version(nullptr)) return false;
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    return ready;
}

int Run(bool encipher, const unsigned char* key, int keyLen, const unsigned char* in, unsigned char* out, int len)
{
    if (!key || keyLen < 4 || keyLen > 56 || len < 0 || (len > 0 && (!in || !out))) return 0;
    if (!EnsureLibrary()) return 0;
    gcry_cipher_hd_t hd = nullptr;
    if (gcry_cipher_open(&hd, GCRY_CIPHER_BLOWFISH, GCRY_CIPHER_MODE_ECB, 0) != 0) return 0;
    int ok = 0;
    const size_t whole = static_cast<size_t>(len) & ~size_t{7};
    if (gcry_cipher_setkey(hd, key, static_cast<size_t>(keyLen)) == 0) {
        if (in != out && len > 0) std::memmove(out, in, static_cast<size_t>(len));
        gcry_error_t err = 0;
        if (whole > 0)
            err = encipher ? gcry_cipher_encrypt(hd, out, whole, nullptr, 0)
                           : gcry_cipher_decrypt(hd, out, whole, nullptr, 0);
        ok = err == 0 ? 1 : 0;
    }
    gcry_cipher_close(hd);
    return ok;
}

} // namespace

extern "C" int SEC_BlowFishDec(const unsigned char* key, int keyLen, const unsigned char* in, unsigned char* out,
                               int len)
{
    return Run(false, key, keyLen, in, out, len);
}

extern "C" int SEC_BlowFishEnc(const unsigned char* key, int keyLen, const unsigned char* in, unsigned char* out,
                               int len)
{
    return Run(true, key, keyLen, in, out, len);
}
