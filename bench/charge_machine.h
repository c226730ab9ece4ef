#pragma once
// The machine's load as the benchmarks print it beside their figures: on a shared machine a
// wall-time ratio means something only when both of its measures saw the same load.

#include <fstream>
#include <string>

inline std::string charge_machine() {
    std::ifstream in("/proc/loadavg");
    std::string one, five;
    in >> one >> five;
    return one.empty() ? "inconnue" : one + " (1 min), " + five + " (5 min)";
}
