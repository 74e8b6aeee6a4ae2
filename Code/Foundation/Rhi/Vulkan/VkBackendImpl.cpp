/*
 * Creates the Vulkan instance, wraps each physical device in an adapter and turns native window
 * handles into surfaces. CreateBackend() allocates the back end and runs init(), which settles
 * validation and extensions first because vkCreateInstance needs both lists, and only then adds
 * the debug messenger and the adapters. The messenger feeds two process-wide counters that outlive
 * any single back end. Destroy() takes everything down in reverse and frees the object itself,
 * also after a failed init().
 */
#include "Foundation/Rhi/Vulkan/VkBackend.h"

#include "Foundation/Rhi/AdapterOrder.h"
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Vulkan/VkAdapter.h"
#include "Foundation/Rhi/Vulkan/VkSurface.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif


namespace foundation::rhi
{

namespace
{
#if defined(__SANITIZE_ADDRESS__)
// The loader unloads drivers and layers when the instance goes; what they leak
// is then reported from an unknown module, which no suppression can name.
// Sanitizer builds keep them mapped so such reports name the driver.
void KeepVulkanDriversMapped()
{
    // Visits every shared object mapped into the process; returning 0 from the callback keeps the
    // walk going.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) -> int {
            char const* name = info->dlpi_name;
            // RTLD_NOLOAD touches only libraries that are already mapped, and RTLD_NODELETE makes
            // them stay mapped when the loader later closes them. The returned handle is not
            // needed for that.
            if (name != nullptr && (std::strstr(name, "libvulkan_") != nullptr || std::strstr(name, "libVkLayer") != nullptr))
                dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}
#else
void KeepVulkanDriversMapped() {}
#endif
} // namespace

} // namespace foundation::rhi

namespace foundation::rhi::vk
{

namespace
{
constexpr char kValidationLayer[] = "VK_LAYER_KHRONOS_validation";
constexpr char kXlibSurfaceExtension[] = "VK_KHR_xlib_surface";
constexpr char kWaylandSurfaceExtension[] = "VK_KHR_wayland_surface";

// Atomic because Vulkan calls the messenger on whichever thread made the call that raised the
// message. Nothing resets them, so a caller interested in one stretch of work has to compare
// values from before and after.
std::atomic<u32> g_validationErrors{0};
std::atomic<u32> g_validationWarnings{0};

VKAPI_ATTR VkBool32 VKAPI_CALL DebugCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                             VkDebugUtilsMessageTypeFlagsEXT, 
                                             VkDebugUtilsMessengerCallbackDataEXT const* data, void*)
{
    // A missing message is still counted and logged, as an empty string.
    char const* message = data != nullptr && data->pMessage != nullptr ? data->pMessage : "";
    // The error bit is tested first, so one message raises one counter only.
    if ((severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) != 0)
    {
        g_validationErrors.fetch_add(1);
        std::fprintf(stderr, "[Vulkan ERROR] %s\n", message);
        LogErrorf("[Vulkan ERROR] %s", message);
    }
    else if ((severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) != 0)
    {
        g_validationWarnings.fetch_add(1);
        std::fprintf(stderr, "[Vulkan WARN] %s\n", message);
        LogWarningf("[Vulkan WARN] %s", message);
    }
    // False: the call that raised the message goes on.
    return VK_FALSE;
}

bool HasInstanceExtension(core::Array<VkExtensionProperties> const& available, char const* name)
{
    for (usize i = 0; i < available.Size(); ++i)
    {
        if (std::strcmp(available[i].extensionName, name) == 0)
            return true;
    }
    return false;
}

char const* PlatformName(SurfacePlatform platform)
{
    switch (platform)
    {
    case SurfacePlatform::X11: return "X11";
    case SurfacePlatform::Wayland: return "Wayland";
    case SurfacePlatform::Win32: return "Win32";
    case SurfacePlatform::Cocoa: return "Cocoa";
    default: return "Unknown";
    }
}

// Owns the instance, the messenger and the adapters. Destroy() must be the last call, because it
// deletes the object.
class VkBackendImpl final : public Backend
{
public:
    explicit VkBackendImpl(core::IAllocator& allocator)
        : m_allocator(allocator), m_adapters(allocator), m_preferred(allocator)
    {
    }

    // Returns 0 on success and 1 on failure. Each failure happens before an instance exists, so
    // Destroy() then has no Vulkan objects to release. Finding no physical device is not a
    // failure: the adapter list is simply empty.
    int init(bool validation, core::StringView pipelineCacheFile)
    {
        if (validation)
        {
            u32 layerCount = 0;
            vkEnumerateInstanceLayerProperties(&layerCount, nullptr);
            core::Array<VkLayerProperties> layers(m_allocator);
            layers.Resize(layerCount);
            vkEnumerateInstanceLayerProperties(&layerCount, layers.Data());
            // m_validationEnabled records what is really available, not what was asked for. The
            // extension list, the layer list, the messenger and the adapters all follow it.
            for (u32 i = 0; i < layerCount; ++i)
            {
                if (std::strcmp(layers[i].layerName, kValidationLayer) == 0)
                    m_validationEnabled = true;
            }
            if (!m_validationEnabled)
                LogInfof("[Vulkan] validation was asked for, but VK_LAYER_KHRONOS_validation is not installed: "
                         "running without it");
        }
        if (m_validationEnabled)
            std::fprintf(stderr, "[Vulkan] validation layers: ENABLED - this build has device validation enabled, "
                                 "which is known to be slow. For real numbers use a build with device validation "
                                 "disabled (RelWithDebInfo, or --no-gpu-validation).\n");
        else
            std::fprintf(stderr, "[Vulkan] validation layers: DISABLED\n");

        VkApplicationInfo application{VK_STRUCTURE_TYPE_APPLICATION_INFO};
        application.pApplicationName = "QuoravelEngine";
        application.applicationVersion = VK_MAKE_VERSION(1, 0, 0);
        application.pEngineName = "QuoravelEngine";
        application.engineVersion = VK_MAKE_VERSION(1, 0, 0);
        application.apiVersion = VK_API_VERSION_1_3;

        u32 extensionCount = 0;
        vkEnumerateInstanceExtensionProperties(nullptr, &extensionCount, nullptr);
        core::Array<VkExtensionProperties> available(m_allocator);
        available.Resize(extensionCount);
        vkEnumerateInstanceExtensionProperties(nullptr, &extensionCount, available.Data());

        // Four is the most that can be added below: the surface base, xlib, wayland and debug
        // utils. Another extension needs a larger array.
        char const* extensions[4];
        u32 enabled = 0;
        extensions[enabled++] = VK_KHR_SURFACE_EXTENSION_NAME;
        if (HasInstanceExtension(available, kXlibSurfaceExtension))
        {
            extensions[enabled++] = kXlibSurfaceExtension;
            m_xlibSurfaces = true;
        }
        if (HasInstanceExtension(available, kWaylandSurfaceExtension))
        {
            extensions[enabled++] = kWaylandSurfaceExtension;
            m_waylandSurfaces = true;
        }
        // One platform extension is enough. The two flags are kept because CreateSurface() may
        // only use an extension that was enabled here.
        if (!m_xlibSurfaces && !m_waylandSurfaces)
        {
            LogErrorf("VkBackend: no surface extension available (need xlib or wayland)");
            return 1;
        }
        // The query above passed no layer name, so it does not list what the validation layer
        // itself provides. With that layer on, the extension is therefore added without looking
        // for it.
        if (m_validationEnabled || HasInstanceExtension(available, VK_EXT_DEBUG_UTILS_EXTENSION_NAME))
            extensions[enabled++] = VK_EXT_DEBUG_UTILS_EXTENSION_NAME;

        char const* layers[] = {kValidationLayer};
        VkInstanceCreateInfo create{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
        create.pApplicationInfo = &application;
        create.enabledExtensionCount = enabled;
        create.ppEnabledExtensionNames = extensions;
        create.enabledLayerCount = m_validationEnabled ? 1 : 0;
        create.ppEnabledLayerNames = m_validationEnabled ? layers : nullptr;
        VkResult const result = vkCreateInstance(&create, nullptr, &m_instance);
        if (result != VK_SUCCESS)
        {
            LogErrorf("VkBackend: vkCreateInstance failed (%d)", int(result));
            // Destroy() decides by this handle whether there is an instance to destroy, so it must
            // not hold a leftover value.
            m_instance = VK_NULL_HANDLE;
            return 1;
        }
        // Has to follow vkCreateInstance: the drivers and layers are mapped by then, and libraries
        // not yet mapped would be passed over.
        KeepVulkanDriversMapped();

        // The messenger needs a live instance, so messages raised inside vkCreateInstance do not
        // reach DebugCallback. Without validation no messenger is made, even if the debug utils
        // extension was enabled.
        if (m_validationEnabled)
        {
            auto createMessenger = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
                vkGetInstanceProcAddr(m_instance, "vkCreateDebugUtilsMessengerEXT"));
            if (createMessenger != nullptr)
            {
                VkDebugUtilsMessengerCreateInfoEXT messenger{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
                // Info and verbose messages are not requested, which matches the two severities
                // DebugCallback handles.
                messenger.messageSeverity =
                    VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
                messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                        VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                        VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
                messenger.pfnUserCallback = DebugCallback;
                createMessenger(m_instance, &messenger, nullptr, &m_messenger);
            }
        }

        u32 deviceCount = 0;
        vkEnumeratePhysicalDevices(m_instance, &deviceCount, nullptr);
        core::Array<VkPhysicalDevice> devices(m_allocator);
        devices.Resize(deviceCount);
        if (deviceCount > 0)
            vkEnumeratePhysicalDevices(m_instance, &deviceCount, devices.Data());
        for (u32 i = 0; i < deviceCount; ++i)
        {
            VkAdapterImpl* adapter =
                m_allocator.New<VkAdapterImpl>(m_instance, devices[i], m_validationEnabled, m_allocator);
            adapter->setPipelineCacheFile(pipelineCacheFile);
            m_adapters.PushBack(adapter);
            m_preferred.PushBack(adapter);
        }
        // Sorts only the list handed to callers; m_adapters keeps the order in which Vulkan
        // reported the devices.
        SortAdaptersByPreference(m_preferred);
        m_initialized = true;
        return 0;
    }

    // The span points into m_preferred, so it and the adapters in it are valid until Destroy().
    Span<Adapter* const> EnumerateAdapters() override
    {
        return Span<Adapter* const>(m_preferred.Data(), m_preferred.Size());
    }

    // Picks one window system and tries only that one; there is no fallback to the other. `out` is
    // null on every error return.
    ErrorCode CreateSurface(void* windowHandle, void* displayHandle, Surface*& out,
                            SurfacePlatform platform) override
    {
        out = nullptr;
        if (windowHandle == nullptr)
        {
            LogErrorf("VkBackend: window handle is null");
            return ErrorCode::InvalidArgument;
        }
        bool const guessed = platform == SurfacePlatform::Unknown;
        if (guessed)
        {
            char waylandDisplay[1024] = {};
            char const* value = std::getenv("WAYLAND_DISPLAY");
            if (value != nullptr)
                std::snprintf(waylandDisplay, sizeof(waylandDisplay), "%s", value);
            // With the wayland extension enabled and WAYLAND_DISPLAY set to wayland-0, the guess
            // is Wayland. With the variable unset or empty, or the extension absent, it is X11,
            // even if xlib surfaces are not available either.
            platform = m_waylandSurfaces && waylandDisplay[0] != '\0' ? SurfacePlatform::Wayland : SurfacePlatform::X11;
        }
        LogInfof("[RHI] Vulkan surface WSI: %s (%s)", PlatformName(platform), guessed ? "guessed" : "from shell");

        bool triedWayland = false;
        bool triedX11 = false;
        VkSurfaceKHR surface = VK_NULL_HANDLE;
        // Starts as a failure so that a platform matching neither branch, such as Win32 or X11
        // without its extension, ends in the error below with both tried flags at 0.
        VkResult result = VK_ERROR_INITIALIZATION_FAILED;
        if (platform == SurfacePlatform::Wayland && m_waylandSurfaces)
        {
            triedWayland = true;
            result = createWaylandSurface(m_instance, displayHandle, windowHandle, surface);
        }
        else if (platform == SurfacePlatform::X11 && m_xlibSurfaces)
        {
            triedX11 = true;
            result = createXlibSurface(m_instance, displayHandle, windowHandle, surface);
        }
        if (result != VK_SUCCESS || surface == VK_NULL_HANDLE)
        {
            LogErrorf("VkBackend: surface creation failed (platform=%d, tried wayland=%d, x11=%d)", int(platform),
                      int(triedWayland), int(triedX11));
            return ErrorCode::Unknown;
        }
        out = m_allocator.New<VkSurfaceImpl>(m_instance, surface);
        return ErrorCode::Ok;
    }

    // Vulkan requires all objects made from an instance to be destroyed before it, so devices and
    // surfaces must be gone before this call.
    void Destroy() override
    {
        // Adapters are deleted through m_adapters alone. m_preferred holds the same pointers, and
        // deleting through it as well would free them twice.
        for (usize i = 0; i < m_adapters.Size(); ++i)
            m_allocator.Delete(m_adapters[i]);
        m_adapters.Clear();
        m_preferred.Clear();
        // The messenger belongs to the instance, and its destroy function is looked up through it,
        // so this precedes vkDestroyInstance.
        if (m_messenger != VK_NULL_HANDLE)
        {
            auto destroyMessenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
                vkGetInstanceProcAddr(m_instance, "vkDestroyDebugUtilsMessengerEXT"));
            if (destroyMessenger != nullptr)
                destroyMessenger(m_instance, m_messenger, nullptr);
        }
        if (m_instance != VK_NULL_HANDLE)
            vkDestroyInstance(m_instance, nullptr);
        // Nothing may touch a member after this line.
        m_allocator.Delete(this);
    }

private:
    core::IAllocator& m_allocator;
    VkInstance m_instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT m_messenger = VK_NULL_HANDLE;
    bool m_validationEnabled = false;
    // The owning list, with the concrete type.
    core::Array<VkAdapterImpl*> m_adapters;
    // The same adapters in order of preference, as the interface type that EnumerateAdapters()
    // returns.
    core::Array<Adapter*> m_preferred;
    bool m_xlibSurfaces = false;
    bool m_waylandSurfaces = false;
};

} // namespace

ErrorCode CreateBackend(VkBackendDesc const& desc, Backend*& out, core::IAllocator& allocator)
{
    out = nullptr;
    VkBackendImpl* backend = allocator.New<VkBackendImpl>(allocator);
    if (backend == nullptr)
        return ErrorCode::OutOfMemory;
    if (backend->init(desc.validation, desc.pipelineCacheFile.View()) != 0)
    {
        // Destroy() rather than a plain delete, since it copes with a partly built back end and
        // frees the object too.
        backend->Destroy();
        return ErrorCode::Unknown;
    }
    out = backend;
    return ErrorCode::Ok;
}

u32 ValidationErrorCount() noexcept
{
    return g_validationErrors.load();
}

u32 ValidationWarningCount() noexcept
{
    return g_validationWarnings.load();
}

} // namespace foundation::rhi::vk
