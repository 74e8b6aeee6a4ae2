// Runs the data-root search as a program of its own, so that tests can place
// the executable where they like: the search starts from the executable's
// directory. Usage: DataRootProbe <working directory>. Prints "root=<found>"
// on standard output; the search's error goes to standard error.

#include "Foundation/Core/Logging/ConsoleSink.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Vfs/DataRoot.h"

#include <unistd.h>

int main(int argc, char** argv)
{
    using namespace foundation;
    if (argc < 2 || chdir(argv[1]) != 0)
        return 2;
    core::ConsoleSink sink;
    core::GlobalLogger().AddSink(&sink);
    core::String const root = vfs::FindDataRoot();
    core::GlobalLogger().RemoveSink(&sink);
    core::String line(u8"root=");
    line.Append(root.View());
    line.PushBack(u8'\n');
    core::sys::ConsoleWrite(line.Data(), line.Size());
    return 0;
}
