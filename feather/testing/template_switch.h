#pragma once
// The feathering tests' own definitions of the template library's five functions, which the module's code in
// the test program binds to instead of the library's: they pass every call on to the library loaded from its
// folder, unless a test asks for the library to be not ready or a conversion to fail, and they count the calls.
namespace feather::testkit {

struct TemplateSwitch
{
    bool notReady = false;
    bool conversionFails = false;
    int readyCalls = 0;
    int conversions = 0;
    int releases = 0;
};
// Reset by each test that uses it.
TemplateSwitch& Template();

} // namespace feather::testkit
