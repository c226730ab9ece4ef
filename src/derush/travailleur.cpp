#include "derush/travailleur.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "derush/analyse_clip.h"

namespace vireline::derush {

namespace {

// Kills the worker's whole group (itself and its ffmpeg children) as soon as the parent that
// created the pool is gone.
void surveiller_parent(pid_t parent) {
    std::thread([parent] {
        for (;;) {
            if (::getppid() != parent) {
                ::kill(0, SIGKILL);
                ::_exit(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }).detach();
}

bool lire_demande(size_t& index, std::string& path) {
    char header[64];
    if (!std::fgets(header, sizeof header, stdin)) return false;
    unsigned long long idx = 0, len = 0;
    if (std::sscanf(header, "%llu %llu", &idx, &len) != 2) return false;
    path.assign(len, '\0');
    if (len > 0 && std::fread(path.data(), 1, len, stdin) != len) return false;
    index = idx;
    return true;
}

int travailler(pid_t parent) {
    ::setpgid(0, 0);  // usually already done by the pool at spawn; harmless when so
    surveiller_parent(parent);
    size_t index = 0;
    std::string path;
    while (lire_demande(index, path)) {
        LigneAnalyse row = analyser_clip(path);
        nlohmann::json j = ligne_en_json(row);
        j.erase("path");  // the parent knows the path by its index; it may not be UTF-8
        j["index"] = index;
        std::string line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        line += '\n';
        if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0) return 1;
    }
    return 0;
}

}  // namespace

std::optional<int> travailleur_si_demande(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], DRAPEAU_TRAVAILLEUR) != 0) return std::nullopt;
    ::signal(SIGPIPE, SIG_IGN);
    return travailler(static_cast<pid_t>(std::stol(argv[2])));
}

}  // namespace vireline::derush
