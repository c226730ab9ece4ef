/*
 * Turns a list of clips into numeric vectors of equal length, one per clip. Dates first become
 * positions from 0 to 1 in a shooting day, after each camera's day has been compared with the main
 * camera's. A first pass then fills each clip's own features; a second pass, in time order,
 * averages part of those features over the neighbours, so it needs the first one finished.
 */
#include "ostravel/apprentissage/description.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vireline::ostravel::apprentissage {

namespace {

// A date of exactly 0 counts as unknown.
bool date_connue(const Description& d) { return d.date && *d.date != 0.0; }

int case_personnes(int persons) {
    if (persons <= 0) return 0;
    if (persons == 1) return 1;
    if (persons == 2) return 2;
    if (persons <= 4) return 3;
    return 4;
}

}  // namespace

Journee journee(std::vector<double> dates) {
    if (dates.empty()) return {};
    std::sort(dates.begin(), dates.end());
    size_t best_start = 0, best_len = 0;
    size_t start = 0;
    // The loop runs one step past the end to close the last block, and tests i first so that
    // dates[i] is not read there. Dates 0, 3600 and 30000 split at the gap of 26400, and the block
    // from 0 to 3600 wins with two dates.
    for (size_t i = 1; i <= dates.size(); ++i) {
        if (i == dates.size() || dates[i] - dates[i - 1] > TROU_JOURNEE) {
            if (i - start > best_len) {
                best_len = i - start;
                best_start = start;
            }
            start = i;
        }
    }
    return {dates[best_start], dates[best_start + best_len - 1]};
}

std::string camera_principale(const std::vector<Description>& clips) {
    std::vector<std::string> order;
    std::map<std::string, int> counts;
    for (const auto& c : clips) {
        if (c.dji) continue;
        // The order of first meeting is kept apart because the map sorts by name, which would
        // settle ties alphabetically.
        if (counts[c.camera]++ == 0) order.push_back(c.camera);
    }
    std::string best;
    int best_count = 0;
    for (const auto& camera : order) {
        if (counts[camera] > best_count) {
            best_count = counts[camera];
            best = camera;
        }
    }
    return best;
}

Horloges horloges(const std::vector<Description>& sol, const std::string& principale) {
    std::map<std::string, std::vector<double>> per_camera;
    std::vector<double> all;
    for (const auto& c : sol) {
        // The entry is created before the date test, so a camera without any known date still gets
        // a day below: the reference.
        auto& dates = per_camera[c.camera];
        if (!date_connue(c)) continue;
        dates.push_back(*c.date);
        all.push_back(*c.date);
    }
    Horloges h;
    auto main_it = per_camera.find(principale);
    h.reference = main_it != per_camera.end() && !main_it->second.empty() ? journee(main_it->second) : journee(all);
    for (const auto& [camera, dates] : per_camera) {
        if (dates.empty()) {
            h.cameras[camera] = h.reference;
            continue;
        }
        const Journee own = journee(dates);
        // Two closed intervals overlap when each starts no later than the other ends; touching at
        // one instant is enough.
        const bool crosses = own.debut <= h.reference.fin && own.fin >= h.reference.debut;
        h.cameras[camera] = crosses ? h.reference : own;
    }
    return h;
}

std::vector<double> temps_relatifs(const std::vector<Description>& clips) {
    std::vector<Description> sol;
    for (const auto& c : clips) {
        if (!c.dji) sol.push_back(c);
    }
    const Horloges h = horloges(sol, camera_principale(clips));
    std::vector<double> t;
    t.reserve(clips.size());
    for (const auto& c : clips) {
        if (!date_connue(c)) {
            t.push_back(0.0);
            continue;
        }
        // A drone clip whose camera name a ground clip carries follows that camera's clock.
        auto it = h.cameras.find(c.camera);
        const Journee day = it != h.cameras.end() ? it->second : h.reference;
        // In a day from 36000 to 72000, a date of 45000 gives 0.25. The floor of one second avoids
        // a division by zero when the day holds a single instant, and the clamp brings stray clips
        // to an edge.
        const double relative = (*c.date - day.debut) / std::max(day.fin - day.debut, 1.0);
        t.push_back(std::clamp(relative, 0.0, 1.0));
    }
    return t;
}

std::vector<std::vector<double>> decrire(const std::vector<Description>& clips,
                                         const std::vector<std::string>& vocabulaire) {
    const size_t n = vocabulaire.size();
    // Own part: time and its square at 0 and 1, day slices at 2 to 13, persons at 14 to 18, then
    // four single values, then n labels from 23. The neighbours' part follows with 5 + n averages,
    // which makes 28 + 2n.
    const size_t own_size = 23 + n;
    const std::vector<double> t = temps_relatifs(clips);
    const std::string principale = camera_principale(clips);

    std::vector<std::vector<double>> vectors(clips.size(), std::vector<double>(taille_description(n), 0.0));
    for (size_t i = 0; i < clips.size(); ++i) {
        const Description& c = clips[i];
        auto& v = vectors[i];
        v[0] = t[i];
        v[1] = t[i] * t[i];
        // A time of 0.25 falls in slice 3, so index 5. A time of 1 would give slice 12, one too
        // many, hence the minimum.
        v[2 + std::min(static_cast<int>(std::floor(t[i] * BINS_TEMPS)), BINS_TEMPS - 1)] = 1.0;
        v[14 + case_personnes(c.personnes)] = 1.0;
        v[19] = c.vide ? 1.0 : 0.0;
        const double d = std::max(c.duree, 0.0);
        // Zero seconds gives 0 and one hour gives 1; longer clips go slightly above 1.
        v[20] = std::log1p(d) / std::log1p(3600.0);
        v[21] = d >= 90.0 ? 1.0 : 0.0;
        v[22] = c.camera != principale && !c.dji ? 1.0 : 0.0;
        for (size_t k = 0; k < n; ++k) {
            auto it = c.etiquettes.find(vocabulaire[k]);
            v[23 + k] = it != c.etiquettes.end() ? it->second : 0.0;
        }
    }

    // Neighbours in time order, drones included; equal times keep input order.
    std::vector<size_t> order(clips.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return t[a] < t[b]; });
    for (size_t pos = 0; pos < order.size(); ++pos) {
        auto& v = vectors[order[pos]];
        // The test keeps the unsigned subtraction from wrapping for the first clips: position 2
        // starts at 0.
        const size_t from = pos >= static_cast<size_t>(VOISINS) ? pos - VOISINS : 0;
        const size_t to = std::min(order.size() - 1, pos + VOISINS);
        int count = 0;
        for (size_t q = from; q <= to; ++q) {
            if (q == pos) continue;
            const auto& w = vectors[order[q]];
            ++count;
            // Reads stay below own_size and writes start at it, so sums already stored in one
            // vector never leak into another's.
            for (size_t k = 0; k < 5; ++k) v[own_size + k] += w[14 + k];
            for (size_t k = 0; k < n; ++k) v[own_size + 5 + k] += w[23 + k];
        }
        // The divisor is the real number of neighbours, smaller near both ends of the day. A lone
        // clip has none and keeps zeros.
        if (count > 0) {
            for (size_t k = own_size; k < v.size(); ++k) v[k] /= count;
        }
    }
    return vectors;
}

}  // namespace vireline::ostravel::apprentissage
