// stb_truetype's implementation, compiled once for the module. Its assertions
// are off: they would stop the program on untrusted font data that the
// module's own checks let through to stb's bounded readers.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_assert(x) ((void)0)
#include <stb/stb_truetype.h>
