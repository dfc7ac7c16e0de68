#include "app/core/velkor_app.h"

#include "platform/kernel/clock.h"

#include <cstring>

CVelkorApp::CVelkorApp() : CWinApp("Velkor")
{
    m_dwLastJobTick = GetTickCount();
}

CVelkorApp::~CVelkorApp() = default;
