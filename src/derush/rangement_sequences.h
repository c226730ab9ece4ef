#pragma once
// Moving clips into their sequence folders (root/{dossier}[/{dossier_camera}][/B-roll]) and the
// photos into root/"Photos", every move recorded in the undo file; and the sequence summary.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "derush/ligne.h"
#include "ostravel/projets/catalogue.h"

namespace vireline::derush {

// A safe single folder name: "/" becomes "-", spaces trimmed; an empty name, "." or ".."
// becomes "Sans nom".
std::string nom_de_dossier(const std::string& name);

// True when the two paths are one file: equal texts, or both existing with the same device
// and file number (a disk may store "Soirée" decomposed while the application writes it
// composed).
bool meme_fichier(const std::filesystem::path& a, const std::filesystem::path& b);

// Moves every row with a `dossier` (in row order), then each photo not already in
// root/"Photos" into it. A taken name gets " (2)", " (3)", … before its extension; nothing is
// ever overwritten; a clip already in place is neither moved nor recorded. Every move is in
// root/UNDO_NAME, after the records of earlier sorts, from before it is made. A destination
// folder that is a link or a file stops the move before anything has moved (raises); a file
// that cannot be moved is reported and the others go on. The caller holds the folder's lock.
// Prints the count on `out` and returns the undo file's path.
std::filesystem::path move_by_sequence(const std::filesystem::path& root, const std::vector<LigneAnalyse>& rows,
                                       const std::vector<std::filesystem::path>& photos, std::ostream& out);

// The sequence summary: the type's name, then per folder its clip count and B-roll count.
void resume_sequences(const std::vector<LigneAnalyse>& rows, const ostravel::projets::TypeProjet& type,
                      std::ostream& out);

}  // namespace vireline::derush
