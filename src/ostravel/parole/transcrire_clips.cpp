/*
 * Drops repeated clips, then transcribes the rest in turn, collecting a remark for each one
 * without sound.
 */
#include "ostravel/parole/transcrire_clips.h"

#include <set>

#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::parole {

ClipsTranscrits transcrire_clips(const std::vector<std::filesystem::path>& clips, const FabriqueMoteur& moteur,
                                 const AvantChaqueClip& avant_chaque) {
    std::vector<std::filesystem::path> distincts;
    std::set<std::string> vus;
    // Only the comparison uses the composed form; the path kept is the first one as given, so the
    // file is opened under that spelling.
    for (const auto& clip : clips)
        if (vus.insert(texte_nfc(clip.string())).second) distincts.push_back(clip);

    ClipsTranscrits resultat;
    const int total = static_cast<int>(distincts.size());
    for (int n = 1; n <= total; ++n) {
        const std::filesystem::path& clip = distincts[static_cast<std::size_t>(n - 1)];
        if (avant_chaque) avant_chaque(n, total);
        // An exception here leaves the function, and the results of the clips already done go with
        // it.
        ClipTranscrit transcrit{clip, phrases(clip, moteur, OptionsTranscription{})};
        // The clip still joins `clips` below, with no sentences.
        if (transcrit.transcription.raison_sans_son) {
            resultat.remarques.push_back(clip.filename().string() + " : pas de transcription, " +
                                         *transcrit.transcription.raison_sans_son + ".");
        }
        resultat.clips.push_back(std::move(transcrit));
    }
    return resultat;
}

}  // namespace vireline::ostravel::parole
