#pragma once
// Runs a job for every index of a list on a few threads. Results are written by the job into
// its own slot, so the caller reads them back in list order whatever the finishing order.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vireline::ostravel {

// Calls `travail(i)` for i in [0, nombre) on at most `fils` threads (the calling thread waits).
// The first exception raised by a job is raised again once every thread has stopped; the jobs
// not yet started are then skipped.
template <typename Travail>
void en_parallele(std::size_t nombre, std::size_t fils, Travail&& travail) {
    if (nombre == 0) return;
    fils = std::max<std::size_t>(1, std::min(fils, nombre));
    std::atomic<std::size_t> suivant{0};
    std::atomic<bool> echec{false};
    std::exception_ptr premiere_erreur;
    std::mutex verrou;
    auto boucle = [&] {
        for (std::size_t i = suivant++; i < nombre && !echec; i = suivant++) {
            try {
                travail(i);
            } catch (...) {
                std::lock_guard<std::mutex> garde(verrou);
                if (!premiere_erreur) premiere_erreur = std::current_exception();
                echec = true;
            }
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(fils - 1);
    for (std::size_t k = 1; k < fils; ++k) threads.emplace_back(boucle);
    boucle();
    for (auto& t : threads) t.join();
    if (premiere_erreur) std::rethrow_exception(premiere_erreur);
}

}  // namespace vireline::ostravel
