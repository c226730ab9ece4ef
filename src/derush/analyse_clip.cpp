#include "derush/analyse_clip.h"

#include <exception>

#include "derush/contenu_ligne.h"
#include "ostravel/beat/media_info.h"
#include "ostravel/beat/shot_quality.h"

namespace vireline::derush {

namespace beat = ostravel::beat;

LigneAnalyse analyser_clip(const std::string& path) {
    LigneAnalyse row;
    row.path = path;
    const ostravel::fondation::config::BeatSettings settings;
    try {
        row.duration = beat::probe_duration(path);
        beat::ShotScore score = beat::analyze_clip(path, settings);
        row.sharpness = score.sharpness;
        row.motion = score.motion;
        row.brightness = score.brightness;
        row.composite = score.composite;
        row.category = beat::classify_clip(score, settings);
    } catch (const std::exception& e) {
        row.sharpness = row.motion = row.brightness = row.composite = 0.0;
        row.category = beat::BIN_ERROR;
        row.error = premiere_ligne(e.what());
        return row;
    }
    lire_contenu(row);
    return row;
}

}  // namespace vireline::derush
