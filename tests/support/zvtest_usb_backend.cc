// A backend named "usb" for private CUPS servers in tests: it swallows the job's data and ends.
// When the file "<ZVUSBBACKEND_CONTROL>/hold" exists it first reports what that file holds (for
// example "STATE: +offline-report") and keeps the job running until the file is gone or a
// minute has passed, so a test can see the printer busy or offline.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

int main(int argc, char **argv) {
    if (argc == 1) {
        std::puts("direct usb \"Unknown\" \"Zorvan test USB backend\"");
        return 0;
    }
    char buffer[4096];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {}
    const char *control = std::getenv("ZVUSBBACKEND_CONTROL");
    if (control == nullptr) return 0;
    const std::string hold = std::string(control) + "/hold";
    std::ifstream in(hold);
    if (!in) return 0;
    std::ostringstream text;
    text << in.rdbuf();
    if (!text.str().empty()) {
        std::fprintf(stderr, "%s\n", text.str().c_str());
        std::fflush(stderr);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (::access(hold.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::fprintf(stderr, "STATE: -offline-report\n");
    return 0;
}
