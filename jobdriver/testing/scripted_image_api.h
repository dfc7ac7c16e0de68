#pragma once
// The recording fake with the image-memory calls played from a script: the write-finished answers, the image
// writer's reports (the tries that moved nothing as of each), the write pointer's readings (0xFFFFFFFF: the register
// could not be read) and the board's refusals of image writes. Calls the script plays are counted rather than recorded;
// everything else goes to the fake.
#include "board/brindle/testing/brindle_fake.h"

#include <cstdint>
#include <deque>

struct ImageScript
{
    std::deque<int> writeOver; // answers of IMG_WritePDIsOver, then overDefault
    int overDefault = 1;
    std::deque<uint32_t> addresses; // readings of IMG_GetMemWrtAddress, then the last one again
    // Tries that moved nothing as of each report the writer gives a waiting caller, then the last again.
    std::deque<uint32_t> idleReports;
    uint32_t idleTries = 0;
    uint32_t reports = 0;
    int reportWaits = 0;
    uint32_t lastAddress = 0;
    int refusals = 0; // IMG_WriteImgMemory refuses this many writes first
    uint32_t bankAddress = 0x20000000 / 16;
    int overPolls = 0;
    int addressReads = 0;
    int aborts = 0;
    int writes = 0;
};

class CScriptedImageApi
{
  public:
    explicit CScriptedImageApi(const BrindleApi& base) : m_api(base)
    {
        s_script = &script;
        m_api.IMG_WritePDIsOver = [] {
            ++s_script->overPolls;
            if (s_script->writeOver.empty()) return s_script->overDefault;
            const int v = s_script->writeOver.front();
            s_script->writeOver.pop_front();
            return v;
        };
        m_api.IMG_GetMemWrtAddress = []() -> uint32_t {
            ++s_script->addressReads;
            if (!s_script->addresses.empty()) {
                s_script->lastAddress = s_script->addresses.front();
                s_script->addresses.pop_front();
            }
            return s_script->lastAddress;
        };
        m_api.IMG_WritePDProgress = [](uint32_t* reports, uint32_t* idleTries, int wait) {
            if (wait) {
                ++s_script->reportWaits;
                ++s_script->reports;
                if (!s_script->idleReports.empty()) {
                    s_script->idleTries = s_script->idleReports.front();
                    s_script->idleReports.pop_front();
                }
            }
            if (reports) *reports = s_script->reports;
            if (idleTries) *idleTries = s_script->idleTries;
            return 1;
        };
        m_api.IMG_AbortWritePD = [] {
            ++s_script->aborts;
            return 1;
        };
        m_api.IMG_WriteImgMemory = [](const void*, int bank, int, uint32_t* address) {
            if (s_script->refusals > 0) {
                --s_script->refusals;
                return 0;
            }
            ++s_script->writes;
            if (address) *address = uint32_t(bank) << 29;
            return 1;
        };
    }
    ~CScriptedImageApi() { s_script = nullptr; }
    CScriptedImageApi(const CScriptedImageApi&) = delete;
    CScriptedImageApi& operator=(const CScriptedImageApi&) = delete;

    const BrindleApi& Api() const { return m_api; }
    ImageScript script;

  private:
    BrindleApi m_api;
    static inline ImageScript* s_script = nullptr;
};
