/*
 * Hands the assembly's speech and colour work to the modules that do it and turns their answers
 * into the assembly's own types. For speech, source files are transcribed first, then the document
 * is written, then the markers are laid on the timeline items. For colour, the returned timeline
 * replaces the one passed in, so callers must go on with the returned one.
 */
#include "ostravel/montage/etapes_externes.h"

#include "ostravel/couleur/calques_colo.h"
#include "ostravel/couleur/dosage_lut.h"
#include "ostravel/fondation/nombres.h"
#include "ostravel/parole/document.h"
#include "ostravel/parole/marqueurs.h"
#include "ostravel/parole/moteur_du_processus.h"
#include "ostravel/parole/transcrire_clips.h"

namespace vireline::ostravel::montage {

Transcription transcrire_paroles(const resolve::Timeline& timeline, const std::vector<SectionPlacee>& paroles,
                                 const Progression& progression) {
    Transcription resultat;
    if (paroles.empty()) return resultat;
    // Falls back to 25 fps when the setting cannot be read as a number.
    const double fps = fondation::lire_reel(timeline.GetSetting("timelineFrameRate")).value_or(25.0);
    const parole::FabriqueMoteur moteur = []() -> parole::MoteurParole& { return parole::moteur_du_processus(); };

    std::vector<std::filesystem::path> clips;
    std::vector<resolve::TimelineItem> items;
    for (const SectionPlacee& placee : paroles) {
        // Two separate lists are needed: the files are what gets transcribed, while the items,
        // possibly several per file after cutting, are where the markers go.
        for (const Pose& pose : placee.poses) items.push_back(pose.item);
        clips.insert(clips.end(), placee.section.clips.begin(), placee.section.clips.end());
    }
    parole::ClipsTranscrits transcrits = parole::transcrire_clips(clips, moteur, [&](int n, int total) {
        if (progression)
            progression(n, total,
                        "Transcription des prises de parole (" + std::to_string(n) + "/" + std::to_string(total) + ")");
    });
    resultat.transcrits = static_cast<int>(transcrits.clips.size());
    resultat.remarques = std::move(transcrits.remarques);
    resultat.document = parole::ecrire(paroles.front().section.dossier, transcrits.clips).string();
    resultat.phrases = parole::marquer(timeline, items, transcrits.clips, fps);
    return resultat;
}

resolve::Timeline poser_calques(const resolve::Resolve& resolve, const resolve::Project& projet,
                                const resolve::Timeline& timeline) {
    const auto pose = couleur::poser_calques(resolve, timeline, couleur::DOSAGE_LUT, {});
    const std::string avant = pose.resultat.value("avant", "");
    // Resolve numbers timelines from 1. The old copy is known only by its name, and the loop stops
    // right after deleting it because the remaining indices may have shifted.
    for (int i = 1; i <= projet.GetTimelineCount(); ++i)
        if (const resolve::Timeline t = projet.GetTimelineByIndex(i); t && t.GetName() == avant) {
            projet.GetMediaPool().DeleteTimelines({t});
            break;
        }
    return pose.timeline;
}

}  // namespace vireline::ostravel::montage
