// Records which functions of a program run, in the order of their first call, for tools/text-order.
//
// Linked into every program of a build configured with VIGILEX_RECORD_CALLS, whose code is compiled with
// -finstrument-functions: the compiler then calls __cyg_profile_func_enter on entry to every function, inlined
// ones included. Each function's address is kept once; at exit the program writes them, in the order they were
// first called, to "$VIGILEX_CALL_LOG.<program>.<pid>", a line "<object file> <offset from its load address>"
// each. Without VIGILEX_CALL_LOG nothing is written.

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define VIGILEX_NOT_RECORDED __attribute__((no_instrument_function))

namespace {

// Open addressing over a table far larger than the functions of the program, so it never fills; a function
// whose address is already in the table returns after one or two loads.
constexpr std::uint32_t slotCount = 1U << 18;
std::atomic<std::uintptr_t> slots[slotCount];
std::uintptr_t firstCalls[slotCount];
std::atomic<std::uint32_t> recorded{0};

VIGILEX_NOT_RECORDED std::uint32_t slotOf(std::uintptr_t address)
{
    return static_cast<std::uint32_t>((address >> 4U) * 2654435761U) & (slotCount - 1);
}

VIGILEX_NOT_RECORDED void record(std::uintptr_t address)
{
    for (std::uint32_t slot = slotOf(address);; slot = (slot + 1) & (slotCount - 1)) {
        std::uintptr_t current = slots[slot].load(std::memory_order_relaxed);
        if (current == address) {
            return;
        }
        if (current == 0) {
            if (slots[slot].compare_exchange_strong(current, address)) {
                const std::uint32_t index = recorded.fetch_add(1);
                if (index < slotCount) {
                    firstCalls[index] = address;
                }
                return;
            }
            if (current == address) {
                return;
            }
        }
    }
}

VIGILEX_NOT_RECORDED __attribute__((destructor)) void writeLog()
{
    const char *prefix = std::getenv("VIGILEX_CALL_LOG");
    if (prefix == nullptr || *prefix == '\0') {
        return;
    }
    char program[1024] = {};
    if (readlink("/proc/self/exe", program, sizeof program - 1) < 0) {
        return;
    }
    const char *name = std::strrchr(program, '/');
    char path[4096];
    std::snprintf(path, sizeof path, "%s.%s.%d", prefix, name != nullptr ? name + 1 : program,
                  static_cast<int>(getpid()));
    std::FILE *log = std::fopen(path, "w");
    if (log == nullptr) {
        return;
    }
    const std::uint32_t count = std::min(recorded.load(), slotCount);
    for (std::uint32_t index = 0; index < count; ++index) {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void *>(firstCalls[index]), &info) != 0 && info.dli_fname != nullptr) {
            std::fprintf(
                log, "%s %lx\n", info.dli_fname,
                static_cast<unsigned long>(firstCalls[index] - reinterpret_cast<std::uintptr_t>(info.dli_fbase)));
        }
    }
    std::fclose(log);
}

} // namespace

extern "C" VIGILEX_NOT_RECORDED void __cyg_profile_func_enter(void *function, void * /*callSite*/)
{
    record(reinterpret_cast<std::uintptr_t>(function));
}

extern "C" VIGILEX_NOT_RECORDED void __cyg_profile_func_exit(void * /*function*/, void * /*callSite*/) {}
