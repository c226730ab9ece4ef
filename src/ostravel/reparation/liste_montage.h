#pragma once
// A healthy track's edit list (elst) carried to the rebuilt track. Cameras and phones use it to
// hide the sound encoder's priming samples (the media edit starts some samples in) or to start
// a track later than the others (an empty edit first). Those two forms are kept: the empty edits
// as they are, the media edit from the same media time to the end of the samples found. Other
// forms (several media edits, a speed other than 1) describe an edit of that one recording and
// are not carried.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vireline::ostravel::reparation {

struct Montage {
    std::uint64_t duree = 0;   // in the movie's time scale
    std::int64_t debut = 0;    // media time where it starts; -1 for an empty edit
    std::int32_t vitesse = 0;  // 16.16 fixed point: 0x10000 is normal speed
};

// The entries of an elst payload, or nothing when it is malformed.
std::optional<std::vector<Montage>> lire_elst(std::string_view payload);

struct ListeAdaptee {
    std::string elst;              // payload, same version as the healthy one
    std::uint64_t duree_film = 0;  // the track's length as shown, in the movie's time scale
};

// The elst of the rebuilt track whose samples last `duree_media` (media time scale
// `echelle_media`), in a movie of time scale `echelle_film`; nothing when the healthy list is
// not of a form carried (see above) or no sample is left to show.
std::optional<ListeAdaptee> elst_adaptee(std::string_view payload, std::uint64_t duree_media,
                                         std::uint32_t echelle_media, std::uint32_t echelle_film);

}  // namespace vireline::ostravel::reparation
