// JUCE opens the X libraries at run time and closes them at shutdown, after which LeakSanitizer
// cannot tell whose allocations it sees. Keeping them mapped lets it name them, and the
// suppressions below then cover those system libraries' own caches, and nothing of ours.
#include <dlfcn.h>

#include <initializer_list>

namespace
{
const bool xLibrariesStayMapped = []
{
    for (const char* name :
         { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXrandr.so.2", "libXinerama.so.1", "libXrender.so.1" })
        dlopen (name, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    return true;
}();
} // namespace

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libX11.so\n"
           "leak:libxcb.so\n"
           "leak:libXext.so\n"
           "leak:libXcursor.so\n"
           "leak:libXrandr.so\n"
           "leak:libXinerama.so\n"
           "leak:libXrender.so\n";
}
