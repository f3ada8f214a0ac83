// A stand-in for an application's executable in tests: it runs, doing nothing, for the number of seconds its
// argument gives (60 by default), so that a process can be seen running from a bundle and none is left behind
// for long. With "--ignore-term" it ignores the polite request to quit (SIGTERM), so only a forced quit ends it.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char **argv)
{
    long seconds = 60;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ignore-term") == 0) {
            std::signal(SIGTERM, SIG_IGN);
        } else if (const long value = std::strtol(argv[i], nullptr, 10); value > 0) {
            seconds = value;
        }
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return 0;
}
