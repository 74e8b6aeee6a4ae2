# The shader fuzz targets' common link: the shader area brings the shader
# system and the shader assets with it, so the GPU interface (with its null
# back end) and the resource manager over the content database come too; the
# compiler's shaderc stand-in is linked as the module links it. Targets of
# areas built over the shaders name those areas after AREAS.
include_guard(GLOBAL)

#   quoravel_add_shader_fuzzer(Name [AREAS Foundation/Materials ...])
function(quoravel_add_shader_fuzzer name)
  cmake_parse_arguments(ARG "" "" "AREAS" ${ARGN})
  quoravel_add_fuzzer(${name}
    AREAS Foundation/Core Foundation/Shaders Foundation/Rhi/Null Foundation/Vfs Foundation/Content Foundation/Resource
          ${ARG_AREAS}
    LIBS shaderc_combined glslang SPIRV MachineIndependent GenericCodeGen OGLCompiler OSDependent SPIRV-Tools-opt
         SPIRV-Tools)
  # The interface's own sources, without the Vulkan back end below them,
  # compiled once for all these targets.
  if(NOT TARGET fuzz_rhi_interface)
    file(GLOB rhi_interface CONFIGURE_DEPENDS "${QUORAVEL_ROOT}/Code/Foundation/Rhi/*.cpp")
    add_library(fuzz_rhi_interface OBJECT ${rhi_interface})
    set_target_properties(fuzz_rhi_interface PROPERTIES UNITY_BUILD ${QUORAVEL_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE 8)
    target_include_directories(fuzz_rhi_interface PRIVATE "${QUORAVEL_ROOT}/Code")
    target_compile_options(fuzz_rhi_interface PRIVATE ${QUORAVEL_FUZZ_LIBRARY_FLAGS} -fno-exceptions
                           -ffile-prefix-map=${QUORAVEL_ROOT}/=)
  endif()
  target_link_libraries(${name} PRIVATE fuzz_rhi_interface)
endfunction()
