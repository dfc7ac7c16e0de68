/*
 * Records every call made through the fake's function table. The exports list is expanded twice.
 * The first expansion defines a Fake_ function per export, which turns its arguments into text and
 * hands a Call to whichever fake g_active holds. The second, in the constructor, fills m_api with
 * those functions and preloads each fixed-body export's value into m_results. Record appends the
 * call under m_lock and returns the stored result, or 1 when none is set. With no active fake, the
 * functions record nothing and return 0.
 */
#include "board/brindle/testing/brindle_fake.h"

#include <atomic>
#include <cstdio>
#include <sstream>
#include <tuple>
#include <type_traits>

namespace {

// Each constructor sets this, so the newest fake receives the calls.
std::atomic<CBrindleFake*> g_active{nullptr};

template <class T> std::string Text(T value)
{
    // Char pointers print as quoted text; this is tested before the general pointer case, which
    // prints an address.
    if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
        return value ? "\"" + std::string(value) + "\"" : "null";
    } else if constexpr (std::is_pointer_v<T>) {
        if (!value) return "null";
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%p", static_cast<const void*>(value));
        return buffer;
    } else if constexpr (std::is_floating_point_v<T>) {
        std::ostringstream s;
        s << value;
        return s.str();
    } else {
        return std::to_string(value);
    }
}

template <class R, class... A> R Record(const char* name, const std::tuple<A...>& args)
{
    CBrindleFake::Call call{name, {}};
    std::apply([&call](const auto&... a) { (call.args.push_back(Text(a)), ...); }, args);
    CBrindleFake* fake = g_active.load();
    const int64_t result = fake ? fake->Record(std::move(call)) : 0;
    // Void exports drop the result; the others convert the int64_t with static_cast to their own
    // return type.
    if constexpr (!std::is_void_v<R>) return static_cast<R>(result);
}

#define BRINDLE_FN(ret, name, params, args)                                                                            \
    ret Fake_##name params                                                                                             \
    {                                                                                                                  \
        return Record<ret>(#name, std::make_tuple args);                                                               \
    }
#define BRINDLE_STUB(ret, name, value)                                                                                 \
    ret Fake_##name(...)                                                                                               \
    {                                                                                                                  \
        return Record<ret>(#name, std::make_tuple());                                                                  \
    }
#include "board/brindle/exports.def"

} // namespace

CBrindleFake::CBrindleFake()
{
#define BRINDLE_FN(ret, name, params, args) m_api.name = &Fake_##name;
#define BRINDLE_STUB(ret, name, value)                                                                                 \
    m_api.name = &Fake_##name;                                                                                         \
    m_results[#name] = value;
#include "board/brindle/exports.def"
    g_active = this;
}

CBrindleFake::~CBrindleFake()
{
    CBrindleFake* self = this;
    // This clears g_active only if it still points here, so destroying an older fake leaves a
    // newer one active.
    g_active.compare_exchange_strong(self, nullptr);
}

void CBrindleFake::SetResult(const std::string& name, int64_t value)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_results[name] = value;
}

std::vector<CBrindleFake::Call> CBrindleFake::Calls() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_calls;
}

std::vector<CBrindleFake::Call> CBrindleFake::CallsOf(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<Call> out;
    for (const Call& c : m_calls)
        if (c.name == name) out.push_back(c);
    return out;
}

std::vector<std::string> CBrindleFake::Names() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> out;
    for (const Call& c : m_calls)
        out.push_back(c.name);
    return out;
}

void CBrindleFake::Clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_calls.clear();
}

int64_t CBrindleFake::Record(Call call)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The lookup comes before the push, so call.name is read before the call is moved into
    // m_calls.
    const auto it = m_results.find(call.name);
    m_calls.push_back(std::move(call));
    return it == m_results.end() ? 1 : it->second;
}
