// Calls a function that no library defines: it loads only with lazy binding.
extern "C" void QuoravelFixtureNowhere();

extern "C" __attribute__((visibility("default"))) void QuoravelFixtureCallNowhere()
{
    QuoravelFixtureNowhere();
}
