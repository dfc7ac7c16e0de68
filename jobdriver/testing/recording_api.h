#pragma once
// The real device layer seen through a table that notes the name of every call before passing it on, for tests
// on the simulated printer that check which device calls an operation made. A test may replace an entry of
// Api() (to refuse or to look at arguments) and reach the real layer through GetBrindleApi().
//
// One recorder is active at a time (the last one constructed); hand it to a context (CKeContext::SetDeviceApi(r.Api()))
// after changing its entries, or name it in a machine view.
#include "board/brindle/api_table.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// IMG_WritePDIsOver that first lets the simulated board's writer thread (real time) finish what it can, so that
// the answer depends on the board and not on how the threads were scheduled.
inline int WritePDIsOverOnceWritten()
{
    for (int i = 0; i < 20000000; ++i) {
        if (GetBrindleApi().IMG_WritePDIsOver()) return 1;
        std::this_thread::yield();
    }
    return GetBrindleApi().IMG_WritePDIsOver();
}

class CRecordingApi;
inline std::atomic<CRecordingApi*> g_recordingApi{nullptr};

class CRecordingApi
{
  public:
    CRecordingApi();
    ~CRecordingApi()
    {
        CRecordingApi* self = this;
        g_recordingApi.compare_exchange_strong(self, nullptr);
    }
    CRecordingApi(const CRecordingApi&) = delete;
    CRecordingApi& operator=(const CRecordingApi&) = delete;

    BrindleApi& Api() { return m_api; }
    std::vector<std::string> Names() const
    {
        std::lock_guard lock(m_lock);
        return m_names;
    }
    void Clear()
    {
        std::lock_guard lock(m_lock);
        m_names.clear();
    }
    void Note(const char* name)
    {
        std::lock_guard lock(m_lock);
        m_names.emplace_back(name);
    }

  private:
    BrindleApi m_api;
    mutable std::mutex m_lock;
    std::vector<std::string> m_names;
};

namespace recording_api_detail {
inline void Note(const char* name)
{
    if (CRecordingApi* r = g_recordingApi.load()) r->Note(name);
}
#define BRINDLE_FN(ret, name, params, args)                                                                            \
    inline ret name params                                                                                             \
    {                                                                                                                  \
        Note(#name);                                                                                                   \
        return GetBrindleApi().name args;                                                                              \
    }
#define BRINDLE_STUB(ret, name, value)                                                                                 \
    inline ret name(...)                                                                                               \
    {                                                                                                                  \
        Note(#name);                                                                                                   \
        return GetBrindleApi().name();                                                                                 \
    }
#include "board/brindle/exports.def"
} // namespace recording_api_detail

inline CRecordingApi::CRecordingApi()
{
#define BRINDLE_FN(ret, name, params, args) m_api.name = &recording_api_detail::name;
#define BRINDLE_STUB(ret, name, value) m_api.name = &recording_api_detail::name;
#include "board/brindle/exports.def"
    g_recordingApi = this;
}
