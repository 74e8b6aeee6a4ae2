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
  # The interface's own sources, without the Vulkan back end below them.
  file(GLOB rhi_interface CONFIGURE_DEPENDS "${QUORAVEL_ROOT}/Code/Foundation/Rhi/*.cpp")
  target_sources(${name} PRIVATE ${rhi_interface})
endfunction()
