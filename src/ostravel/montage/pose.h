#pragma once
// Placing records on video track 1 and proving they are there. Resolve's answer to an append
// proves nothing (refused overlaps come back as items, items of a failed call vanish at the
// save), so every batch is matched against a fresh read of the track, and the final count
// comes from a read made after saving the project.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ostravel/resolve/api.h"

namespace vireline::ostravel::montage {

// One record to place: a piece [debut, fin) of a clip in source frames counted from the file's
// first picture, fin exclusive and never past the pictures the file really holds. fin = 0: the
// whole clip, sent without a range (its length is then Resolve's).
struct Plan {
    resolve::MediaPoolItem item;
    std::string chemin;  // the clip's "File Path"
    std::string nom;     // the clip's name, for the summary
    std::int64_t debut = 0;
    std::int64_t fin = 0;
    double fps_source = 25.0;
    std::int64_t images_clip = 0;  // the clip's "Frames" (0: unknown)
    std::string raison;            // the reason of a removed piece; empty for a kept one
    std::size_t clip = 0;          // index of its clip in the list it was cut from
};

// A plan found on the track.
struct Pose {
    std::size_t plan = 0;  // index in the list given to `poser`
    resolve::TimelineItem item;
    std::string id;
    std::int64_t debut_tl = 0;  // GetStart
    std::int64_t duree_tl = 0;  // GetDuration
};

class Poseur {
public:
    Poseur(resolve::MediaPool pool, resolve::Timeline timeline, double fps_timeline);

    // Appends the plans end to end after the last item of track 1 (the timeline must be
    // current) and gives those really placed, in order. A plan whose end reaches the clip's
    // "Frames" is tried as is once; when this Resolve refuses it, it goes again one picture
    // shorter, and so do all such plans afterwards.
    std::vector<Pose> poser(std::vector<Plan>& plans);
    // What was learnt about an end equal to "Frames": nothing yet, accepted or refused.
    std::optional<bool> fin_egale_acceptee() const { return fin_egale_acceptee_; }

private:
    std::vector<Pose> poser_lot(const std::vector<Plan>& plans, std::size_t premier, std::size_t nombre);

    resolve::MediaPool pool_;
    resolve::Timeline timeline_;
    double fps_timeline_;
    std::optional<bool> fin_egale_acceptee_;
};

// Timeline frames a plan should last (0 when its length is Resolve's).
std::int64_t duree_attendue(const Plan& plan, double fps_timeline);

// Saves the project and keeps only the placements a read of track 1 made after saving still
// shows at the same start with the same length, with the item handles of that read.
std::vector<Pose> verifier_apres_sauvegarde(const resolve::ProjectManager& pm, const resolve::Timeline& timeline,
                                            const std::vector<Pose>& poses);

}  // namespace vireline::ostravel::montage
