/*
 * Each of the five template functions counts its call in the shared switch and then passes the
 * call on to the real library function of the same name. A not-ready or conversion-fails setting
 * in the switch answers 0 without calling the library.
 */
#include "feather/testing/template_switch.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace feather::testkit {

TemplateSwitch& Template()
{
    static TemplateSwitch s;
    return s;
}

} // namespace feather::testkit

namespace {

void* Real(const char* name)
{
    // The library is loaded once, on first use, and dlsym on its handle reaches the library's own
    // functions rather than these ones. A failed load or lookup aborts the test program.
    static void* library = dlopen(HALFTEMPLATE_FOLDER "/libtemplate.so", RTLD_NOW | RTLD_LOCAL);
    void* f = library ? dlsym(library, name) : nullptr;
    if (!f) {
        std::fprintf(stderr, "template library function %s not found\n", name);
        std::abort();
    }
    return f;
}

using ReadyFn = int (*)();
using ConvertFn = int (*)(unsigned char*, unsigned char*, int, int);

int Convert(const char* name, unsigned char* grey, unsigned char* out, int width, int height)
{
    auto& s = feather::testkit::Template();
    // A failing conversion is still counted.
    ++s.conversions;
    if (s.conversionFails) return 0;
    return reinterpret_cast<ConvertFn>(Real(name))(grey, out, width, height);
}

} // namespace

extern "C" {
int jfnjifhwowo0()
{
    auto& s = feather::testkit::Template();
    ++s.readyCalls;
    return s.notReady ? 0 : reinterpret_cast<ReadyFn>(Real("jfnjifhwowo0"))();
}
int jfnjifhwowo1(unsigned char* grey, unsigned char* out, int width, int height)
{
    return Convert("jfnjifhwowo1", grey, out, width, height);
}
int jfnjifhwowo2(unsigned char* grey, unsigned char* out, int width, int height)
{
    return Convert("jfnjifhwowo2", grey, out, width, height);
}
int jfnjifhwowo3(unsigned char* grey, unsigned char* out, int width, int height)
{
    return Convert("jfnjifhwowo3", grey, out, width, height);
}
int jfnjifhwowo4()
{
    // Release has no failure switch and is always passed on.
    ++feather::testkit::Template().releases;
    return reinterpret_cast<ReadyFn>(Real("jfnjifhwowo4"))();
}
}
