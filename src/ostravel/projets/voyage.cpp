/*
 * Splits the dated clips of a trip into blocks by time gaps, names each block from its labels and
 * median hour, and merges neighbouring blocks of one day that end up with the same name. Only then
 * are moments numbered within their day and the final paths written, because merging changes the
 * count. Clips without a date take no part and keep the default sequence. Days and hours follow
 * the local time zone of the process.
 */
#include "ostravel/projets/voyage.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <stdexcept>

#include "ostravel/projets/blocs.h"

namespace vireline::ostravel::projets {

namespace {

struct JourLocal {
    int annee = 0, mois = 0, jour = 0;
    bool operator==(const JourLocal&) const = default;
};

std::tm temps_local(double seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return tm;
}

JourLocal jour_local(double seconds) {
    std::tm tm = temps_local(seconds);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// Days since 1970-01-01 of a calendar date (proleptic Gregorian).
long jours_civils(const JourLocal& d) {
    // Counts years from March, so the leap day falls at the end and January and February belong to
    // the year before. For 1970-01-01: y = 1969, era 4, yoe 369, doy 306, doe 135080, and 4 ×
    // 146097 + 135080 − 719468 = 0.
    int y = d.annee - (d.mois <= 2 ? 1 : 0);
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    long doy = (153L * (d.mois + (d.mois > 2 ? -3 : 9)) + 2) / 5 + d.jour - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// A date of exactly 0 counts as no date.
bool a_une_date(const Clip& c) { return c.date && *c.date != 0.0; }

struct Moment {
    std::string nom;
    JourLocal jour;
    double fin = 0.0;  // date of its last clip
    std::vector<std::string> clips;
    std::vector<bool> drones;
};

}  // namespace

const std::vector<std::pair<std::string, Etiquettes>>& SIGNES() {
    static const std::vector<std::pair<std::string, Etiquettes>> signes = {
        {"piscine", {"pool", "swimming_pool"}},
        {"mer", {"ocean", "sea", "water_body", "watersport", "water"}},
        {"plage", {"beach", "sand"}},
        {"repas", {"table", "utensil", "tableware", "plate", "restaurant", "food", "dining_room"}},
        {"apero", {"drinking_glass", "drink", "beer", "wine", "alcohol", "bottle", "bar", "sunset_sunrise"}},
        {"nuit", {"night_sky", "nightclub", "spotlight"}},
        {"trajet", {"conveyance", "car", "vehicle", "airplane", "portal"}},
    };
    return signes;
}

const Etiquettes& signe(const std::string& nom) {
    for (const auto& [n, labels] : SIGNES()) {
        if (n == nom) return labels;
    }
    // The name must match an entry of SIGNES exactly; a misspelt one throws rather than matching
    // nothing.
    throw std::out_of_range("signe inconnu : " + nom);
}

double _part(const std::vector<Clip>& block, const Etiquettes& labels, double floor) {
    long count = std::count_if(block.begin(), block.end(), [&](const Clip& c) { return e(c, labels) >= floor; });
    return static_cast<double>(count) / static_cast<double>(std::max<size_t>(block.size(), 1));
}

int heure_locale(const Clip& clip) { return a_une_date(clip) ? temps_local(*clip.date).tm_hour : 12; }

std::string _nom_moment(const std::vector<Clip>& block, bool premier) {
    std::vector<int> hours;
    for (const auto& c : block) hours.push_back(heure_locale(c));
    std::sort(hours.begin(), hours.end());
    // Upper median for an even count: hours 9 and 22 give 22. One clip at an odd hour does not
    // shift a longer block.
    const int median = hours.empty() ? 12 : hours[hours.size() / 2];

    // The median covers both sides of midnight: hours 23, 0, 1, 2 sort to 0, 1, 2, 23 and give 2,
    // still an evening.
    if (median >= HEURE_NUIT || median <= 4 || _part(block, signe("nuit")) >= 0.25) return "Soirée";
    if (_part(block, signe("piscine")) >= 0.15) return "Piscine";
    if (_part(block, signe("repas")) >= 0.3) return "Repas";
    // Sea signs alone mean a boat; enough sand turns them into a beach. With 3 of 10 clips showing
    // the sea, 3 showing the beach give "Plage" and 2 give "Bateau".
    if (_part(block, signe("mer")) >= 0.25) return _part(block, signe("plage")) >= 0.3 ? "Plage" : "Bateau";
    if (_part(block, signe("plage")) >= 0.2) return "Plage";
    if (_part(block, signe("apero")) >= 0.1 && median >= 17 && median < HEURE_NUIT) return "Apéro";
    if (_part(block, signe("trajet")) >= 0.3) return "Trajet";
    return premier ? "Arrivée" : "Ambiance";
}

Sequences classer_voyage(const std::vector<Clip>& clips) {
    Sequences result;
    std::vector<Clip> dated;
    for (const auto& c : clips) {
        // Set for each clip first, so those without a date already have their answer.
        result[c.fichier] = A_CLASSER;
        if (a_une_date(c)) dated.push_back(c);
    }
    if (dated.empty()) return result;

    std::vector<Moment> moments;
    const auto blocks = _blocs(dated, ECART_MOMENT);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const auto& block = blocks[i];
        std::string name = _nom_moment(block, i == 0);
        // The first clip gives the day, so a block running past midnight stays whole on the day it
        // began.
        const JourLocal day = jour_local(*block.front().date);
        const bool same_day = !moments.empty() && moments.back().jour == day;
        // If the last moment ended at 14:00, an "Ambiance" block starting at 14:40 (2400 s) takes
        // its name, while one at 15:10 (4200 s) keeps its own.
        if (name == "Ambiance" && same_day && *block.front().date - moments.back().fin <= SUITE_MOMENT) {
            name = moments.back().nom;
        }
        // Same name on the same day continues the last moment whatever the gap; only the latest
        // moment is compared, so Repas, Plage, Repas stays three moments.
        if (!(same_day && moments.back().nom == name)) moments.push_back({name, day, 0.0, {}, {}});
        Moment& m = moments.back();
        for (const auto& c : block) {
            m.clips.push_back(c.fichier);
            m.drones.push_back(c.drone);
            // The latest date seen, against which the gap to the next block is measured.
            m.fin = std::max(m.fin, *c.date);
        }
    }

    const long first_day = jours_civils(moments.front().jour);
    std::map<long, int> moments_per_day;
    for (const auto& m : moments) {
        const long day = jours_civils(m.jour);
        // Numbers restart each day, while the day number counts calendar days, empty ones
        // included. Moments on 25.09, 25.09 and 27.09 give "Jour 1 - 25.09/01", "Jour 1 -
        // 25.09/02" and "Jour 3 - 27.09/01".
        const int number = ++moments_per_day[day];
        const std::string base = fmt::format("Jour {} - {:02d}.{:02d}/{:02d} - {}", day - first_day + 1, m.jour.jour,
                                             m.jour.mois, number, m.nom);
        for (size_t k = 0; k < m.clips.size(); ++k) result[m.clips[k]] = m.drones[k] ? base + "/" + DRONE : base;
    }
    return result;
}

}  // namespace vireline::ostravel::projets
