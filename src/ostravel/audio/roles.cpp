/*
 * Decides which role a clip plays and gives the loudness target that goes with it. The tables are
 * built on first use and live until the program ends, so the references handed out stay valid.
 */
#include "ostravel/audio/roles.h"

#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::audio {

const std::vector<Role>& roles() {
    static const std::vector<Role> table = {{VOIX, -15.0}, {MUSIQUE, -22.0}, {BRUITAGE, -22.0}, {AMBIANCE, -30.0}};
    return table;
}

std::optional<double> cible(const std::string& role) {
    for (const auto& r : roles())
        if (role == r.nom) return r.cible_lufs;
    return std::nullopt;
}

const std::vector<std::string>& cles_dialogue_leveler() {
    static const std::vector<std::string> cles = {"AudioDialogueLevelerEnabled", "AudioDialogueLevelerLiftSoftDialogue",
                                                  "AudioDialogueLevelerReduceLoudDialogue",
                                                  "AudioDialogueLevelerBackgroundReduction"};
    return cles;
}

// The first rule that fits wins: a 300 s recording on a track named "Voix 1" is voice, not music.
// Words match anywhere in the lowercased track name. For other sound-only media, exactly 60 s is
// already music and 59.9 s an effect.
std::string role(bool son_seul, double duree_media_s, bool violet, const std::string& nom_piste) {
    static const std::vector<std::string> mots_voix = {"voix",     "voice",    "micro",    "mic",
                                                       "dialogue", "discours", "interview"};
    const std::string piste = texte_minuscules(nom_piste);
    bool voix = violet;
    for (const auto& mot : mots_voix) voix = voix || piste.find(mot) != std::string::npos;
    if (voix) return VOIX;
    if (son_seul) return duree_media_s >= DUREE_MUSIQUE_S ? MUSIQUE : BRUITAGE;
    return AMBIANCE;
}

}  // namespace vireline::ostravel::audio
