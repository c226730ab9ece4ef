#pragma once
// The gains of a timeline's clips from before its first balance, kept so that the balance can
// be undone exactly, with the gains the balance itself left (an undo restores only clips still
// at those). One file per timeline, named after its unique id: a renamed timeline keeps its
// undo, two timelines of the same name never share one. Written whole or not at all, before
// anything changes in Resolve.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ostravel/audio/releve.h"
#include "ostravel/fondation/systeme.h"

namespace vireline::ostravel::audio {

// What the balance left on one clip.
struct Pose {
    std::optional<double> gain;  // the gain read back after we set it
    bool leveler = false;        // we switched the Dialogue Leveler on
};

struct GainsSauves {
    std::string projet;
    std::string timeline;  // its name at the first balance
    std::string timeline_uid;
    std::vector<EntreeReleve> clips;    // before the first balance; never rewritten
    std::map<std::string, Pose> poses;  // by item unique id, from the last balance
    // A balance started and did not finish: which gains it changed is not known.
    bool interrompue = false;
};

// The folder "audio" of the application's support folder.
std::filesystem::path dossier_gains(const fondation::Environnement& env);
// "<uid>.json" in `dossier`, the id's characters other than letters, digits, "_", "." and "-"
// replaced by "_".
std::filesystem::path chemin_gains(const std::filesystem::path& dossier, const std::string& timeline_uid);
// The table of gains to set by hand, beside the saved gains.
std::filesystem::path chemin_gains_a_la_main(const std::filesystem::path& dossier, const std::string& timeline_uid);

// Nothing when no file exists; raises std::runtime_error (French) when it cannot be read.
std::optional<GainsSauves> lire_gains(const std::filesystem::path& fichier);
// Written atomically (folders made). Raises std::runtime_error (French).
void ecrire_gains(const std::filesystem::path& fichier, const GainsSauves& gains);

// One line of the table for the editor.
struct GainALaMain {
    int piste = 1;
    std::string nom, role;
    double gain_db = 0;
    std::string raison;
};
// "Piste;Clip;Rôle;Gain (dB);Raison", decimal comma, written atomically.
void ecrire_gains_a_la_main(const std::filesystem::path& fichier, const std::vector<GainALaMain>& lignes);

}  // namespace vireline::ostravel::audio
