/*
 * Clears and presents a window's images with the fewest Vulkan objects that allow it. open()
 * builds everything once, frame() records, submits and presents one image, and the destructor
 * waits for the device and takes it all down. Two counters drive the loop: one alternates between
 * the two sets of commands and fence, the other walks through the acquire semaphores. Fences hold
 * the CPU back until a set can be reused, and semaphores order acquiring, drawing and presenting
 * on the GPU.
 */
#pragma once
// The floor of the window benchmarks: one Vulkan instance, device, swap chain
// and frame loop that clears and presents, written directly against Vulkan
// and nothing else (three FIFO images in B8G8R8A8_SRGB, two frames in flight,
// dynamic rendering).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>
#include <vulkan/vulkan.h>

namespace quoravel::bench
{

// Call open() once per object, since it overwrites its handles without releasing earlier ones, and
// call frame() and waitIdle() only after it has returned true.
class RawVulkanLoop
{
public:
    // The surface of the window is made by the caller, whose window system
    // names the instance extensions it needs.
    using SurfaceMaker = std::function<VkResult(VkInstance, VkSurfaceKHR&)>;

    // On failure it returns false and leaves what it has made in the members, where the destructor
    // finds and frees it. The extension names only have to live through the call.
    bool open(std::vector<char const*> const& instanceExtensions, SurfaceMaker const& makeSurface, uint32_t width,
              uint32_t height, std::array<float, 4> clear)
    {
        m_clear = clear;
        VkApplicationInfo application{VK_STRUCTURE_TYPE_APPLICATION_INFO};
        application.apiVersion = VK_API_VERSION_1_3;
        VkInstanceCreateInfo instance{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
        instance.pApplicationInfo = &application;
        instance.enabledExtensionCount = uint32_t(instanceExtensions.size());
        instance.ppEnabledExtensionNames = instanceExtensions.data();
        if (vkCreateInstance(&instance, nullptr, &m_instance) != VK_SUCCESS)
            return false;
        // Asks for a single device and takes the first one listed. With more present the call
        // returns VK_INCOMPLETE, which is positive and so passes the test; only negative results
        // are errors.
        uint32_t count = 1;
        if (vkEnumeratePhysicalDevices(m_instance, &count, &m_physical) < 0 || count == 0)
            return false;
        if (makeSurface(m_instance, m_surface) != VK_SUCCESS)
            return false;
        VkBool32 presentable = VK_FALSE;
        // Queue family 0 does all the work. The same index is left at zero in the queue and
        // command pool descriptions and passed to vkGetDeviceQueue, so the four must change
        // together.
        vkGetPhysicalDeviceSurfaceSupportKHR(m_physical, 0, m_surface, &presentable);
        if (!presentable)
            return false;

        float const priority = 1.0f;
        VkDeviceQueueCreateInfo queue{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
        queue.queueCount = 1;
        queue.pQueuePriorities = &priority;
        // Being part of Vulkan 1.3 does not switch these on. frame() needs the first for
        // vkCmdBeginRendering and the second for vkCmdPipelineBarrier2 and vkQueueSubmit2.
        VkPhysicalDeviceVulkan13Features features13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
        features13.dynamicRendering = VK_TRUE;
        features13.synchronization2 = VK_TRUE;
        char const* deviceExtensions[] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
        VkDeviceCreateInfo device{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
        device.pNext = &features13;
        device.queueCreateInfoCount = 1;
        device.pQueueCreateInfos = &queue;
        device.enabledExtensionCount = 1;
        device.ppEnabledExtensionNames = deviceExtensions;
        if (vkCreateDevice(m_physical, &device, nullptr, &m_device) != VK_SUCCESS)
            return false;
        vkGetDeviceQueue(m_device, 0, 0, &m_queue);

        VkSwapchainCreateInfoKHR chain{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
        chain.surface = m_surface;
        // This is a minimum: the driver may create more images, so the count is read back below
        // and the per-image arrays are sized from that.
        chain.minImageCount = 3;
        chain.imageFormat = VK_FORMAT_B8G8R8A8_SRGB;
        chain.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
        chain.imageExtent = {width, height};
        chain.imageArrayLayers = 1;
        chain.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        chain.preTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
        chain.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
        // FIFO is the one present mode that each implementation with surface support must offer,
        // so it is not queried first.
        chain.presentMode = VK_PRESENT_MODE_FIFO_KHR;
        chain.clipped = VK_TRUE;
        if (vkCreateSwapchainKHR(m_device, &chain, nullptr, &m_swapchain) != VK_SUCCESS)
            return false;
        m_extent = chain.imageExtent;
        // The first call only writes the count, replacing the device count it held, and the second
        // fills the array.
        vkGetSwapchainImagesKHR(m_device, m_swapchain, &count, nullptr);
        m_images.resize(count);
        vkGetSwapchainImagesKHR(m_device, m_swapchain, &count, m_images.data());
        // Each image adds one view and two semaphores, so the three arrays keep equal lengths; the
        // destructor walks them with one index.
        for (VkImage image : m_images)
        {
            VkImageViewCreateInfo view{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
            view.image = image;
            view.viewType = VK_IMAGE_VIEW_TYPE_2D;
            view.format = chain.imageFormat;
            view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            VkImageView handle = VK_NULL_HANDLE;
            vkCreateImageView(m_device, &view, nullptr, &handle);
            m_views.push_back(handle);
            m_acquired.push_back(semaphore());
            m_rendered.push_back(semaphore());
        }
        for (Frame& frame : m_frames)
        {
            VkCommandPoolCreateInfo pool{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
            // No flag for resetting single command buffers is set, so frame() resets the whole
            // pool instead.
            pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
            vkCreateCommandPool(m_device, &pool, nullptr, &frame.pool);
            VkCommandBufferAllocateInfo allocate{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
            allocate.commandPool = frame.pool;
            allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
            allocate.commandBufferCount = 1;
            vkAllocateCommandBuffers(m_device, &allocate, &frame.commands);
            VkFenceCreateInfo fence{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
            // Starts signaled because frame() waits before it has submitted anything; otherwise
            // the first wait would never end.
            fence.flags = VK_FENCE_CREATE_SIGNALED_BIT;
            vkCreateFence(m_device, &fence, nullptr, &frame.done);
        }
        return true;
    }

    // Also cleans up after an open() that stopped halfway: Vulkan's destroy calls ignore null
    // handles, and the instance, surface and device are tested on their own.
    ~RawVulkanLoop()
    {
        if (m_device != VK_NULL_HANDLE)
        {
            // The last frames may still be running, and nothing they use may be destroyed before
            // they end.
            vkDeviceWaitIdle(m_device);
            for (Frame& frame : m_frames)
            {
                vkDestroyFence(m_device, frame.done, nullptr);
                // Frees the command buffer allocated from the pool along with it.
                vkDestroyCommandPool(m_device, frame.pool, nullptr);
            }
            for (usize i = 0; i < m_views.size(); ++i)
            {
                vkDestroyImageView(m_device, m_views[i], nullptr);
                vkDestroySemaphore(m_device, m_acquired[i], nullptr);
                vkDestroySemaphore(m_device, m_rendered[i], nullptr);
            }
            // Takes its images with it, so they are not destroyed one by one. Swap chain before
            // device, and surface before instance, is the order Vulkan demands.
            vkDestroySwapchainKHR(m_device, m_swapchain, nullptr);
            vkDestroyDevice(m_device, nullptr);
        }
        if (m_surface != VK_NULL_HANDLE)
            vkDestroySurfaceKHR(m_instance, m_surface, nullptr);
        if (m_instance != VK_NULL_HANDLE)
            vkDestroyInstance(m_instance, nullptr);
    }

    // Returns false if no image could be acquired. The swap chain is not rebuilt, so a window
    // whose size made it out of date ends the loop.
    bool frame()
    {
        Frame& frame = m_frames[m_frameIndex];
        // Once this set's previous submission has finished, its pool may be reset. This also
        // limits the CPU to two frames ahead of the GPU.
        vkWaitForFences(m_device, 1, &frame.done, VK_TRUE, ~uint64_t(0));
        // Picked by a running slot because the image index is not known until the acquire returns.
        // With three images, the fourth call reuses semaphore 0, and the third call has already
        // waited for the submission that consumed it.
        VkSemaphore const acquired = m_acquired[m_slot];
        uint32_t image = 0;
        VkResult const result =
            vkAcquireNextImageKHR(m_device, m_swapchain, ~uint64_t(0), acquired, VK_NULL_HANDLE, &image);
        // A suboptimal result still delivers an image and signals the semaphore, so the frame goes
        // on.
        if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR)
            return false;
        // Reset only after a successful acquire: a return above leaves the fence signaled, and the
        // next call does not wait for a submission that never came.
        vkResetFences(m_device, 1, &frame.done);
        vkResetCommandPool(m_device, frame.pool, 0);
        VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(frame.commands, &begin);
        // The undefined old layout lets the driver discard the previous contents, which the clear
        // replaces anyway. The source stages include the one at which the submission waits for the
        // acquire semaphore, so the layout change cannot run before the image is available.
        transition(frame.commands, m_images[image], VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                   VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_MEMORY_WRITE_BIT,
                   VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                   VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT);
        VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        color.imageView = m_views[image];
        color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        color.clearValue.color = VkClearColorValue{{m_clear[0], m_clear[1], m_clear[2], m_clear[3]}};
        VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
        rendering.renderArea = {{0, 0}, m_extent};
        rendering.layerCount = 1;
        rendering.colorAttachmentCount = 1;
        rendering.pColorAttachments = &color;
        // Nothing is drawn in between: the load operation does the clearing and the store
        // operation keeps the result.
        vkCmdBeginRendering(frame.commands, &rendering);
        vkCmdEndRendering(frame.commands);
        // Presenting requires this layout. No destination access is named because the semaphore
        // given to the present covers what follows.
        transition(frame.commands, m_images[image], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                   VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                   VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT,
                   VK_PIPELINE_STAGE_2_BOTTOM_OF_PIPE_BIT, VK_ACCESS_2_NONE);
        vkEndCommandBuffer(frame.commands);

        VkSemaphoreSubmitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
        wait.semaphore = acquired;
        // Work from this stage on waits for the image; earlier stages may start before it.
        wait.stageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
        VkSemaphoreSubmitInfo signal{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
        // Chosen by image, not by slot: the present holds on to this semaphore, and getting the
        // same image back from an acquire shows that the earlier present has let go of it.
        signal.semaphore = m_rendered[image];
        // Covers the whole command buffer, the final layout change included, so the present cannot
        // overtake it.
        signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        VkCommandBufferSubmitInfo commands{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
        commands.commandBuffer = frame.commands;
        VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
        submit.waitSemaphoreInfoCount = 1;
        submit.pWaitSemaphoreInfos = &wait;
        submit.commandBufferInfoCount = 1;
        submit.pCommandBufferInfos = &commands;
        submit.signalSemaphoreInfoCount = 1;
        submit.pSignalSemaphoreInfos = &signal;
        // Signals the fence when the commands finish, which is what the call after next waits for.
        vkQueueSubmit2(m_queue, 1, &submit, frame.done);

        VkPresentInfoKHR present{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
        present.waitSemaphoreCount = 1;
        present.pWaitSemaphores = &m_rendered[image];
        present.swapchainCount = 1;
        present.pSwapchains = &m_swapchain;
        present.pImageIndices = &image;
        vkQueuePresentKHR(m_queue, &present);
        // The two counters wrap separately, at the image count and at two: with three images the
        // pairs run (0,0), (1,1), (2,0), (0,1).
        m_slot = (m_slot + 1) % uint32_t(m_images.size());
        m_frameIndex = (m_frameIndex + 1) % 2;
        return true;
    }

    // Lets a caller finish the outstanding GPU work before it ends its run.
    void waitIdle() { vkDeviceWaitIdle(m_device); }

private:
    // What one frame in flight owns. The pool and its buffer may be touched only while the fence
    // is signaled.
    struct Frame
    {
        VkCommandPool pool = VK_NULL_HANDLE;
        VkCommandBuffer commands = VK_NULL_HANDLE;
        VkFence done = VK_NULL_HANDLE;
    };

    // With no type structure chained this is a binary semaphore, the kind that acquiring and
    // presenting accept. The caller stores it in an array that the destructor clears.
    VkSemaphore semaphore()
    {
        VkSemaphoreCreateInfo create{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        VkSemaphore handle = VK_NULL_HANDLE;
        vkCreateSemaphore(m_device, &create, nullptr, &handle);
        return handle;
    }

    // Must be recorded outside vkCmdBeginRendering and vkCmdEndRendering, where layout changes are
    // not allowed.
    static void transition(VkCommandBuffer commands, VkImage image, VkImageLayout from, VkImageLayout to,
                           VkPipelineStageFlags2 srcStage, VkAccessFlags2 srcAccess, VkPipelineStageFlags2 dstStage,
                           VkAccessFlags2 dstAccess)
    {
        VkImageMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
        barrier.srcStageMask = srcStage;
        barrier.srcAccessMask = srcAccess;
        barrier.dstStageMask = dstStage;
        barrier.dstAccessMask = dstAccess;
        barrier.oldLayout = from;
        barrier.newLayout = to;
        // The image stays in one queue family, so no ownership is transferred.
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
        dependency.imageMemoryBarrierCount = 1;
        dependency.pImageMemoryBarriers = &barrier;
        vkCmdPipelineBarrier2(commands, &dependency);
    }

    using usize = std::size_t;
    VkInstance m_instance = VK_NULL_HANDLE;
    VkPhysicalDevice m_physical = VK_NULL_HANDLE;
    VkSurfaceKHR m_surface = VK_NULL_HANDLE;
    VkDevice m_device = VK_NULL_HANDLE;
    VkQueue m_queue = VK_NULL_HANDLE;
    VkSwapchainKHR m_swapchain = VK_NULL_HANDLE;
    VkExtent2D m_extent{};
    // Owned by the swap chain; the views below are this object's own.
    std::vector<VkImage> m_images;
    std::vector<VkImageView> m_views;
    // Indexed by m_slot, whereas m_rendered and m_views are indexed by the acquired image.
    std::vector<VkSemaphore> m_acquired;
    std::vector<VkSemaphore> m_rendered;
    // The length matches the modulus that advances m_frameIndex in frame().
    Frame m_frames[2];
    uint32_t m_frameIndex = 0;
    uint32_t m_slot = 0;
    std::array<float, 4> m_clear{};
};

} // namespace quoravel::bench
