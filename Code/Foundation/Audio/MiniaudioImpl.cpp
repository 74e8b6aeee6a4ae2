// miniaudio's implementation, compiled once for the module. stb_vorbis's
// declarations come first: they switch the library's Ogg Vorbis decoding on,
// and libstb supplies its implementation.
#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#define MINIAUDIO_IMPLEMENTATION
// The module talks to devices and files only through its own context and
// file bridge; the rest of the library stays as Debian builds it.
#include <miniaudio.h>
