// The allocator hooks of the test executables. They replace the C allocator and the global
// operator new and delete (or, under AddressSanitizer, ride on the sanitizer's own hooks), so that
// every allocator call made on a watched thread is counted and its stack kept, whether it comes
// from our code, from a library or from a plug-in module the test has loaded. A replacement can
// exist only once per program, so every test that watches a thread shares this one.
#include "support/AllocationGuard.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's hook interface (its header is not always installed).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*onAllocate) (const volatile void*, std::size_t),
                                                          void (*onRelease) (const volatile void*));
#endif

namespace
{
// Only the first 32 calls after the outermost counter is armed keep a stack of up to 48 frames;
// later calls are only counted.
constexpr int maxRecords = 32;
constexpr int maxFrames = 48;

struct Record
{
    std::size_t size;
    int depth;
    void* frames[maxFrames];
};

// All state is thread_local, so only the thread that armed a counter is watched, and allocator
// calls on other threads are ignored.
thread_local bool armed = false;
thread_local bool recording = false;
// callCount only grows; counters work from differences against it.
thread_local long long callCount = 0;
thread_local long long recordBase = 0; // the call count when the outermost counter was armed
thread_local Record records[maxRecords]; // the first calls since then

// The record slot is the call's distance from recordBase: with recordBase 10, the call made at
// callCount 41 goes to slot 31, and the one at 42 is counted but has no slot.
void note (std::size_t size) noexcept
{
    if (! armed || recording)
        return;
    recording = true; // backtrace() must not count itself
    if (const auto index = callCount - recordBase; index < maxRecords)
    {
        auto& record = records[index];
        record.size = size;
        // The depth is what backtrace filled, at most maxFrames.
        record.depth = backtrace (record.frames, maxFrames);
    }
    // The count rises whether or not a slot was free, so count() sees every call.
    ++callCount;
    recording = false;
}

// backtrace() loads the unwinder on its first call, which allocates: do that before any test.
[[maybe_unused]] const int unwinderLoaded = []
{
    void* frames[2];
    return backtrace (frames, 2);
}();
} // namespace

#if defined(__SANITIZE_ADDRESS__)
namespace
{
// Under the sanitizer the hooks only observe; size 0 marks a release, and releasing null is not
// counted.
void onAllocate (const volatile void*, std::size_t size)
{
    note (size);
}
void onRelease (const volatile void* p)
{
    if (p != nullptr)
        note (0);
}
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocate, onRelease);
} // namespace
#else
extern "C"
{
    // glibc's own entry points; the replacements forward to them so they do not call themselves.
    void* __libc_malloc (std::size_t) noexcept;
    void* __libc_calloc (std::size_t, std::size_t) noexcept;
    void* __libc_realloc (void*, std::size_t) noexcept;
    void* __libc_memalign (std::size_t, std::size_t) noexcept;
    void* __libc_valloc (std::size_t) noexcept;
    void* __libc_pvalloc (std::size_t) noexcept;
    void __libc_free (void*) noexcept;

    void* malloc (std::size_t size) noexcept
    {
        note (size);
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        note (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size) noexcept
    {
        note (size);
        return __libc_realloc (p, size);
    }

    void free (void* p) noexcept
    {
        // free (nullptr) is not counted, the same as release below.
        if (p != nullptr)
            note (0);
        __libc_free (p);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        note (size);
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        note (size);
        // The alignment must be a power of two and a multiple of sizeof (void*): 16 passes, 12
        // fails because 12 & 11 is 8, and 4 fails where pointers are 8 bytes. The call is counted
        // even when rejected.
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        note (size);
        return __libc_memalign (alignment, size);
    }

    void* valloc (std::size_t size) noexcept
    {
        note (size);
        return __libc_valloc (size);
    }

    void* pvalloc (std::size_t size) noexcept
    {
        note (size);
        return __libc_pvalloc (size);
    }
}

namespace
{
// Counts the size as asked, then turns size 0 into 1 so that each new returns its own non-null
// pointer; alignments beyond max_align_t go through memalign.
void* allocate (std::size_t size, std::size_t alignment = 0)
{
    note (size);
    if (size == 0)
        size = 1;
    void* p = alignment > alignof (std::max_align_t) ? __libc_memalign (alignment, size) : __libc_malloc (size);
    // The throwing forms of operator new pass bad_alloc on; the nothrow forms below catch it and
    // return nullptr.
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void release (void* p) noexcept
{
    if (p != nullptr)
        note (0);
    __libc_free (p);
}
} // namespace

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return allocate (size, (std::size_t) a);
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return allocate (size, (std::size_t) a);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size, (std::size_t) a);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size, (std::size_t) a);
    }
    catch (...)
    {
        return nullptr;
    }
}
void operator delete (void* p) noexcept
{
    release (p);
}
void operator delete[] (void* p) noexcept
{
    release (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    release (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    release (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    release (p);
}
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    release (p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    release (p);
}
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release (p);
}
#endif

namespace
{
/** Function symbols of one ELF file, from its full symbol table: a plug-in module exports almost
    nothing, so dladdr alone cannot name its functions. */
class ModuleSymbols
{
public:
    // Reads the whole file; a file too short or without the ELF magic leaves no functions, and
    // nameAt then always returns empty. Only 64-bit headers are read.
    explicit ModuleSymbols (const std::string& path)
    {
        std::ifstream file (path, std::ios::binary);
        const std::vector<char> image { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
        if (image.size() < sizeof (Elf64_Ehdr) || std::memcmp (image.data(), ELFMAG, SELFMAG) != 0)
            return;
        const auto* header = reinterpret_cast<const Elf64_Ehdr*> (image.data());
        // A shared object's symbol values are offsets from its load base; an executable's are
        // absolute addresses.
        relative = header->e_type == ET_DYN;
        const auto* sections = reinterpret_cast<const Elf64_Shdr*> (image.data() + header->e_shoff);
        // The full symbol table is searched first; the dynamic one is used only when it yielded no
        // functions, because the loop stops once functions is non-empty.
        for (const int wanted : { SHT_SYMTAB, SHT_DYNSYM })
        {
            for (int i = 0; i < header->e_shnum && functions.empty(); ++i)
            {
                const auto& table = sections[i];
                if ((int) table.sh_type != wanted)
                    continue;
                // A symbol table's sh_link is the index of its string table.
                const char* names = image.data() + sections[table.sh_link].sh_offset;
                const auto* symbols = reinterpret_cast<const Elf64_Sym*> (image.data() + table.sh_offset);
                // Value-zero symbols are skipped; sizes are floored at 1 so a zero-size symbol
                // still matches its own address.
                for (std::size_t s = 0; s < table.sh_size / sizeof (Elf64_Sym); ++s)
                    if (ELF64_ST_TYPE (symbols[s].st_info) == STT_FUNC && symbols[s].st_value != 0)
                        functions.push_back (
                            { symbols[s].st_value, std::max<std::uint64_t> (symbols[s].st_size, 1), names + symbols[s].st_name });
            }
        }
        // Sorted by start for the binary search in nameAt.
        std::sort (functions.begin(), functions.end(), [] (const auto& a, const auto& b) { return a.start < b.start; });
    }

    // Finds the last function starting at or before the address and names it only if the address
    // lies within its size: with functions at 0x100 (size 0x20) and 0x200, address 0x130 names
    // nothing.
    std::string nameAt (std::uintptr_t address, std::uintptr_t base) const
    {
        const std::uint64_t at = relative ? address - base : address;
        auto next = std::upper_bound (functions.begin(), functions.end(), at,
                                      [] (std::uint64_t a, const Function& f) { return a < f.start; });
        if (next == functions.begin())
            return {};
        const auto& f = *std::prev (next);
        return at < f.start + f.size ? f.name : std::string();
    }

private:
    struct Function
    {
        std::uint64_t start, size;
        std::string name;
    };
    std::vector<Function> functions;
    bool relative = true;
};

// Falls back to the raw name when it is not a mangled C++ name.
std::string demangled (const std::string& name)
{
    int status = 0;
    char* text = abi::__cxa_demangle (name.c_str(), nullptr, nullptr, &status);
    std::string result = status == 0 && text != nullptr ? text : name;
    std::free (text);
    return result;
}

// Each object file is parsed once and cached by path, under a mutex since any thread may
// symbolise.
std::string symbolise (void* returnAddress)
{
    static std::mutex mutex;
    static std::map<std::string, ModuleSymbols> modules;

    // The call instruction lies just before the return address.
    const auto address = reinterpret_cast<std::uintptr_t> (returnAddress) - 1;
    Dl_info info {};
    // An address outside every loaded object reads as "?".
    if (dladdr (reinterpret_cast<void*> (address), &info) == 0 || info.dli_fname == nullptr)
        return "?";

    Dl_info self {};
    dladdr (reinterpret_cast<void*> (&symbolise), &self);
    // The main program is recognised by its load base and read through /proc/self/exe, which names
    // the executable the process runs.
    const std::string path = info.dli_fbase == self.dli_fbase ? "/proc/self/exe" : info.dli_fname;

    const std::lock_guard lock (mutex);
    auto module = modules.find (path);
    if (module == modules.end())
        module = modules.emplace (path, ModuleSymbols (path)).first;
    std::string name = module->second.nameAt (address, reinterpret_cast<std::uintptr_t> (info.dli_fbase));
    // Without a match in the file's own symbols, dladdr's exported name is used.
    if (name.empty() && info.dli_sname != nullptr)
        name = info.dli_sname;
    const std::string file = info.dli_fname;
    // The result has the form "name (file)" with the file's base name, which is what the realtime
    // test's ends_with checks on module frames match.
    return (name.empty() ? std::string ("?") : demangled (name)) + " (" + file.substr (file.find_last_of ('/') + 1) + ")";
}
} // namespace

namespace vesk::test
{
bool AllocatorCall::stackContains (const std::string& text) const
{
    return std::any_of (stack.begin(), stack.end(),
                        [&] (const std::string& frame) { return frame.find (text) != std::string::npos; });
}

std::string AllocatorCall::describe() const
{
    std::string text = size == 0 ? "a release" : std::to_string (size) + " bytes";
    for (const auto& frame : stack)
        text += "\n    " + frame;
    return text;
}

// Only the outermost counter sets recordBase, so nested counters index the same records; each
// keeps its own start and whether it found the thread armed.
ScopedAllocationCounter::ScopedAllocationCounter() noexcept : start (callCount), wasArmed (armed)
{
    if (! armed)
        recordBase = callCount;
    armed = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    // Restoring rather than clearing keeps an outer counter armed when an inner one ends.
    armed = wasArmed;
}

int ScopedAllocationCounter::count() const noexcept
{
    // Counts every call since construction, including those past the recorded slots.
    return (int) (callCount - start);
}

std::vector<AllocatorCall> ScopedAllocationCounter::calls() const
{
    const bool wasRecording = recording;
    recording = true; // what we allocate here is not the watched code's
    std::vector<AllocatorCall> result;
    // Calls past the last slot have no stack: with start at recordBase + 5 and callCount at
    // recordBase + 40, this returns 27 calls while count() is 35.
    const long long end = std::min (callCount, recordBase + maxRecords);
    for (long long index = start; index < end; ++index)
    {
        const auto& record = records[index - recordBase];
        AllocatorCall call;
        call.size = record.size;
        for (int f = 0; f < record.depth; ++f)
            call.stack.push_back (symbolise (record.frames[f]));
        result.push_back (std::move (call));
    }
    recording = wasRecording;
    return result;
}

std::string ScopedAllocationCounter::describe() const
{
    // The count given is the full one, which may exceed the number of calls with a stack.
    const auto seen = calls();
    if (seen.empty())
        return "no allocator call";
    return std::to_string (count()) + " allocator call(s); the first: " + seen.front().describe();
}
} // namespace vesk::test
