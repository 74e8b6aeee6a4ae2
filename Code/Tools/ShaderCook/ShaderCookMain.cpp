/*
 * Passes the arguments on and returns the tool's result as exit code.
 */
#include "Tools/ShaderCook/ShaderCook.h"

int main(int argc, char** argv)
{
    return tools::shadercook::RunShaderCook(argc, argv);
}
