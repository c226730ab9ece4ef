#pragma once
// Between the simulator's state and Resolve's archives (archive_drp.h): what Timeline.Export
// to DRT, ProjectManager.ExportProject / ImportProject and MediaPool.ImportTimelineFromFile
// write and read. Private to the simulator's sources.

#include <memory>
#include <string>

#include "ostravel/resolve/archive_drp.h"
#include "ostravel/resolve/simulateur_etat.h"
#include "ostravel/resolve/valeur.h"

namespace vireline::ostravel::resolve::sim {

// The value the simulator's resolve object gives for EXPORT_DRT; Timeline.Export accepts
// only that value, as Resolve accepts only its live constants.
inline constexpr std::int64_t CONSTANTE_EXPORT_DRT = 1;

// <ProjectVersion> (and DbPrjVer) Resolve writes for a build "major.minor...":
// 18 → 11, 19 → 14, 20 → 15, 21 → 17.
int version_projet_de(const std::string& version_resolve);

// The whole project (every timeline, the media they use and the rest of the bins' files).
ArchiveResolve archive_de_projet(EtatSimulateur& e, const Projet& projet);
// One timeline, with the nested timelines and compound clips it holds and the media used.
ArchiveResolve archive_de_timeline(EtatSimulateur& e, const Projet& projet, const TimelineSim& timeline);

// A new project `nom` built from the archive: its timelines (ids kept), media and compound
// clips. Added to the simulator's projects; not made current.
std::shared_ptr<Projet> projet_d_archive(EtatSimulateur& e, const ArchiveResolve& archive, const std::string& nom);
// The archive's first timeline (and the timelines it nests) added to `projet` as Resolve
// imports a .drt: named `nom` (taken names get " 2", " 3"...), new ids everywhere and a new
// copy of every media it uses in the current bin.
std::shared_ptr<TimelineSim> timeline_d_archive(EtatSimulateur& e, Projet& projet, const ArchiveResolve& archive,
                                                const std::string& nom);

// The handlers of the four calls, arguments as the scripting API passes them.
// Timeline.Export(path, type[, subtype]): True and a .drt only for the live EXPORT_DRT value.
bool exporter_timeline(EtatSimulateur& e, const Projet& projet, const TimelineSim& timeline, const Liste& arguments);
// ProjectManager.ExportProject(name, path[, withStillsAndLUTs]).
bool exporter_projet(EtatSimulateur& e, const Liste& arguments);
// ProjectManager.ImportProject(path[, name]).
bool importer_projet(EtatSimulateur& e, const Liste& arguments);
// MediaPool.ImportTimelineFromFile(path[, options]): the new timeline, or nothing.
std::shared_ptr<TimelineSim> importer_timeline(EtatSimulateur& e, Projet& projet, const Liste& arguments);

}  // namespace vireline::ostravel::resolve::sim
