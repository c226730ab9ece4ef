#pragma once
// Running one job per index on a few threads. Results belong to the caller, indexed, so they
// are consumed in order whatever order the jobs finish in; a job must not throw (catch inside).

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace vireline::ostravel {

template <class Travail>
void pour_chaque_en_parallele(std::size_t nombre, std::size_t ouvriers, Travail&& travail) {
    std::atomic<std::size_t> suivant{0};
    auto boucle = [&] {
        for (std::size_t i = suivant++; i < nombre; i = suivant++) travail(i);
    };
    const std::size_t n = std::min(std::max<std::size_t>(1, ouvriers), nombre);
    std::vector<std::thread> fils;
    for (std::size_t k = 1; k < n; ++k) fils.emplace_back(boucle);
    boucle();
    for (auto& f : fils) f.join();
}

}  // namespace vireline::ostravel
