#include "ostravel/reparation/trames_aac.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <cstring>
#include <vector>

#include "ostravel/reparation/erreurs.h"

namespace vireline::ostravel::reparation {

namespace {

struct LibererContexte {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct LibererPaquet {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct LibererImage {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// Length of an MPEG-4 descriptor (7 bits per byte, at most 4 bytes); advances `p`.
std::optional<std::size_t> longueur_descripteur(std::string_view d, std::size_t& p) {
    std::size_t n = 0;
    for (int i = 0; i < 4; ++i) {
        if (p >= d.size()) return std::nullopt;
        const auto o = static_cast<unsigned char>(d[p++]);
        n = (n << 7) | (o & 0x7f);
        if (!(o & 0x80)) return n;
    }
    return n;
}

}  // namespace

std::optional<std::string> config_aac(std::string_view description) {
    const auto esds = boite_dans(description, "esds");
    if (!esds || esds->size() < 4) return std::nullopt;
    const std::string_view d = esds->substr(4);  // version and flags
    // ES_Descriptor (3) → DecoderConfigDescriptor (4) → DecoderSpecificInfo (5).
    std::size_t p = 0;
    while (p < d.size()) {
        const auto tag = static_cast<unsigned char>(d[p++]);
        const auto n = longueur_descripteur(d, p);
        if (!n) return std::nullopt;
        if (tag == 3) {
            if (p + 3 > d.size()) return std::nullopt;
            const auto drapeaux = static_cast<unsigned char>(d[p + 2]);
            p += 3;
            if (drapeaux & 0x80) p += 2;                                    // depends on another stream
            if (drapeaux & 0x40) p += 1 + (p < d.size() ? static_cast<unsigned char>(d[p]) : 0);  // URL
            if (drapeaux & 0x20) p += 2;                                    // OCR stream
        } else if (tag == 4) {
            p += 13;  // object type, stream type, buffer size, bit rates
        } else if (tag == 5) {
            if (*n == 0 || p + *n > d.size()) return std::nullopt;
            return std::string(d.substr(p, *n));
        } else {
            p += *n;
        }
    }
    return std::nullopt;
}

struct DecodeurAac::Etat {
    std::unique_ptr<AVCodecContext, LibererContexte> contexte;
    std::unique_ptr<AVPacket, LibererPaquet> paquet;
    std::unique_ptr<AVFrame, LibererImage> image;
    std::vector<std::uint8_t> tampon;  // the bytes tried, followed by the zero padding decoders need
};

DecodeurAac::DecodeurAac(const std::string& config, std::uint32_t duree_trame)
    : etat_(std::make_unique<Etat>()), duree_trame_(duree_trame) {
    // Each tried length that is too short makes the decoder complain; those messages are the
    // expected answers here, not faults to show the user.
    if (av_log_get_level() > AV_LOG_FATAL) av_log_set_level(AV_LOG_FATAL);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    if (!codec) throw ReparationImpossible("le décodeur AAC de libavcodec est absent");
    etat_->contexte.reset(avcodec_alloc_context3(codec));
    etat_->paquet.reset(av_packet_alloc());
    etat_->image.reset(av_frame_alloc());
    if (!etat_->contexte || !etat_->paquet || !etat_->image) throw std::bad_alloc();
    AVCodecContext* c = etat_->contexte.get();
    c->extradata = static_cast<std::uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!c->extradata) throw std::bad_alloc();
    std::memcpy(c->extradata, config.data(), config.size());
    c->extradata_size = static_cast<int>(config.size());
    // Strict: a frame the decoder would conceal is refused.
    c->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_CRCCHECK;
    if (avcodec_open2(c, codec, nullptr) < 0)
        throw ReparationImpossible("la configuration AAC du fichier de référence est illisible");
    const int canaux = c->ch_layout.nb_channels > 0 ? c->ch_layout.nb_channels : 2;
    trame_max_ = 768 * static_cast<std::size_t>(canaux);
}

DecodeurAac::~DecodeurAac() = default;

bool DecodeurAac::accepte(std::string_view octets) {
    AVCodecContext* c = etat_->contexte.get();
    avcodec_flush_buffers(c);  // nothing of the previous try stays buffered
    etat_->tampon.assign(octets.begin(), octets.end());
    etat_->tampon.resize(octets.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    AVPacket* p = etat_->paquet.get();
    av_packet_unref(p);
    p->data = etat_->tampon.data();
    p->size = static_cast<int>(octets.size());
    if (avcodec_send_packet(c, p) < 0) return false;
    const int r = avcodec_receive_frame(c, etat_->image.get());
    if (r < 0) return false;
    const bool duree_ok = duree_trame_ == 0 || etat_->image->nb_samples == static_cast<int>(duree_trame_);
    av_frame_unref(etat_->image.get());
    return duree_ok;
}

bool DecodeurAac::commence(LecteurFenetre& lecteur, std::uint64_t position) {
    const std::string_view b = lecteur.voir(position, trame_max_);
    return b.size() >= 2 && accepte(b);
}

Echantillon DecodeurAac::trame(LecteurFenetre& lecteur, std::uint64_t position) {
    const std::string_view b = lecteur.voir(position, trame_max_);
    if (b.size() < 2) return {b.empty() ? Verdict::non : Verdict::coupe};
    const std::string tout(b);  // the view would not survive the reader's next move
    if (!accepte(tout)) {
        // Refused with fewer bytes than a frame may hold: the data may end inside it.
        return {tout.size() < trame_max_ ? Verdict::coupe : Verdict::non};
    }
    // Shortest accepted length: accepted lengths are all those from the frame's own on.
    std::size_t bas = 1, haut = tout.size();
    while (bas < haut) {
        const std::size_t milieu = bas + (haut - bas) / 2;
        if (accepte(std::string_view(tout).substr(0, milieu)))
            haut = milieu;
        else
            bas = milieu + 1;
    }
    return {Verdict::oui, haut, false};
}

}  // namespace vireline::ostravel::reparation
