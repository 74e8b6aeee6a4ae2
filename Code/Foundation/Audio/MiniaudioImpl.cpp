// miniaudio's implementation, compiled once for the module, with the
// library's libvorbisfile data source (Debian's miniaudio_libvorbis.h) that
// VorbisBackendImpl.cpp offers to every decoder. The library's own Vorbis
// decoder stays off: it needs stb_vorbis, which is unsafe on damaged headers
// and decodes more than two channels wrongly.
#define MINIAUDIO_IMPLEMENTATION
// The module talks to devices and files only through its own context and
// file bridge; the rest of the library stays as Debian builds it.
#include <miniaudio.h>
#include <miniaudio_libvorbis.h>
