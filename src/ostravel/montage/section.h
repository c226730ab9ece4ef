#pragma once
// One folder of sorted rushes as assembly reads it, and what its name says: its moment, its
// colour, whether it is speech, B-roll or conference mix footage.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vireline::ostravel::montage {

// A folder that cannot be assembled; the text is shown to the user unchanged.
class MontageImpossible : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* SEPARATEUR_NOM = " \u00B7 ";  // between the components of a name

struct Section {
    std::string nom;                           // relative path, components joined by " · ", NFC
    std::filesystem::path dossier;             // the folder itself
    std::vector<std::filesystem::path> clips;  // in order
    std::string teinte;                        // an imposed colour; empty: the name decides
    bool marqueur = true;                      // a marker at its first clip
};

// The components of the name, in order.
std::vector<std::string> composantes(const std::string& nom);
// The component less a leading run of digits followed by " - " ("03 - Discours" → "Discours").
std::string sans_numero(const std::string& composante);
// A camera sub-folder written by the sorter ("Caméra 2", "Caméra 1 - GH5").
bool est_dossier_camera(const std::string& composante);

// The component that names the section's moment: the deepest one that is not an unnumbered camera,
// "Drone" or "B-roll" sub-folder (the first one when every component is such a sub-folder).
std::string moment(const Section& section);
// Speech: its moment is one of the speaking sequences. The one test every step asks.
bool est_parole(const Section& section);
// B-roll: its last component ends with "B-roll".
bool est_broll(const Section& section);
// Clip colour: the imposed colour, else the first keyword of the moment's name found from its
// deepest component up; empty when none (the assembler then colours by position).
std::string couleur(const Section& section);
// "Public debout", "Public assis", "B-roll" or empty: the deepest component that is not a
// camera sub-folder, numbered or not, when it is exactly one of those.
std::string _mix(const Section& section);

}  // namespace vireline::ostravel::montage
