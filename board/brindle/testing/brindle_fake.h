#pragma once
// A recording stand-in for the device API layer, for the print-job library's unit tests: a function table with
// the layer's signatures (BrindleApi) whose functions record each call, with its arguments as text, and return a
// result the test chose (1 by default; the fixed-body exports return their fixed value).
//
// One fake is active at a time (the last one constructed); its table may be called from any thread.
#include "board/brindle/api_table.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CBrindleFake
{
  public:
    struct Call
    {
        std::string name;
        std::vector<std::string> args; // integers in decimal, floats as printed, strings quoted, pointers in hex
    };

    CBrindleFake();
    ~CBrindleFake();
    CBrindleFake(const CBrindleFake&) = delete;
    CBrindleFake& operator=(const CBrindleFake&) = delete;

    const BrindleApi& Api() const { return m_api; }

    // The result name returns from now on (converted to its result type).
    void SetResult(const std::string& name, int64_t value);
    std::vector<Call> Calls() const;
    std::vector<Call> CallsOf(const std::string& name) const;
    // The names of the calls, in order.
    std::vector<std::string> Names() const;
    void Clear();

    // Used by the table's functions.
    int64_t Record(Call call);

  private:
    BrindleApi m_api;
    mutable std::mutex m_lock; // leaf lock
    std::vector<Call> m_calls;
    std::map<std::string, int64_t> m_results;
};
