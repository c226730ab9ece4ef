/*
 * Reads the video tracks of a timeline for the colour passes. `plans_de` sends each item either to
 * the shots or to the set-aside list with one reason, the first test that fails deciding.
 * `conversion_deja_posee` walks the same tracks separately and looks at the items the first one
 * leaves out for want of a media file, to find LUTs already set above the shots.
 */
#include "ostravel/couleur/plans_timeline.h"

#include <algorithm>
#include <filesystem>

#include "ostravel/resolve/temps_source.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::couleur {

namespace fs = std::filesystem;
using namespace resolve;

namespace {}  // namespace

PlansTimeline plans_de(const Timeline& timeline, double fps) {
    PlansTimeline out;
    const int pistes = timeline.GetTrackCount("video");
    for (int piste = 1; piste <= pistes; ++piste)
        for (const auto& item : timeline.GetItemListInTrack("video", piste)) {
            const std::string nom = item.GetName();
            const MediaPoolItem media = item.GetMediaPoolItem();
            if (!media) {
                out.ecartes.push_back({nom, "pas de média (titre, générateur, transition)"});
                continue;
            }
            const std::string type = minuscules_ascii(media.GetClipProperty("Type"));
            const std::string chemin = media.GetClipProperty("File Path");
            if (chemin.empty()) {
                out.ecartes.push_back({nom, "pas de fichier source (clip composé, timeline imbriquée)"});
                continue;
            }
            std::error_code ec;
            // Tested before the type, so a still whose file is gone is reported as offline and not
            // as a still.
            if (!fs::is_regular_file(chemin, ec)) {
                out.ecartes.push_back({nom, "fichier hors ligne"});
                continue;
            }
            if (type.find("still") != std::string::npos) {
                out.ecartes.push_back({nom, "image fixe"});
                continue;
            }
            // A type naming both video and audio is kept; only audio without video is set aside. A
            // type with neither word passes as a shot.
            if (type.find("video") == std::string::npos && type.find("audio") != std::string::npos) {
                out.ecartes.push_back({nom, "son seul"});
                continue;
            }
            PlanColo p;
            p.it = item;
            p.uid = item.GetUniqueId();
            p.nom = nom;
            p.chemin = chemin;
            p.start = item.GetStart();
            const SourceSeconds s = source_seconds(item, fps, "video");
            // Source times can run backwards on a reversed item: in at 8.0 s and out at 3.0 s
            // gives 3.0 to 8.0, so `debut_s` never exceeds `fin_s`.
            p.debut_s = std::min(s.in_s, s.out_s);
            p.fin_s = std::max(s.in_s, s.out_s);
            out.plans.push_back(std::move(p));
        }
    return out;
}

std::vector<std::string> conversion_deja_posee(const Timeline& timeline) {
    std::vector<std::string> noms;
    const int pistes = timeline.GetTrackCount("video");
    for (int piste = 1; piste <= pistes; ++piste)
        for (const auto& item : timeline.GetItemListInTrack("video", piste)) {
            const MediaPoolItem media = item.GetMediaPoolItem();
            // Ordinary clips are skipped, since a LUT on a shot's own nodes does not touch the
            // others. An item without media goes on to the node test.
            if (media && minuscules_ascii(media.GetClipProperty("Type")).find("adjust") == std::string::npos) continue;
            const NodeGraph graphe = item.GetNodeGraph();
            if (!graphe) continue;
            const int n = graphe.GetNumNodes();
            // Nodes are numbered from 1, and the first LUT found ends the search, so an item with
            // several LUTs is named once.
            for (int k = 1; k <= n; ++k)
                if (!graphe.GetLUT(k).empty()) {
                    noms.push_back(item.GetName());
                    break;
                }
        }
    return noms;
}

}  // namespace vireline::ostravel::couleur
