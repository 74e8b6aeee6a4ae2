// A shared library that the dynamic-library tests load and unload.
extern "C" __attribute__((visibility("default"))) int QuoravelFixtureAnswer()
{
    return 42;
}
