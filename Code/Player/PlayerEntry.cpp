#include "Player/PlayerMain.h"

#include <malloc.h>

namespace
{

// Each thread's heap starts with this much room and keeps as much free at
// its top. Grown by the few pages each allocation asked for, every growth
// was an mprotect that holds the address space's lock against all other
// threads' page faults, and start-up's shader compiles on the driver's
// threads waited on it thousands of times. Pages of that room cost memory
// only once they are written.
constexpr int kHeapTopPad = 8 << 20;

} // namespace

int main(int argc, char** argv)
{
    mallopt(M_TOP_PAD, kHeapTopPad);
    return engine::player::PlayerMain(argc, argv);
}
