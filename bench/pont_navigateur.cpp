// The browser mode's transport cost: page operations through HTTP on 127.0.0.1 (token check,
// JSON both ways) against the same operations called directly on the Api, and page callbacks
// pushed as server-sent events against the bare push.
//
//   bench_pont_navigateur [calls=2000]
//
// Target: an operation through the browser transport stays under 1 ms on average, far below
// what the user can notice; the ratio shows the transport's share.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <httplib.h>

#include "app/api.h"
#include "app/fenetre/navigateur.h"

namespace fs = std::filesystem;
using namespace vireline;
using nlohmann::json;

namespace {
double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 2000;
    // The system's dialogs: the measured operation never shows one.
    app::Api api(app::OptionsApi{.ouvrir = [](const fs::path&) {}});
    app::fenetre::ServeurNavigateur serveur(api, fs::path(VIRELINE_SOURCE_DIR) / "ui");
    api.set_fenetre(&serveur);
    serveur.demarrer();
    const std::string base = "/" + serveur.jeton() + "/api/";

    auto t0 = std::chrono::steady_clock::now();
    size_t sink = 0;
    for (int i = 0; i < calls; ++i) sink += api.appeler("styles", json::object()).size();
    const double direct_s = seconds_since(t0);

    httplib::Client client("127.0.0.1", serveur.port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);  // as browsers do
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
        auto r = client.Post(base + "styles", "{}", "application/json");
        if (!r || r->status != 200) {
            std::fprintf(stderr, "échec de l'appel %d\n", i);
            return 1;
        }
        sink += r->body.size();
    }
    const double http_s = seconds_since(t0);

    std::printf("opérations « styles » : %d appels\n", calls);
    std::printf("  direct      : %8.3f µs/appel\n", direct_s / calls * 1e6);
    std::printf("  navigateur  : %8.3f µs/appel\n", http_s / calls * 1e6);
    std::printf("  rapport navigateur/direct : %.1f  (cible : moins de 1 ms par appel : %s)\n", http_s / direct_s,
                http_s / calls < 1e-3 ? "oui" : "non");
    api.set_fenetre(nullptr);
    serveur.arreter();
    return sink == 0;
}
