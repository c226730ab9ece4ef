#pragma once
// The edit of a sorted folder as an xmeml file for Premiere Pro: one bin per section, the main
// sequence with every plan in the order of the day, a colour label per moment, a marker where
// each moment starts, 50 fps B-rolls at half speed, the "… — chutes" sequence of removed pieces,
// the bars on track 5, and the look layer handed to the Premiere panel through a side file.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostravel/montage/section.h"

namespace vireline::ostravel::premiere {

using Section = montage::Section;

// Progress: (done, total, text).
using Progression = std::function<void(int, int, const std::string&)>;

struct OptionsPremiere {
    std::string projet;    // empty: the root folder's name
    bool couper = false;   // measure every shot and cut away what is unusable
    double cadence = 0.0;  // 0: the rate covering the most minutes
    bool calques = true;   // bars, combined LUT, layers file and panel
    // Speech clips transcribed with the process's speech engine: the document beside them and a
    // marker at each sentence of the speech plans.
    bool transcrire = false;
    std::filesystem::path sortie;  // empty: "Premiere" inside the root
    Progression progression;
    // The application's data; empty: found in its resources folder.
    std::filesystem::path lut_vlog;  // empty: "Vireline vlog.cube" where the colour LUTs are
    std::filesystem::path panneau;   // the panel folder "premiere"
    int fils_sonde = 8;              // probes run at once
    int fils_mesure = 4;             // shots measured at once
};

inline constexpr const char* NOM_PANNEAU = "Panneau Vireline pour Premiere";
inline constexpr const char* DOSSIER_SORTIE = "Premiere";

// Builds and writes the edit of `sections` (read from `racine`) and gives the summary for the
// page. Raises MontageImpossible when nothing can be placed, FFmpegNotFoundError without
// ffprobe. `conference`: the sections are already interleaved (no layers, passages counted).
nlohmann::json monter_sections(const std::filesystem::path& racine, const std::vector<Section>& sections,
                               const OptionsPremiere& options, bool conference = false);

// Reads the sorted folder, interleaves a conference by shooting time, and exports it.
nlohmann::json monter(const std::filesystem::path& racine, const OptionsPremiere& options);

}  // namespace vireline::ostravel::premiere
