// A tiny module the library-loading tests load by its ".dll" name.
extern "C" __attribute__((visibility("default"))) int KernelTestAnswer()
{
    return 42;
}
