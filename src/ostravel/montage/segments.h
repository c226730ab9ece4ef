#pragma once
// Measuring and cutting the shots of one section into records: the pieces worth keeping, and
// every removed piece with its reason, so that nothing is lost.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ostravel/coupe/morceau.h"
#include "ostravel/montage/pose.h"

namespace vireline::ostravel::montage {

// (done, total, text).
using Progression = std::function<void(int, int, const std::string&)>;

// What measuring one shot gives.
struct MesurePlan {
    bool mesure = false;  // false: the shot goes whole
    double duree_s = 0.0;
    coupe::Decoupe decoupe;
    int sols = 0;                        // pieces removed as floor or ceiling
    std::optional<std::int64_t> images;  // pictures counted in the file by the same probe
};

// Measures one shot; must not throw (a failure is an unmeasured shot).
using Mesureur = std::function<MesurePlan(const std::string& chemin, bool broll, bool parole)>;
// The real one: duration and picture count from one probe, measurement profile and trimming rules, and, where images
// can be read, the floor-or-ceiling rule (not for speeches nor drone shots).
MesurePlan mesurer_plan(const std::string& chemin, bool broll, bool parole);
// The same on a duration already probed. Raises FFmpegNotFoundError when ffmpeg is missing;
// any other failure is an unmeasured shot.
MesurePlan mesurer_plan_de_duree(const std::string& chemin, double duree_s, bool broll, bool parole);

// One clip to place: its media-pool item and what is known of its pictures.
struct ClipAPlacer {
    resolve::MediaPoolItem item;
    std::string chemin;
    std::string nom;
    double fps = 25.0;
    std::int64_t images_clip = 0;                // "Frames"
    std::optional<std::int64_t> images_reelles;  // counted in the file
    // Pictures a record may reach: the smaller known count (0: unknown).
    std::int64_t borne() const;
    Plan entier() const;
};

struct Coupes {
    std::vector<Plan> gardes;  // in clip order
    std::vector<Plan> chutes;  // each with its reason
    int rognes = 0;
    int ecartes = 0;
    int sols = 0;
};

inline constexpr std::size_t OUVRIERS_MESURE = 4;
inline constexpr std::size_t OUVRIERS_SONDES = 8;  // probes only read a little of each file

// Measures the clips with four workers (results used in clip order) and builds the records.
// `fait` is advanced and reported after each clip with the text "Mesure des plans".
Coupes _segments_coupes(const std::vector<ClipAPlacer>& clips, const Mesureur& mesureur, bool broll, bool parole,
                        const Progression& progression, int& fait, int total);
// The same from measurements already made, one per clip in the same order.
Coupes _segments_coupes(const std::vector<ClipAPlacer>& clips, const std::vector<MesurePlan>& mesures,
                        const Progression& progression, int& fait, int total);

// A piece [s, e] seconds of a clip as a plan: frames to the nearest (halves to even), at least
// one picture, the end kept within the pictures the file holds. Nothing when the piece starts
// past them.
std::optional<Plan> plan_du_morceau(const ClipAPlacer& clip, const coupe::Morceau& morceau);

}  // namespace vireline::ostravel::montage
