/*
 * Turns the audio tracks of a timeline into a list of entries, each with the clip's role, current
 * gain and span in its source file. The video tracks are gone through first, since a sound clip
 * can owe its voice role to a violet picture clip. The role is settled here by role(), from the
 * media's type and length, the colour and the track name. The two JSON functions then carry an
 * entry to and from the saved gains, and must keep the same keys.
 */
#include "ostravel/audio/releve.h"

#include <set>
#include <stdexcept>
#include <utility>

#include "ostravel/audio/roles.h"
#include "ostravel/fondation/nombres.h"
#include "ostravel/fondation/temps.h"
#include "ostravel/resolve/construction.h"
#include "ostravel/resolve/images.h"
#include "ostravel/resolve/temps_source.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::audio {

using namespace resolve;
using nlohmann::json;

// At 25 fps "00:01:00:00" is 1500 frames, hence 60 s. A rate that cadence_de does not accept also
// gives 0, and the cadence is dereferenced only once a timecode has been read with it.
double duree_media_s(const std::string& texte, double fps) {
    const auto cadence = fondation::cadence_de(fps);
    const auto lu = cadence ? fondation::lire_timecode(texte, *cadence) : std::nullopt;
    return lu ? fondation::secondes_d_images(static_cast<double>(lu->images), *cadence) : 0.0;
}

std::vector<EntreeReleve> releve(const Timeline& timeline, double fps) {
    // Speech clips: the assembly colours them violet on the picture; their sound sits at the
    // same frame and comes from the same media.
    std::set<std::pair<std::int64_t, std::string>> violets;
    for (int v = 1; v <= timeline.GetTrackCount("video"); ++v)
        for (const auto& item : timeline.GetItemListInTrack("video", v)) {
            // Start frame and media must both match later, so a violet picture does not mark music
            // from another media that starts on the same frame.
            MediaPoolItem media = item.GetMediaPoolItem();
            if (media && item.GetClipColor() == "Violet") violets.emplace(item.GetStart(), media.GetUniqueId());
        }

    std::vector<EntreeReleve> out;
    for (int a = 1; a <= timeline.GetTrackCount("audio"); ++a) {
        const std::string nom_piste = timeline.GetTrackName("audio", a);
        for (const auto& item : timeline.GetItemListInTrack("audio", a)) {
            MediaPoolItem media = item.GetMediaPoolItem();
            // Clips without a media-pool item get no entry, so nothing built on this list will see
            // them.
            if (!media) continue;
            const bool son_seul = texte_minuscules(media.GetClipProperty("Type")).find("video") == std::string::npos;
            const auto fps_lu = fondation::lire_reel(media.GetClipProperty("FPS"));
            // An unreadable or non-positive rate falls back to 25; it serves only to turn the
            // media's length into seconds. If the length itself cannot be read it is 0, and a
            // sound-only clip that is not voice then counts as an effect.
            const double fps_media = fps_lu && *fps_lu > 0 ? *fps_lu : 25.0;
            const double duree_media = duree_media_s(media.GetClipProperty("Duration"), fps_media);
            const bool violet =
                item.GetClipColor() == "Violet" || violets.count({item.GetStart(), media.GetUniqueId()}) > 0;
            EntreeReleve e;
            e.uid = item.GetUniqueId();
            e.nom = item.GetName();
            e.piste = a;
            e.role = role(son_seul, duree_media, violet, nom_piste);
            const Valeur gain = item.GetProperty(CLE_GAIN);
            // Text in place of a number leaves the gain empty, which is kept apart from a real
            // gain of 0 dB.
            if (!gain.est_texte()) e.gain = gain.nombre();
            e.f = media.GetClipProperty("File Path");
            // 250 frames at 25 fps make 10 s; `fps` must not be zero.
            e.duree = static_cast<double>(item.GetDuration()) / fps;
            // The file's own frames, not the item's: a sound item's left offset counts in the
            // timeline's rate, its source frames in the media's.
            e.ss = std::max(0.0, source_seconds(item, fps, "audio").in_s);
            out.push_back(std::move(e));
        }
    }
    return out;
}

json en_json(const EntreeReleve& e) {
    return {{"uid", e.uid},
            {"nom", e.nom},
            {"piste", e.piste},
            {"role", e.role},
            {"gain", e.gain ? json(*e.gain) : json(nullptr)},
            {"f", e.f},
            {"duree", e.duree},
            {"ss", e.ss}};
}

EntreeReleve depuis_json(const json& j) {
    try {
        EntreeReleve e;
        e.uid = j.at("uid").get<std::string>();
        e.nom = j.at("nom").get<std::string>();
        e.piste = j.at("piste").get<int>();
        e.role = j.at("role").get<std::string>();
        // The key has to be there even when the gain is unknown: null leaves it empty, a missing
        // key is an error.
        if (!j.at("gain").is_null()) e.gain = j.at("gain").get<double>();
        e.f = j.at("f").get<std::string>();
        e.duree = j.at("duree").get<double>();
        e.ss = j.at("ss").get<double>();
        return e;
    } catch (const json::exception&) {
        throw std::runtime_error("Gains enregistrés illisibles : un clip y est mal décrit.");
    }
}

}  // namespace vireline::ostravel::audio
