/*
 * Lays out the transcribed clips as one readable text, in the order they are given, and writes it
 * into the chosen folder.
 */
#include "ostravel/parole/document.h"

#include "ostravel/fondation/ecriture_atomique.h"

namespace vireline::ostravel::parole {

std::string texte_document(const std::vector<ClipTranscrit>& clips) {
    std::string texte =
        "Discours et prises de parole — de quoi choisir la voix off.\n"
        "Minutage : position dans le rush (minutes:secondes).\n"
        "\n";
    for (const ClipTranscrit& clip : clips) {
        texte += "== " + clip.chemin.filename().string() + " ==\n";
        for (const Phrase& phrase : clip.transcription.phrases) {
            texte += "[" + minutage(phrase.debut_s) + " → " + minutage(phrase.fin_s) + "] " + phrase.texte + "\n";
        }
        // A clip without sentences keeps its heading, so the reader can tell it from one that was
        // not transcribed.
        if (clip.transcription.phrases.empty()) {
            texte += "(aucune parole)";
            if (clip.transcription.raison_sans_son) texte += " : " + *clip.transcription.raison_sans_son;
            texte += "\n";
        }
        texte += "\n";
    }
    return texte;
}

std::filesystem::path ecrire(const std::filesystem::path& dossier, const std::vector<ClipTranscrit>& clips) {
    const std::filesystem::path chemin = dossier / DOCUMENT;
    // The whole text is built before the writer is called, so a failure while building it leaves
    // an earlier document untouched.
    fondation::ecrire_atomiquement(chemin, texte_document(clips));
    return chemin;
}

}  // namespace vireline::ostravel::parole
