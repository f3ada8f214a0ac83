// A stand-in for an application's executable in tests: it does nothing until it is killed. With
// "--ignore-term" it ignores the polite request to quit (SIGTERM), so only a forced quit ends it.

#include <csignal>
#include <cstring>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--ignore-term") == 0) {
        std::signal(SIGTERM, SIG_IGN);
    }
    for (;;) {
        ::pause();
    }
}
