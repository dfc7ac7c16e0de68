#pragma once
// The print road's state as tests set it up and look at it beyond what the road's readers give: a job marked
// printing without a driver, the flags the status thread serves, the tile line's waiting list, the job's record
// and the road's locks.
#include "app/core/job_state.h"
#include "app/core/print_road.h"
#include "platform/ui/wnd.h"

struct CPrintRoadProbe
{
    static std::atomic<uint32_t>& Printing(CPrintRoad& r) { return r.m_job.m_bPrinting; }
    static std::atomic<uint32_t>& PrintStarting(CPrintRoad& r) { return r.m_bPrintStarting; }
    static std::atomic<uint32_t>& HomeAfterJob(CPrintRoad& r) { return r.m_bHomeAfterJob; }
    static std::atomic<uint32_t>& FlashRequest(CPrintRoad& r) { return r.m_nFlashRequest; }
    static std::atomic<uint32_t>& LastJobTick(CPrintRoad& r) { return r.m_dwLastJobTick; }
    static std::atomic<uint32_t>& NetPrintFlag(CPrintRoad& r) { return r.m_dwNetPrintFlag; }
    static tag_PRINT_TASKITEM*& CurrentTask(CPrintRoad& r) { return r.m_pCurTask; }
    static uint32_t& TcmLineState(CPrintRoad& r) { return r.m_nTcmLineState; }
    static uint32_t& MultiBitJob(CPrintRoad& r) { return r.m_job.m_bMultiBitJob; }
    static tag_PRINT_RECORD& Record(CPrintRoad& r) { return r.m_PrintRecord; }
    // The job's end: its record written and counted (lengthM: the printed length in metres).
    static void RecordJob(CPrintRoad& r, float lengthM) { r.RecordJob(lengthM); }
    static std::list<uint32_t>& WaitList(CPrintRoad& r) { return r.m_WaitList; }
    static CCriticalSection& WaitListLock(CPrintRoad& r) { return r.m_csWaitList; }
    // The hidden window whose timer is the queue's second; null while it does not run.
    static HWND QueueTickWindow(CPrintRoad& r) { return r.m_pQueueTick ? r.m_pQueueTick->m_hWnd : nullptr; }
};
