/*
 * Creates and maps one X window in the constructor and takes it down again in the destructor. A
 * failure at any step throws nothing: the constructor returns early and leaves the later fields
 * null or 0. A user therefore looks at window or handle() before relying on the object.
 */
#pragma once
// A bare X window on the test's display (Xvfb in CI), through Xlib loaded
// with dlopen so that only the tests that need it touch the library.
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace foundation::rhi::vk::testing
{

struct XlibTestWindow
{
    using OpenDisplay = void* (*)(char const*);
    using DefaultRoot = unsigned long (*)(void*);
    using CreateSimpleWindow = unsigned long (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned,
                                                 unsigned long, unsigned long);
    using MapWindow = int (*)(void*, unsigned long);
    using ResizeWindow = int (*)(void*, unsigned long, unsigned, unsigned);
    using Sync = int (*)(void*, int);
    using DestroyWindow = int (*)(void*, unsigned long);
    using CloseDisplay = int (*)(void*);

    XlibTestWindow(unsigned width = 64, unsigned height = 64)
    {
        // RTLD_NOW makes a library with unresolved symbols fail here and not at a later call.
        library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        openDisplay = reinterpret_cast<OpenDisplay>(dlsym(library, "XOpenDisplay"));
        defaultRoot = reinterpret_cast<DefaultRoot>(dlsym(library, "XDefaultRootWindow"));
        createWindow = reinterpret_cast<CreateSimpleWindow>(dlsym(library, "XCreateSimpleWindow"));
        mapWindow = reinterpret_cast<MapWindow>(dlsym(library, "XMapWindow"));
        resizeWindow = reinterpret_cast<ResizeWindow>(dlsym(library, "XResizeWindow"));
        sync = reinterpret_cast<Sync>(dlsym(library, "XSync"));
        destroyWindow = reinterpret_cast<DestroyWindow>(dlsym(library, "XDestroyWindow"));
        closeDisplay = reinterpret_cast<CloseDisplay>(dlsym(library, "XCloseDisplay"));
        // One missing function ends the setup before a display is opened, so the destructor has
        // only the library to close.
        if (openDisplay == nullptr || defaultRoot == nullptr || createWindow == nullptr || mapWindow == nullptr ||
            resizeWindow == nullptr || sync == nullptr || destroyWindow == nullptr || closeDisplay == nullptr)
            return;
        // The X server resets when its last client leaves and refuses
        // connections for a moment while it does.
        char const* name = std::getenv("DISPLAY");
        // At most 40 tries with 50 ms after each failure, so about 2 seconds in all.
        for (int attempt = 0; attempt < 40 && display == nullptr; ++attempt)
        {
            display = openDisplay(nullptr);
            // With no display named there is no server to wait for, so the first failure is final.
            if (display == nullptr && (name == nullptr || name[0] == '\0'))
                return;
            if (display == nullptr)
                usleep(50000);
        }
        if (display == nullptr)
            return;
        window = createWindow(display, defaultRoot(display), 0, 0, width, height, 0, 0, 0);
        mapWindow(display, window);
        // Waits until the server has handled the requests, so the window exists there before any
        // other connection uses it.
        sync(display, 0);
    }
    ~XlibTestWindow()
    {
        // The order matters: the window needs the open display, and both calls run code inside the
        // library.
        if (window != 0)
            destroyWindow(display, window);
        if (display != nullptr)
            closeDisplay(display);
        if (library != nullptr)
            dlclose(library);
    }
    // A copy would destroy the same window and close the same display twice.
    XlibTestWindow(XlibTestWindow const&) = delete;
    XlibTestWindow& operator=(XlibTestWindow const&) = delete;

    // Waits until the server has resized the window.
    void resize(unsigned width, unsigned height)
    {
        // Needs a fully successful constructor, since neither the function pointer nor the display
        // is checked.
        resizeWindow(display, window, width, height);
        sync(display, 0);
    }
    // The result is the window's numeric id in pointer form, not an address; it must not be
    // dereferenced.
    void* handle() const { return reinterpret_cast<void*>(window); }

    void* library = nullptr;
    OpenDisplay openDisplay = nullptr;
    DefaultRoot defaultRoot = nullptr;
    CreateSimpleWindow createWindow = nullptr;
    MapWindow mapWindow = nullptr;
    ResizeWindow resizeWindow = nullptr;
    Sync sync = nullptr;
    DestroyWindow destroyWindow = nullptr;
    CloseDisplay closeDisplay = nullptr;
    void* display = nullptr;
    unsigned long window = 0;
};

} // namespace foundation::rhi::vk::testing
