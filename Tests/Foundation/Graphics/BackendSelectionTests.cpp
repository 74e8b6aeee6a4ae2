/*
 * Checks how command-line arguments choose the graphics backend and its validation, and which text
 * names each backend. The two selection tests are tables of argument lists, turned into an
 * argc/argv pair for the function under test. Repeated switches are settled in opposite ways: the
 * first backend switch wins, but the last validation switch does. No device is created.
 */
#include "Foundation/Graphics/GraphicsDevice.h"

#include <gtest/gtest.h>
#include <vector>

namespace foundation::graphics
{
namespace
{

struct SelectionCase
{
    // The first entry stands for the program name, which the selection skips.
    std::vector<char const*> arguments;
    // The result expected when no argument is a backend switch.
    BackendType fallback;
    BackendType expected;
};

TEST(BackendSelection, FirstBackendSwitchDecides)
{
    SelectionCase const cases[] = {
        {{"player"}, BackendType::Vulkan, BackendType::Vulkan},
        {{"player"}, BackendType::WebGPU, BackendType::WebGPU},
        {{"player", "--null-gpu", "--vulkan"}, BackendType::Vulkan, BackendType::Null},
        {{"player", "--vk"}, BackendType::Null, BackendType::Vulkan},
        {{"player", "--vulkan"}, BackendType::Null, BackendType::Vulkan},
        {{"player", "--dx12"}, BackendType::Vulkan, BackendType::DX12},
        {{"player", "--d3d12"}, BackendType::Vulkan, BackendType::DX12},
        {{"player", "--webgpu"}, BackendType::Vulkan, BackendType::WebGPU},
        {{"player", "--wgpu", "--dx12"}, BackendType::Vulkan, BackendType::WebGPU},
        {{"player", "project", "--scene", "a.scene", "--null-gpu"}, BackendType::Vulkan, BackendType::Null},
        // Whole arguments only, case-sensitive.
        {{"player", "--vkx"}, BackendType::Null, BackendType::Null},
        {{"player", "--VULKAN"}, BackendType::Null, BackendType::Null},
        {{"player", "-vk"}, BackendType::Null, BackendType::Null},
        // The program name is not an argument.
        {{"--null-gpu"}, BackendType::Vulkan, BackendType::Vulkan},
    };
    for (SelectionCase const& test : cases)
    {
        // argv takes mutable pointers, hence the const_cast. They point at string literals, so the
        // called function must not write through them.
        std::vector<char*> argv;
        for (char const* argument : test.arguments)
            argv.push_back(const_cast<char*>(argument));
        SCOPED_TRACE(test.arguments.back());
        EXPECT_EQ(SelectBackendFromArguments(int(argv.size()), argv.data(), test.fallback), test.expected);
    }
    // With a count of 0 there is not even a program name, and the null array must not be read.
    EXPECT_EQ(SelectBackendFromArguments(0, nullptr, BackendType::WebGPU), BackendType::WebGPU);
}

TEST(BackendSelection, LastValidationSwitchDecides)
{
    struct Case
    {
        std::vector<char const*> arguments;
        bool expected;
    };
    Case const cases[] = {
        {{"player"}, false},
        {{"player", "--gpu-validation"}, true},
        {{"player", "--gpu-validation", "--no-gpu-validation"}, false},
        {{"player", "--no-gpu-validation", "--gpu-validation"}, true},
        {{"player", "--gpu-validation=1"}, false},
    };
    for (Case const& test : cases)
    {
        std::vector<char*> argv;
        for (char const* argument : test.arguments)
            argv.push_back(const_cast<char*>(argument));
        // The fallback is false throughout, so a true result can come only from a switch.
        EXPECT_EQ(SelectValidationFromArguments(int(argv.size()), argv.data(), false), test.expected);
    }
}

TEST(BackendSelection, DisplayNamesCoverUnknownValues)
{
    EXPECT_STREQ(BackendDisplayName(BackendType::Vulkan), "Vulkan");
    EXPECT_STREQ(BackendDisplayName(BackendType::DX12), "DX12");
    EXPECT_STREQ(BackendDisplayName(BackendType::Null), "Null");
    EXPECT_STREQ(BackendDisplayName(BackendType::WebGPU), "WebGPU");
    // A value outside the enumerators gives a placeholder text, not a null pointer.
    EXPECT_STREQ(BackendDisplayName(BackendType(9)), "?");
}

} // namespace
} // namespace foundation::graphics
