// The floor of the player's cold start: a program that opens a 1280 x 720
// SDL window, makes a Vulkan device and swap chain on it, presents one
// cleared frame and ends. It links SDL and the Vulkan loader only.
#include "Support/RawVulkanLoop.h"

#include <SDL.h>
#include <SDL_vulkan.h>
#include <cstdio>

int main(int, char**)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        std::fprintf(stderr, "floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("Floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1280, 720,
                                          SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
    if (window == nullptr)
    {
        std::fprintf(stderr, "floor: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    unsigned count = 0;
    SDL_Vulkan_GetInstanceExtensions(window, &count, nullptr);
    std::vector<char const*> extensions(count);
    SDL_Vulkan_GetInstanceExtensions(window, &count, extensions.data());
    int width = 0;
    int height = 0;
    SDL_Vulkan_GetDrawableSize(window, &width, &height);
    int result = 1;
    {
        quoravel::bench::RawVulkanLoop loop;
        auto const surface = [&](VkInstance instance, VkSurfaceKHR& made)
        { return SDL_Vulkan_CreateSurface(window, instance, &made) == SDL_TRUE ? VK_SUCCESS : VK_ERROR_UNKNOWN; };
        if (loop.open(extensions, surface, uint32_t(width), uint32_t(height), {0.08f, 0.09f, 0.12f, 1.0f}) &&
            loop.frame())
        {
            loop.waitIdle();
            result = 0;
        }
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return result;
}
