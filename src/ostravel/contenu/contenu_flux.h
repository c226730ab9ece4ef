#pragma once
// The still frames of the content reading taken from a decode of the clip that runs anyway (the
// quality scoring's): the frames the one-by-one grabs would give (same instant, 640 pixels wide,
// the same JPEG bytes), delivered through a pipe instead of one ffmpeg run and file per frame.
//
// A grab at t seeks to t (written with two decimals) plus the file's start and keeps the first
// frame whose time, rounded to the stream's ticks, is not before it. The branch reproduces that
// choice exactly in ticks: it keeps, for each instant, the first frame at or after its threshold.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vireline::ostravel::contenu {

// How ffmpeg times the video stream it decodes by default: the stream's time base and the file's
// start, and where the stream's pictures lie on the file's clock, as far as the file says.
struct TempsFlux {
    std::int64_t base_num = 1;
    std::int64_t base_den = 1;
    std::int64_t debut_us = 0;                    // start of the file, microseconds
    std::optional<std::int64_t> images_debut_us;  // start of the video stream, microseconds
    std::optional<std::int64_t> images_duree_us;  // length of the video stream
    std::optional<std::int64_t> duree_us;         // length of the file
};

// Where the pictures of a clip lie, counted from the file's start as a grab's instant is: the
// content reading spreads its instants over this span. A file's length may count time without
// pictures (sound before or after them, or a container that adds the pictures' late start to
// its length); instants spread over that would fall before the first picture, all on the same
// frame, or past the last one, on no frame at all.
struct PlageImages {
    double debut_s = 0.0;
    double duree_s = 0.0;
};

// The pictures' span from the probe: from the video stream's start to its end (the file's end
// when that comes first or the stream has no length). `duree_fichier_s` (the probed length)
// stands for the file's length when the probe has none. The whole file when the stream's span
// is unknown or empty.
PlageImages plage_images(const TempsFlux& temps, double duree_fichier_s);
// The same from one ffprobe run; the whole file when the probe fails or finds no video.
PlageImages plage_images(const std::string& chemin, double duree_fichier_s);

// ffprobe arguments (without the program) reading what TempsFlux needs.
std::vector<std::string> arguments_temps_flux(const std::string& chemin);
// From that probe's JSON: the video stream ffmpeg picks by default (largest picture, the default
// one first, cover pictures last). Raises (French message) when there is none.
TempsFlux temps_flux_depuis_json(std::string_view json);
// One ffprobe run. Raises FFmpegNotFoundError, or a French message when the clip has no video.
TempsFlux temps_flux(const std::string& chemin);

// The instant as the grab writes it, in hundredths of a second.
std::int64_t centiemes(double instant_s);

// The first frame time (stream ticks from the file's start) that the grab at `instant_s` keeps.
std::int64_t premier_pts(double instant_s, const TempsFlux& temps);

// Every instant the reading of a clip with these pictures may look at: the samples, the eye pass's
// when the span is longer than 0, the face-to-camera pass's from FACE_DUREE on. Taking them all
// costs little (a frame scaled and encoded each); only those the reading asks for are read.
std::vector<double> instants_de_lecture(const PlageImages& plage);

// The filter branch: for each threshold, the first frame at or after it (showinfo reports the
// times of the kept frames), then 640 pixels wide as the grab scales it.
std::string branche_images(const std::vector<std::int64_t>& seuils);
// The branch's output: the frames as JPEG encoded like the grabs, one after the other on stdout.
std::vector<std::string> sortie_images();

// JPEG images written one after the other → each image's bytes. A truncated last image is dropped.
std::vector<std::string_view> decouper_jpeg(std::string_view flux);
// Times (ticks) of the frames the branch kept, in order, from ffmpeg's diagnostic text.
std::vector<std::int64_t> pts_gardes(std::string_view journal);

using OctetsJpeg = std::shared_ptr<const std::vector<std::uint8_t>>;

// The frames taken from a decode, by instant (to the hundredth, as the grabs are written).
class ImagesSaisies {
public:
    void ajouter(double instant_s, OctetsJpeg jpeg);
    // The frame of this instant, or nullptr when the decode gave none (as a failed grab).
    OctetsJpeg image(double instant_s) const;
    size_t taille() const { return images_.size(); }
    size_t octets() const;

private:
    std::map<std::int64_t, OctetsJpeg> images_;
};

// The frames of `instants` from one run of the branch: its standard output and diagnostic text.
// Raises when the kept frames and the images do not pair up (the caller then grabs one by one).
ImagesSaisies associer(const std::vector<double>& instants, const TempsFlux& temps, std::string_view flux,
                       std::string_view journal);

}  // namespace vireline::ostravel::contenu
