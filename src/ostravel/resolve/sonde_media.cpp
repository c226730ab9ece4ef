#include "ostravel/resolve/sonde_media.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <regex>

#include "ostravel/beat/media_info.h"
#include "ostravel/fondation/lecture_conteneur.h"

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
    static const std::regex forme(R"(^\s*(\d+):(\d{2}):(\d{2})([:;.])(\d+)\s*$)");
    std::smatch m;
    if (!std::regex_match(timecode, m, forme) || fps <= 0) return std::nullopt;
    const std::int64_t hh = std::stoll(m[1]), mm = std::stoll(m[2]), ss = std::stoll(m[3]), ff = std::stoll(m[5]);
    const std::int64_t nominal = std::llround(fps);
    std::int64_t total = ((hh * 60 + mm) * 60 + ss) * nominal + ff;
    if (m[4] == ";" || m[4] == ".") {
        // Drop frame: two frame numbers (four at 59.94) skipped every minute but each tenth.
        const std::int64_t drop = nominal / 30 * 2;
        const std::int64_t minutes = hh * 60 + mm;
        total -= drop * (minutes - minutes / 10);
    }
    return total;
}

std::string timecode_de_frames(std::int64_t frames, double fps) {
    const std::int64_t nominal = std::max<std::int64_t>(1, std::llround(fps));
    const std::int64_t ff = frames % nominal;
    const std::int64_t total_s = frames / nominal;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld:%02lld", static_cast<long long>(total_s / 3600),
                  static_cast<long long>(total_s / 60 % 60), static_cast<long long>(total_s % 60),
                  static_cast<long long>(ff));
    return buf;
}

std::string texte_fps(double fps) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, fps, std::chars_format::fixed, 3);
    std::string s(buf, r.ptr);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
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
            sonde.fps = s.fps;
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
        if (nb_frames <= 0) nb_frames = std::llround((duree_video > 0 ? duree_video : sonde.duree_s) * sonde.fps);
        sonde.frames = std::max<std::int64_t>(1, nb_frames);
        if (auto start = images_de_timecode(timecode, sonde.fps)) {
            sonde.start = *start;
            sonde.start_tc = timecode;
        }
        if (sonde.duree_s <= 0) sonde.duree_s = static_cast<double>(sonde.frames) / sonde.fps;
    } else {
        sonde.video = sonde.video && sonde.fps > 0;
        sonde.frames = std::llround(sonde.duree_s * cadence_projet);
    }
    return sonde;
}

}  // namespace vireline::ostravel::resolve
