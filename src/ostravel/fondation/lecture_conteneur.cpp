/*
 * Opens a media file with libavformat and copies what its container declares into plain structures
 * that outlive the library's context. The container's duration and tag come first, then one entry
 * per stream, in the container's order, so an index in flux is also the stream's index. Unknown
 * figures are brought down to 0 or an empty text.
 */
#include "ostravel/fondation/lecture_conteneur.h"

#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

namespace vireline::ostravel::fondation {

namespace {

struct FermerEntree {
    // avformat_close_input wants the address of the pointer so as to null it; here it nulls the
    // parameter, a copy.
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using Entree = std::unique_ptr<AVFormatContext, FermerEntree>;

std::string etiquette(const AVDictionary* d, const char* cle) {
    const AVDictionaryEntry* e = av_dict_get(d, cle, nullptr, 0);
    return e && e->value ? std::string(e->value) : std::string();
}

double secondes(std::int64_t duree, AVRational base) {
    // Durations count ticks of the base: 3003 ticks of 1/30000 s make 0.1001 s. The unset marker
    // is tested before any arithmetic.
    return duree == AV_NOPTS_VALUE || duree <= 0 ? 0.0 : static_cast<double>(duree) * av_q2d(base);
}

}  // namespace

std::optional<LectureConteneur> lire_conteneur(const std::filesystem::path& chemin) {
    // The library's own complaints about a damaged file would land on our standard error;
    // an unreadable file is already told by the empty answer.
    if (av_log_get_level() > AV_LOG_FATAL) av_log_set_level(AV_LOG_FATAL);
    AVFormatContext* brut = nullptr;
    if (avformat_open_input(&brut, chemin.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    // Owned only from here, because a failed open has already freed the context; later returns
    // close it through the deleter.
    Entree entree(brut);
    if (avformat_find_stream_info(entree.get(), nullptr) < 0) return std::nullopt;

    LectureConteneur l;
    l.duree_s = secondes(entree->duration, AVRational{1, AV_TIME_BASE});
    l.timecode = etiquette(entree->metadata, "timecode");
    for (unsigned i = 0; i < entree->nb_streams; ++i) {
        const AVStream* s = entree->streams[i];
        FluxConteneur f;
        f.video = s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        f.audio = s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        if (f.video) {
            const AVRational rate =
                s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0 ? s->avg_frame_rate : s->r_frame_rate;
            // Both terms must be positive, which rules out a division by zero when the rate is
            // unknown (0/0). A rate of 30000/1001 gives about 29.97.
            f.fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
            f.fps_base = s->r_frame_rate.num > 0 && s->r_frame_rate.den > 0 ? av_q2d(s->r_frame_rate) : 0.0;
            f.largeur = s->codecpar->width;
            f.hauteur = s->codecpar->height;
        }
        f.nb_frames = s->nb_frames > 0 ? s->nb_frames : 0;
        f.duree_s = secondes(s->duration, s->time_base);
        f.timecode = etiquette(s->metadata, "timecode");
        l.flux.push_back(std::move(f));
    }
    return l;
}

}  // namespace vireline::ostravel::fondation
