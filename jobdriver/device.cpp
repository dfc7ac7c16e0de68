/*
 * An atomic pointer picks the installed device table, or GetBrindleApi when null.
 */
#include "jobdriver/device.h"

namespace {
std::atomic<const BrindleApi*> g_api{nullptr};
}

const BrindleApi& KeDev()
{
    const BrindleApi* api = g_api.load();
    return api ? *api : GetBrindleApi();
}

void SetKestrinDeviceApi(const BrindleApi* api)
{
    g_api = api;
}
