#pragma once
// Placing files under names that must not exist, without ever overwriting anything and
// without ever losing a file: on the same volume an atomic rename that refuses an existing
// destination; across volumes a copy to a temporary name in the destination folder, flushed,
// renamed into place, and only then the source removed. A failure at any point leaves the
// file whole in at least one place. A taken name gives way to " (2)", " (3)", ...

#include <filesystem>
#include <functional>

namespace vireline::ostravel::fondation {

enum class ResultatDeplacement { Deplace, DestinationOccupee };

// Raises std::runtime_error (French) when the move fails; the source is then untouched.
ResultatDeplacement deplacer_sans_ecraser(const std::filesystem::path& source,
                                          const std::filesystem::path& destination);

// True when something (a file, a folder, a dangling link) stands at `p`.
bool quelque_chose_existe(const std::filesystem::path& p);

// Renames within one volume, refusing an existing destination atomically where the file
// system can. Raises std::runtime_error (French) on any other failure, other volume included.
ResultatDeplacement renommer_sans_ecraser(const std::filesystem::path& source,
                                          const std::filesystem::path& destination);

// `dossier`/`nom`, with " ({n})" inserted before the extension from n = 2 on
// (C0001.MP4, C0001 (2).MP4, ...).
std::filesystem::path nom_numerote(const std::filesystem::path& dossier, const std::filesystem::path& nom, int n);

// Offers `placer` the numbered names of `nom` in `dossier` in turn, skipping those taken,
// until it answers true (placed); it answers false when the name was taken meanwhile.
// Returns the name used.
std::filesystem::path placer_sous_nom_libre_par(const std::filesystem::path& dossier, const std::filesystem::path& nom,
                                                const std::function<bool(const std::filesystem::path&)>& placer);

// Moves `source` into `dossier` under its own name or the first free numbered one.
std::filesystem::path deplacer_sous_nom_libre(const std::filesystem::path& source,
                                              const std::filesystem::path& dossier);

// A hidden name beside `cible` for a file being written ("essai" varies it on a clash).
std::filesystem::path nom_temporaire_voisin(const std::filesystem::path& cible, int essai = 0);

// Flushes a folder's entries to the disk, so that a rename survives a power cut. Best effort.
void synchroniser_dossier(const std::filesystem::path& dossier);

}  // namespace vireline::ostravel::fondation
