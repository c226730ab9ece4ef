// Cost of one call through the Resolve bridge against a bare JSON-line echo by python3 over
// the same kind of pipes, measured in the same run. The ratio is the price of the handle
// table, the conversions and the object model on top of the unavoidable round trip.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ostravel/fondation/processus.h"
#include "ostravel/resolve/pont.h"

using namespace vireline::ostravel;
using namespace vireline::ostravel::fondation;
using namespace vireline::ostravel::resolve;
namespace fs = std::filesystem;

namespace {

// Both timed loops make this many calls and both printed averages divide by it, so the ratio of
// the two totals is also the ratio per call.
constexpr int APPELS = 3000;

double secondes_depuis(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Returns the seconds taken by APPELS round trips with one request in flight at a time. The child
// flushes after each line; without that the reply would sit in its buffer and the read here would
// block.
double echo_python(const fs::path& python) {
    SpawnOptions o;
    o.pipe_stdin = true;
    ChildProcess p = ChildProcess::spawn(
        {python.string(), "-c",
         "import sys\nfor l in sys.stdin.buffer:\n sys.stdout.buffer.write(l)\n sys.stdout.flush()"},
        o);
    const std::string requete = R"({"id": 1, "op": "call", "obj": 1, "method": "GetName", "args": []})"
                                "\n";
    std::string recu;
    char buf[4096];
    auto t0 = std::chrono::steady_clock::now();
    // Starting at -1 makes 3001 trips, of which the last 3000 are timed.
    for (int i = -1; i < APPELS; ++i) {
        if (i == 0) t0 = std::chrono::steady_clock::now();  // the first trip waits for python to start
        if (::write(p.stdin_fd(), requete.data(), requete.size()) != static_cast<ssize_t>(requete.size())) std::abort();
        recu.clear();
        // A pipe read may return only part of a line, so pieces are gathered until the newline
        // that ends the reply.
        while (recu.find('\n') == std::string::npos) {
            ssize_t n = ::read(p.stdout_fd(), buf, sizeof buf);
            // Zero means the child closed its output; going on would loop without end.
            if (n <= 0) std::abort();
            recu.append(buf, static_cast<size_t>(n));
        }
    }
    const double s = secondes_depuis(t0);
    // End of input ends the child's loop, so this must come before the wait. The time is already
    // taken, leaving python's exit out of it.
    p.close_stdin();
    p.wait();
    return s;
}

}  // namespace

int main() {
    auto python = trouver_python3(Environnement::courant());
    auto script = script_pont();
    if (!python || !script) {
        std::fprintf(stderr, "python3 ou pont_resolve.py introuvable\n");
        return 1;
    }
    const fs::path dir = fs::temp_directory_path() / ("vireline_bench_pont_" + std::to_string(::getpid()));
    fs::create_directories(dir / "Modules");
    // The temporary stream is destroyed at the end of this statement, so the stub module is on
    // disk before the bridge starts.
    std::ofstream(dir / "Modules" / "DaVinciResolveScript.py") << "class R:\n"
                                                                  "    def GetName(self):\n"
                                                                  "        return 'Resolve'\n"
                                                                  "def scriptapp(name):\n"
                                                                  "    return R()\n";
    const double reference = echo_python(*python);
    double pont_s = 0;
    {
        // Opening the bridge and fetching the root object stay outside the timing. The block
        // destroys both before the folder is removed.
        auto pont = PontResolve::ouvrir({*python, *script, {{"RESOLVE_SCRIPT_API", dir.string()}}});
        Resolve r = pont->scriptapp("Resolve");
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < APPELS; ++i) {
            if (r.appeler("GetName").texte() != "Resolve") std::abort();
        }
        pont_s = secondes_depuis(t0);
    }
    // With an error code, a failed removal does not throw and the results still print.
    std::error_code ec;
    fs::remove_all(dir, ec);
    // Seconds to microseconds per trip: 0.06 s over 3000 trips gives 20 µs.
    std::printf("echo python3 : %.1f µs par aller-retour\n", reference / APPELS * 1e6);
    std::printf("pont Resolve : %.1f µs par appel\n", pont_s / APPELS * 1e6);
    std::printf("ratio pont / echo : %.2f\n", pont_s / reference);
    return 0;
}
