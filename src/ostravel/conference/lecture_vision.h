#pragma once
// What the image reader sees on three stills of a shot (at 20 %, 50 % and 80 % of its length):
// silhouettes, faces, the posture of each body (standing or seated, from the heights of hips,
// knees and neck) and the scene labels. A reader that cannot answer a request leaves that part
// missing; without any reader everything is missing.

#include <optional>
#include <string>
#include <vector>

#include "ostravel/conference/mesure.h"
#include "ostravel/vision/lecteur.h"

namespace vireline::ostravel::conference {

// Standing (true), seated (false) or neither (nothing) from a body's joints.
std::optional<bool> debout(const vision::Corps& corps);

// The reading of the observations of the frames read (one entry per frame actually read).
// `posture_lue`/`silhouettes_lues`/`etiquettes_lues` say which requests the reader answers.
LectureVision lecture_des_observations(const std::vector<vision::Observations>& images, bool silhouettes_lues,
                                       bool posture_lue, bool etiquettes_lues);

// The ffmpeg arguments (without the program) of the still at `t_s` written to `sortie`; no
// input seek at instant 0 (some builds then give no frame at all).
std::vector<std::string> arguments_image_fixe(const std::string& chemin, double t_s, const std::string& sortie);

// The reading of the shot with this process's reader.
LectureVision lecture_vision(const std::string& chemin, double duree_s);

}  // namespace vireline::ostravel::conference
