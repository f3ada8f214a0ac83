// Stands in for an application in the self-update tests: it runs, doing nothing, for the number of seconds
// its first argument gives (60 by default), so that a process can be seen running from a bundle.

#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char **argv)
{
    const long seconds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 60;
    std::this_thread::sleep_for(std::chrono::seconds(seconds > 0 ? seconds : 60));
    return 0;
}
