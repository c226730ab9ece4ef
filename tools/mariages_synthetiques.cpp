/*
 * Draws invented wedding shoots as rows of clip measurements, filed in folders named after the
 * phase they belong to. The phase tables hold the ranges and probabilities; mariage_synthetique
 * first settles the choices that apply to the whole day, then walks the phases and has add_clip
 * turn each time slot into a row. Drone clips, a possible stray and misfiled clips come
 * afterwards, and the rows are sorted last. One random generator is passed by reference through it
 * all, so adding, removing or moving a draw changes what is drawn after it.
 */
#include "mariages_synthetiques.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "ostravel/beat/shot_quality.h"

namespace vireline::outils {

namespace fs = std::filesystem;

namespace {

struct Etiquette {
    const char* nom;
    double probabilite;  // share of the phase's clips showing it
    double min, max;     // confidence range when shown
};

// The tables below fill this struct by position, and most fields are plain numbers, so reordering
// or inserting a field would shift values without a compile error.
struct Phase {
    // The generator also compares this string to skip or move phases, to keep the second camera
    // out and to place the group photos, so a class renamed in the table must be renamed in those
    // tests too.
    const char* classe;                 // class, for the documentation only
    // The folder is picked with a fixed index range: ground phases need three names and the drone
    // phase two. A shorter list would be read past its end.
    std::vector<const char*> dossiers;  // folder names editors give it
    // Hours past 24 run into the next day: 26.0 is two in the morning, and needs no special case
    // because dates are computed as plain seconds.
    double debut_h, fin_h;              // slice of the day (hours, may pass 24)
    int clips_min, clips_max;
    int personnes_min, personnes_max;
    double duree_min, duree_max;  // seconds
    // With a share of 0 the long range is never drawn from, which is why such phases can leave it
    // at 0, 0.
    double part_longues;          // share of long takes (tripod)
    double longue_min, longue_max;
    std::vector<Etiquette> etiquettes;
};

// The priors. Hours are those of a day that starts at 9:00; each wedding shifts and stretches them.
const std::vector<Phase>& phases() {
    // clang-format off
    static const std::vector<Phase> p = {
        {"Préparation",
         {"01 - PREPA MARIÉE", "Préparation mariée", "PREPARATION FEMME"},
         9.0, 12.0, 8, 16, 1, 3, 4, 30, 0.03, 90, 200,
         {{"wedding_dress", 0.5, 0.3, 0.8}, {"gown", 0.3, 0.2, 0.6}, {"cosmetic_tool", 0.4, 0.2, 0.6},
          {"flower", 0.3, 0.2, 0.5}, {"bouquet", 0.25, 0.2, 0.6}, {"interior_room", 0.7, 0.3, 0.7},
          {"furniture", 0.5, 0.2, 0.5}, {"people", 0.8, 0.3, 0.8}, {"adult", 0.5, 0.2, 0.6}}},
        {"Préparation",
         {"02 - PREPA MARIÉ", "Préparation homme", "PREPA HOMME"},
         9.5, 11.5, 5, 10, 1, 3, 4, 25, 0.0, 0, 0,
         {{"suit", 0.7, 0.3, 0.8}, {"interior_room", 0.7, 0.3, 0.7}, {"furniture", 0.4, 0.2, 0.5},
          {"people", 0.8, 0.3, 0.8}, {"adult", 0.5, 0.2, 0.6}}},
        {"Mairie",
         {"03 - MAIRIE", "Mairie", "MAIRIE"},
         13.0, 14.0, 8, 15, 3, 12, 5, 60, 0.15, 120, 400,
         {{"building", 0.5, 0.2, 0.6}, {"crowd", 0.5, 0.2, 0.6}, {"people", 0.9, 0.4, 0.9}, {"suit", 0.4, 0.2, 0.5},
          {"wedding_dress", 0.3, 0.2, 0.5}, {"ceremony", 0.3, 0.2, 0.5}, {"interior_room", 0.4, 0.2, 0.5},
          {"flag", 0.2, 0.2, 0.4}}},
        {"Église",
         {"04 - EGLISE", "Église", "CEREMONIE EGLISE"},
         14.5, 15.75, 10, 18, 5, 20, 8, 90, 0.25, 150, 600,
         {{"church", 0.6, 0.3, 0.8}, {"altar", 0.4, 0.2, 0.6}, {"candle", 0.3, 0.2, 0.5},
          {"stained_glass", 0.3, 0.2, 0.6}, {"ceremony", 0.4, 0.2, 0.6}, {"crowd", 0.5, 0.2, 0.6},
          {"people", 0.8, 0.3, 0.8}, {"interior_room", 0.5, 0.2, 0.6}}},
        {"Cérémonie laïque",
         {"05 - CÉRÉMONIE LAÏQUE", "Cérémonie laïque", "LAIQUE"},
         15.0, 16.0, 8, 16, 5, 30, 8, 120, 0.3, 150, 600,
         {{"outdoor", 0.7, 0.3, 0.7}, {"grass", 0.5, 0.2, 0.6}, {"chair", 0.5, 0.2, 0.5},
          {"flower_arrangement", 0.4, 0.2, 0.5}, {"ceremony", 0.4, 0.2, 0.5}, {"crowd", 0.6, 0.2, 0.6},
          {"people", 0.8, 0.3, 0.8}, {"tree", 0.4, 0.2, 0.5}}},
        {"Cocktail",
         {"06 - COCKTAIL", "Cocktail", "VIN D'HONNEUR COCKTAIL"},
         16.25, 18.5, 12, 25, 3, 12, 4, 40, 0.02, 90, 150,
         {{"drinking_glass", 0.5, 0.2, 0.6}, {"drink", 0.4, 0.2, 0.5}, {"food", 0.3, 0.2, 0.5},
          {"table", 0.3, 0.2, 0.5}, {"outdoor", 0.6, 0.2, 0.7}, {"grass", 0.4, 0.2, 0.6}, {"crowd", 0.5, 0.2, 0.6},
          {"people", 0.9, 0.3, 0.9}}},
        {"Séance couple",
         {"07 - SEANCE COUPLE", "Séance couple", "SÉANCE PHOTO COUPLE"},
         18.5, 19.5, 8, 15, 1, 2, 4, 25, 0.0, 0, 0,
         {{"outdoor", 0.8, 0.3, 0.8}, {"tree", 0.5, 0.2, 0.6}, {"grass", 0.5, 0.2, 0.6},
          {"sunset_sunrise", 0.4, 0.2, 0.6}, {"wedding_dress", 0.5, 0.2, 0.7}, {"bouquet", 0.3, 0.2, 0.5},
          {"suit", 0.4, 0.2, 0.6}, {"people", 0.7, 0.3, 0.8}}},
        {"Discours",
         {"08 - DISCOURS", "Discours", "DISCOURS"},
         20.75, 22.0, 4, 10, 3, 15, 20, 200, 0.5, 120, 600,
         {{"microphone", 0.5, 0.2, 0.6}, {"table", 0.6, 0.2, 0.6}, {"tableware", 0.5, 0.2, 0.5},
          {"drinking_glass", 0.4, 0.2, 0.5}, {"crowd", 0.4, 0.2, 0.5}, {"people", 0.8, 0.3, 0.8},
          {"interior_room", 0.5, 0.2, 0.5}, {"spotlight", 0.2, 0.2, 0.4}}},
        {"Soirée",
         {"09 - SOIRÉE", "Soirée dansante", "SOIREE"},
         22.0, 26.0, 15, 30, 3, 15, 4, 60, 0.05, 120, 240,
         {{"dancing", 0.7, 0.3, 0.8}, {"nightclub", 0.5, 0.2, 0.6}, {"spotlight", 0.5, 0.2, 0.6},
          {"crowd", 0.6, 0.2, 0.6}, {"night_sky", 0.2, 0.2, 0.4}, {"people", 0.8, 0.3, 0.8},
          {"light", 0.3, 0.2, 0.5}}},
    };
    // clang-format on
    return p;
}

// Kept apart from phases() because its clips are scattered at random between 14:00 and 19:00
// instead of following one another through a slice of the day.
const Phase& drone_phase() {
    // clang-format off
    static const Phase p = {"Drone", {"10 - DRONE", "Drone"}, 14.0, 19.0, 3, 8, 0, 0, 10, 60, 0.0, 0, 0,
                            {{"outdoor", 0.8, 0.3, 0.8}, {"blue_sky", 0.6, 0.3, 0.8}, {"building", 0.5, 0.2, 0.6},
                             {"tree", 0.6, 0.2, 0.6}, {"grass", 0.5, 0.2, 0.6}}};
    // clang-format on
    return p;
}

// Labels that show up anywhere at low confidence (the classifier's noise).
const std::vector<const char*>& bruit() {
    static const std::vector<const char*> b = {"people", "adult",     "interior_room", "outdoor",  "table", "crowd",
                                               "light",  "furniture", "tree",          "building", "wall",  "window"};
    return b;
}

// Share of ground shots whose labels say nothing of their phase.
constexpr double PART_MUETS = 0.35;

double uniform(std::mt19937& rng, double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
// Both bounds are included, so an index into a list must be drawn up to its size minus one.
int integer(std::mt19937& rng, int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); }
// Consumes one draw whatever the value of p; 0 never succeeds, since the draw is never below 0.
bool chance(std::mt19937& rng, double p) { return uniform(rng, 0.0, 1.0) < p; }

}  // namespace

MariageTrie mariage_synthetique(std::mt19937& rng, const fs::path& racine) {
    MariageTrie m{racine, {}};
    // The base is a whole multiple of 86400 seconds, so day_start falls on a day boundary and
    // hours of the day can be added to it directly.
    const double day_start = 1717200000.0 + 86400.0 * integer(rng, 0, 150);  // a summer day
    const double shift_h = uniform(rng, -1.5, 1.0);
    const double stretch = uniform(rng, 0.85, 1.15);
    // The stretch pivots on 9:00, so only the shift moves that hour. With a stretch of 1.1 and a
    // shift of 0.5, 14:00 becomes 9 + 5 × 1.1 + 0.5 = 15:00.
    auto when = [&](double hour) { return day_start + 3600.0 * (9.0 + (hour - 9.0) * stretch + shift_h); };

    const char* cameras[] = {"S5II", "A7SIII", "GH5", "FX3", "R6"};
    const std::string main_camera = cameras[integer(rng, 0, 4)];
    const bool second_body = chance(rng, 0.4);
    const std::string second_camera = main_camera == "GH6" ? "GH5" : "GH6";
    // Drawn once per wedding, so the clips of the second body share the same clock error: none in
    // 70% of weddings, eight days in 20%, one hour in 10%.
    const double r = uniform(rng, 0.0, 1.0);
    const double second_offset = r < 0.7 ? 0.0 : r < 0.9 ? 8 * 86400.0 : 3600.0;

    // Course of the day: church, lay ceremony or both; sometimes the town hall in the morning.
    const bool church = chance(rng, 0.6);
    // Guarantees at least one ceremony. About 42% of weddings have the church only, 40% the lay
    // ceremony only and 18% both (0.6 × 0.3).
    const bool lay = !church || chance(rng, 0.3);
    const bool morning_town_hall = chance(rng, 0.2);

    // Runs on across folders and cameras, so no two clips of a wedding share a file name, and a
    // clip can later be moved to another folder without a clash.
    int clip_number = 1;
    auto add_clip = [&](const Phase& phase, const std::string& folder, double date, bool drone, bool group) {
        derush::LigneAnalyse row;
        // The draw happens only for ground clips of weddings that have a second body. Preparations
        // and the couple session stay with the main camera.
        const bool second = !drone && second_body && chance(rng, 0.25) && std::string(phase.classe) != "Préparation" &&
                            std::string(phase.classe) != "Séance couple";
        const std::string camera = drone ? "DJI" : second ? second_camera : main_camera;
        const std::string name = fmt::format("{}{:04d}.MP4", drone ? "DJI_" : second ? "P1" : "C", clip_number++);
        row.path = (racine / folder / name).string();
        row.category = ostravel::beat::BIN_CALM;
        row.composite = uniform(rng, 0.3, 0.8);
        // A first draw chooses between the long and the ordinary range, then the length is drawn
        // from the chosen one.
        row.duration = chance(rng, phase.part_longues) ? uniform(rng, phase.longue_min, phase.longue_max)
                                                       : uniform(rng, phase.duree_min, phase.duree_max);
        row.date = date + (second ? second_offset : 0.0);
        row.camera = camera;
        row.drone = drone;
        int persons = drone ? 0 : integer(rng, phase.personnes_min, phase.personnes_max);
        if (group) persons = integer(rng, 8, 25);
        // Applied last, so it also empties group shots. The silhouette flag below is derived from
        // the count after this step, so the two agree.
        if (chance(rng, 0.12)) persons = 0;  // the person detector misses backs and close-ups
        row.personnes = persons;
        row.silhouettes = persons > 0;
        std::map<std::string, double> labels;
        // A third of the shots show nothing of their phase (close-ups, details, backs): only
        // their time and their neighbours tell where they belong.
        const bool telling = drone || group || !chance(rng, PART_MUETS);
        for (const auto& l : phase.etiquettes) {
            const bool generic = std::string(l.nom) == "people" || std::string(l.nom) == "adult";
            // On ground shots outside the group run, the phase's own labels pass two draws:
            // "church" at 0.6 shows up in about 0.65 × 0.6 = 39% of church clips. The two generic
            // labels skip the first draw, as they give no phase away.
            if ((telling || generic) && chance(rng, l.probabilite)) labels[l.nom] = uniform(rng, l.min, l.max);
        }
        if (group) {
            // These replace values the cocktail's own labels may have set, so a group shot has all
            // three at these levels.
            labels["outdoor"] = uniform(rng, 0.4, 0.8);
            labels["grass"] = uniform(rng, 0.3, 0.6);
            labels["crowd"] = uniform(rng, 0.4, 0.7);
        }
        for (const char* noise : bruit()) {
            // Only missing labels are filled in, so noise never lowers a confidence drawn for the
            // phase.
            if (!labels.count(noise) && chance(rng, 0.08)) labels[noise] = uniform(rng, 0.15, 0.35);
        }
        row.etiquettes = labels;
        row.face_camera = false;
        m.lignes.push_back(row);
    };

    const auto& p = phases();
    for (size_t i = 0; i < p.size(); ++i) {
        const Phase& phase = p[i];
        const std::string cls = phase.classe;
        if ((cls == "Église" && !church) || (cls == "Cérémonie laïque" && !lay)) continue;
        double from = phase.debut_h, to = phase.fin_h;
        if (morning_town_hall && cls == "Mairie") {
            // The town hall then ends at 10:45, and both preparations move two hours later to
            // start after it, at 11:00 and 11:30 before the day's shift and stretch.
            from = 10.0;
            to = 10.75;
        } else if (morning_town_hall && cls == "Préparation") {
            from += 2.0;
            to += 2.0;
        }
        if (cls == "Cérémonie laïque" && church) {  // both: the lay ceremony follows the church
            // The slice moves from 15:00-16:00 to 16:00-17:00, clear of the church, which ends at
            // 15:45 in the table.
            from += 1.0;
            to += 1.0;
        }
        const std::string folder = phase.dossiers[static_cast<size_t>(integer(rng, 0, 2))];
        const int count = integer(rng, phase.clips_min, phase.clips_max);
        // Group photos: a run of clips in the middle of the cocktail, in their own folder or not.
        const double group_from = uniform(rng, 0.3, 0.6);
        const std::string group_folder = chance(rng, 0.5) ? "Photos de groupe" : folder;
        for (int k = 0; k < count; ++k) {
            // Each clip falls at random within its own equal share of the slice, which keeps dates
            // rising and the phase covered from end to end. With 10 clips, k = 3 and a draw of 0.5
            // give u = 0.35.
            const double u = (k + uniform(rng, 0.0, 1.0)) / count;
            // The run lasts a quarter of the cocktail and ends by 0.85 at the latest, so ordinary
            // cocktail time remains on both sides. With the minimum of 12 clips it still catches
            // at least two.
            const bool group = cls == "Cocktail" && u >= group_from && u < group_from + 0.25;
            add_clip(phase, group ? group_folder : folder, when(from + u * (to - from)), false, group);
        }
    }
    const Phase& drone = drone_phase();
    const int drones = integer(rng, drone.clips_min, drone.clips_max);
    for (int k = 0; k < drones; ++k) {
        add_clip(drone, drone.dossiers[static_cast<size_t>(integer(rng, 0, 1))],
                 when(uniform(rng, drone.debut_h, drone.fin_h)), true, false);
    }
    // A stray clip of the next evening, and rushes left unsorted.
    if (chance(rng, 0.15) && !m.lignes.empty()) {
        auto& row = m.lignes[static_cast<size_t>(integer(rng, 0, static_cast<int>(m.lignes.size()) - 1))];
        // If the pick lands on a drone clip nothing moves, so fewer than 15% of weddings get a
        // stray. The date can be dereferenced because add_clip sets it on every row.
        if (!row.drone.value_or(false)) *row.date += 20 * 3600.0;
    }
    for (auto& row : m.lignes) {
        // Only the folder changes; the file name, date and labels stay, so the clip still looks
        // like its phase while its folder no longer names it.
        if (chance(rng, 0.05)) row.path = (racine / "RUSH - CAM 2" / fs::path(row.path).filename()).string();
    }
    // Rows in the order the analysis gives them: best composite first.
    derush::trier_lignes(m.lignes);
    return m;
}

std::vector<MariageTrie> mariages_synthetiques(int nombre, unsigned graine, const fs::path& racine_commune) {
    // One generator serves the whole series, so a wedding depends on those drawn before it.
    // Raising nombre with the same seed appends weddings and leaves the earlier ones unchanged.
    std::mt19937 rng(graine);
    std::vector<MariageTrie> result;
    for (int i = 1; i <= nombre; ++i)
        result.push_back(mariage_synthetique(rng, racine_commune / fmt::format("Mariage {:03d}", i)));
    return result;
}

}  // namespace vireline::outils
