#pragma once
// The project side of assembly in Resolve: opening the project by name without mistaking a
// blocked switch for a taken name, the index of what the media pool already holds, the bin of
// a section, free names for new timelines, and telling our own timelines from an editor's.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ostravel/resolve/api.h"

namespace vireline::ostravel::montage {

// The name Resolve gives the never-saved default project: it can never be saved.
inline constexpr const char* PROJET_SANS_TITRE = "Untitled Project";
// Custom data of the markers assembly places: what makes a timeline ours.
inline constexpr const char* MARQUE_VIRELINE = "vireline:montage";

// The project `nom`, current. The open project is saved first (unless it is the default one,
// which cannot be). CreateProject also answers nothing when the open project blocks the switch,
// so nothing is concluded from it alone: then LoadProject; when both refuse, a clean saved
// project is loaded to release the switch and both are tried again. Raises MontageImpossible.
resolve::Project ouvrir_projet(const resolve::ProjectManager& pm, const std::string& nom);

// File path (composed form) → the first media-pool item holding it, bins walked depth first,
// a bin's clips before its sub-bins. Clips without a file path are left out.
std::map<std::string, resolve::MediaPoolItem> index_du_pool(const resolve::MediaPool& pool);
// The key of a path in that index.
std::string cle_chemin(const std::string& chemin);

// The bin named exactly `nom` directly under the root, made when absent; the root when Resolve
// refuses to make it.
resolve::Folder bin_de_section(const resolve::MediaPool& pool, const std::string& nom);

// The project's timelines, by index.
std::vector<resolve::Timeline> timelines_du_projet(const resolve::Project& projet);
// `base`, or "base (2)" … "base (39)": the first name no timeline of the project holds.
std::optional<std::string> nom_libre(const resolve::Project& projet, const std::string& base);
// A new empty timeline named `base` or the first free "(n)" form, made current with its rate;
// nothing when no name could be made. Raises MontageImpossible when the rate is refused.
resolve::Timeline nouvelle_timeline(const resolve::Project& projet, const resolve::MediaPool& pool,
                                    const std::string& base, const std::string& cadence);

// True when one of the timeline's markers carries our custom data: a timeline without it was
// not built by assembly and must never be deleted by it.
bool est_timeline_vireline(const resolve::Timeline& timeline);

}  // namespace vireline::ostravel::montage
