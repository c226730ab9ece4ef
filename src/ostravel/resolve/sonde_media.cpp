#include "ostravel/resolve/sonde_media.h"

#include <cmath>

#include "ostravel/beat/media_info.h"
#include "ostravel/fondation/lecture_conteneur.h"
#include "ostravel/fondation/temps.h"

namespace vireline::ostravel::resolve {

namespace {

bool extension_image(const std::filesystem::path& p) {
    static const std::vector<std::string> images = {".png", ".jpg", ".jpeg", ".tif", ".tiff", ".bmp", ".dpx", ".exr"};
    const std::string ext = beat::lower_extension(p);
    for (const auto& e : images)
        if (ext == e) return true;
    return false;
}

}  // namespace

std::string MediaSonde::type() const {
    if (sous_titres) return "Subtitle";
    if (image_fixe) return "Still";
    if (video && audio) return "Video + Audio";
    if (video) return "Video";
    return "Audio";
}

std::optional<std::int64_t> images_de_timecode(const std::string& timecode, double fps) {
    const auto cadence = fondation::cadence_de(fps);
    if (!cadence) return std::nullopt;
    const auto lu = fondation::lire_timecode(timecode, *cadence);
    if (!lu) return std::nullopt;
    return lu->images;
}

std::string timecode_de_frames(std::int64_t frames, double fps) {
    return fondation::ecrire_timecode(frames, fondation::cadence_de(fps).value_or(fondation::Cadence{1, 1}));
}

std::string texte_fps(double fps) {
    const auto cadence = fondation::cadence_de(fps);
    return cadence ? cadence->texte() : std::string("0");
}

std::optional<MediaSonde> sonder_media(const std::filesystem::path& path, double cadence_projet) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    MediaSonde sonde;
    if (beat::lower_extension(path) == ".srt") {
        // A pool clip of its own; its captions stay out of reach of the scripting calls.
        sonde.sous_titres = true;
        return sonde;
    }
    // The container's header and stream parameters, read in this process through the same
    // library ffprobe is a front of: a few milliseconds where an ffprobe process costs a tenth
    // of a second, which an import of hundreds of clips would pay one after another.
    const std::optional<fondation::LectureConteneur> lecture = fondation::lire_conteneur(path);
    if (!lecture) return std::nullopt;
    std::string timecode;
    std::int64_t nb_frames = 0;
    double duree_video = 0;
    for (const auto& s : lecture->flux) {
        if (s.video && !sonde.video) {
            sonde.video = true;
            // A variable-rate file plays at its nominal standard rate; how Resolve reports
            // its "FPS" is not recorded.
            sonde.fps = fondation::cadence_variable(s.fps, s.fps_base)
                            ? fondation::cadence_nominale(s.fps, s.fps_base).value_or(fondation::Cadence{}).valeur()
                            : s.fps;
            nb_frames = s.nb_frames;
            duree_video = s.duree_s;
            sonde.largeur = s.largeur;
            sonde.hauteur = s.hauteur;
            if (timecode.empty()) timecode = s.timecode;
        } else if (s.audio) {
            sonde.audio = true;
        } else if (!s.video && timecode.empty()) {
            timecode = s.timecode;
        }
    }
    sonde.duree_s = lecture->duree_s;
    if (timecode.empty()) timecode = lecture->timecode;
    if (!sonde.video && !sonde.audio) return std::nullopt;
    if (sonde.video && extension_image(path)) {
        sonde.image_fixe = true;
        sonde.audio = false;
    }
    if (sonde.video && sonde.fps > 0) {
        sonde.fps_texte = texte_fps(sonde.fps);
        if (nb_frames <= 0)
            nb_frames = fondation::images_de_secondes(duree_video > 0 ? duree_video : sonde.duree_s, sonde.fps);
        sonde.frames = std::max<std::int64_t>(1, nb_frames);
        if (auto start = images_de_timecode(timecode, sonde.fps)) {
            sonde.start = *start;
            sonde.start_tc = timecode;
        }
        if (sonde.duree_s <= 0) sonde.duree_s = static_cast<double>(sonde.frames) / sonde.fps;
    } else {
        sonde.video = sonde.video && sonde.fps > 0;
        sonde.frames = fondation::images_de_secondes(sonde.duree_s, cadence_projet);
    }
    return sonde;
}

}  // namespace vireline::ostravel::resolve
