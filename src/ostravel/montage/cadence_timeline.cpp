/*
 * Turns media pool items into plain rate and duration records, settles the timeline's rate from
 * them or from a requested value, and words the result for the user. The three steps run in that
 * order, the ChoixCadence carrying the rate, its reason and the clips off that rate.
 */
#include "ostravel/montage/cadence_timeline.h"

#include <filesystem>

#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::montage {

std::vector<fondation::ClipACadencer> clips_a_cadencer(const std::vector<resolve::MediaPoolItem>& items) {
    std::vector<fondation::ClipACadencer> out;
    for (const auto& item : items) {
        const std::string type = texte_minuscules(item.GetClipProperty("Type"));
        // An item that reports no type is kept.
        if (!type.empty() && type.find("video") == std::string::npos) continue;
        const auto fps = resolve::Valeur(item.GetClipProperty("FPS")).nombre();
        const auto frames = resolve::Valeur(item.GetClipProperty("Frames")).nombre();
        // Written as a negation so that NaN is refused too; it also protects the division below.
        if (!fps || !(*fps > 0)) continue;
        // 1500 frames at 50 give 30 s; a missing or zero frame count keeps the clip with a
        // duration of 0.
        out.push_back({std::filesystem::path(item.GetClipProperty("File Path")).filename().string(), *fps,
                       frames && *frames > 0 ? *frames / *fps : 0.0});
    }
    return out;
}

fondation::ChoixCadence cadence_du_montage(const std::vector<fondation::ClipACadencer>& clips, double demandee) {
    if (!(demandee > 0)) return fondation::choisir_cadence_timeline(clips);
    fondation::ChoixCadence choix;
    // A request that cadence_de cannot turn into a rate falls back to the default Cadence.
    choix.cadence = fondation::cadence_de(demandee).value_or(fondation::Cadence{});
    choix.raison = "cadence demandée";
    choix.autres = fondation::hors_cadence(clips, choix.cadence);
    return choix;
}

std::string remarque_cadence(const fondation::ChoixCadence& choix) {
    const std::string cadence = choix.cadence.texte();
    std::string t = "Timeline à " + cadence + " i/s : " + choix.raison + ".";
    if (!choix.autres.empty()) {
        t += " Conformés à " + cadence + " i/s : ";
        for (std::size_t i = 0; i < choix.autres.size(); ++i) t += (i ? ", " : "") + choix.autres[i];
        t += ".";
    }
    return t;
}

}  // namespace vireline::ostravel::montage
