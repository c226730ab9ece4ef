#include "ostravel/reparation/trames_aac.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/log.h>
#include <libavutil/version.h>
}

#include <algorithm>
#include <cstring>
#include <functional>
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
struct LibererReserve {
    void operator()(AVBufferPool* r) const { av_buffer_pool_uninit(&r); }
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
            if (drapeaux & 0x80) p += 2;  // depends on another stream
            if (drapeaux & 0x40) p += 1 + (p < d.size() ? static_cast<unsigned char>(d[p]) : 0);  // URL
            if (drapeaux & 0x20) p += 2;                                                          // OCR stream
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

// Bytes given to the decoder for a run of frames, at most.
constexpr std::size_t OCTETS_SUITE_MAX = 65'536;
// Places where another track seems to start that are checked before the halving takes over.
constexpr int ESSAIS_SUIVANT = 3;

struct DecodeurAac::Etat {
    std::unique_ptr<AVCodecContext, LibererContexte> contexte;
    std::unique_ptr<AVPacket, LibererPaquet> paquet;
    std::unique_ptr<AVFrame, LibererImage> image;
    std::vector<std::uint8_t> tampon;  // the bytes tried, followed by the zero padding decoders need
    std::unique_ptr<AVBufferPool, LibererReserve> reserve;  // packets of runs, reused

    // The run being decoded (see the header).
    const LecteurFenetre* lecteur = nullptr;  // the file it reads; null: no run
    std::uint64_t debut = 0;                  // file position of its first byte
    std::size_t octets = 0;                   // bytes given to the decoder
    std::vector<std::size_t> restes;          // bytes left before each decoded frame (decreasing)
    bool finie = true;                        // the decoder holds no more of it
};

namespace {

// Bytes of the packet still to decode when `image` was decoded, or nothing when the library
// does not say. The field is the one libavcodec fills for this; later libraries drop it.
std::optional<std::size_t> octets_restants(const AVFrame& image) {
#if LIBAVUTIL_VERSION_MAJOR < 59
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (image.pkt_size > 0) return static_cast<std::size_t>(image.pkt_size);
#pragma GCC diagnostic pop
#else
    (void)image;
#endif
    return std::nullopt;
}

}  // namespace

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
    etat_->tampon.reserve(trame_max_ + AV_INPUT_BUFFER_PADDING_SIZE);
    octets_suite_ = OCTETS_SUITE_MAX;
}

void DecodeurAac::borner_suite(std::size_t octets) {
    if (etat_->reserve) return;  // fixed once a run was read
    octets_suite_ = std::clamp<std::size_t>(octets, 2 * trame_max_, OCTETS_SUITE_MAX);
}

DecodeurAac::~DecodeurAac() = default;

bool DecodeurAac::accepte(std::string_view octets) {
    AVCodecContext* c = etat_->contexte.get();
    avcodec_flush_buffers(c);  // nothing of the previous try stays buffered
    etat_->finie = true;
    ++decodages_;
    etat_->tampon.assign(octets.begin(), octets.end());
    etat_->tampon.resize(octets.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    AVPacket* p = etat_->paquet.get();
    av_packet_unref(p);
    p->data = etat_->tampon.data();
    p->size = static_cast<int>(octets.size());
    const int envoi = avcodec_send_packet(c, p);
    av_packet_unref(p);
    if (envoi < 0) return false;
    const int r = avcodec_receive_frame(c, etat_->image.get());
    if (r < 0) return false;
    const bool duree_ok = duree_trame_ == 0 || etat_->image->nb_samples == static_cast<int>(duree_trame_);
    av_frame_unref(etat_->image.get());
    return duree_ok;
}

bool DecodeurAac::ouvrir_suite(LecteurFenetre& lecteur, std::uint64_t position) {
    Etat& e = *etat_;
    AVCodecContext* c = e.contexte.get();
    avcodec_flush_buffers(c);
    e.lecteur = nullptr;
    e.restes.clear();
    e.finie = true;
    const std::string_view b = lecteur.voir(position, octets_suite_);
    if (b.size() < 2) return false;
    ++decodages_;
    AVPacket* p = e.paquet.get();
    av_packet_unref(p);
    // A packet of its own buffer: the decoder keeps a reference instead of copying it.
    if (!e.reserve)
        e.reserve.reset(
            av_buffer_pool_init(static_cast<std::size_t>(octets_suite_) + AV_INPUT_BUFFER_PADDING_SIZE, nullptr));
    p->buf = e.reserve ? av_buffer_pool_get(e.reserve.get()) : nullptr;
    if (!p->buf) throw std::bad_alloc();
    p->data = p->buf->data;
    p->size = static_cast<int>(b.size());
    std::memcpy(p->data, b.data(), b.size());
    std::memset(p->data + b.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
    const int envoi = avcodec_send_packet(c, p);
    av_packet_unref(p);
    if (envoi < 0) return false;
    AVFrame* image = e.image.get();
    if (avcodec_receive_frame(c, image) < 0) return false;
    const bool duree_ok = duree_trame_ == 0 || image->nb_samples == static_cast<int>(duree_trame_);
    const auto reste = octets_restants(*image);
    av_frame_unref(image);
    if (!duree_ok) return false;
    e.lecteur = &lecteur;
    e.debut = position;
    e.octets = b.size();
    // Only a library that counts from the packet's whole size can continue the run.
    e.restes.push_back(b.size());
    e.finie = !reste || *reste != b.size();
    return true;
}

bool DecodeurAac::trame_suivante() {
    Etat& e = *etat_;
    if (e.finie) return false;
    ++decodages_;
    AVFrame* image = e.image.get();
    const int r = avcodec_receive_frame(e.contexte.get(), image);
    const bool duree_ok = r >= 0 && (duree_trame_ == 0 || image->nb_samples == static_cast<int>(duree_trame_));
    const auto reste = r >= 0 ? octets_restants(*image) : std::nullopt;
    if (r >= 0) av_frame_unref(image);
    if (!duree_ok || !reste || *reste >= e.restes.back()) {
        e.finie = true;
        return false;
    }
    e.restes.push_back(*reste);
    return true;
}

std::optional<std::size_t> DecodeurAac::rang_dans_suite(std::uint64_t position) const {
    const Etat& e = *etat_;
    if (!e.lecteur || position < e.debut || position - e.debut >= e.octets) return std::nullopt;
    const std::size_t voulu = e.octets - static_cast<std::size_t>(position - e.debut);
    // `restes` decreases: the frame, if any, whose bytes left are exactly those from `position`.
    const auto it = std::lower_bound(e.restes.begin(), e.restes.end(), voulu, std::greater<>());
    if (it == e.restes.end() || *it != voulu) return std::nullopt;
    return static_cast<std::size_t>(it - e.restes.begin());
}

bool DecodeurAac::commence(LecteurFenetre& lecteur, std::uint64_t position) {
    if (etat_->lecteur == &lecteur && rang_dans_suite(position)) return true;
    return ouvrir_suite(lecteur, position);
}

Echantillon DecodeurAac::trame(LecteurFenetre& lecteur, std::uint64_t position, const DebutSuivant* suivant) {
    if (!continue_) {
        if (suivant)
            if (const auto n = par_suivant(lecteur, position, *suivant)) return {Verdict::oui, *n, false};
        return par_dichotomie(lecteur, position);
    }
    std::optional<std::size_t> rang = etat_->lecteur == &lecteur ? rang_dans_suite(position) : std::nullopt;
    if (!rang && ouvrir_suite(lecteur, position)) rang = 0;
    if (!rang) {
        // Refused with fewer bytes than a frame may hold: the data may end inside it.
        const std::uint64_t reste = lecteur.fin() - std::min(lecteur.fin(), position);
        if (reste == 0) return {Verdict::non};
        return {reste < trame_max_ ? Verdict::coupe : Verdict::non};
    }
    const auto& restes = etat_->restes;
    if (*rang + 1 >= restes.size()) trame_suivante();
    if (*rang + 1 < restes.size()) {
        ++tailles_par_suite_;
        return {Verdict::oui, restes[*rang] - restes[*rang + 1], false};
    }
    // The run's last frame: what follows it is not sound, its length is sought.
    if (suivant)
        if (const auto n = par_suivant(lecteur, position, *suivant)) return {Verdict::oui, *n, false};
    return par_dichotomie(lecteur, position);
}

std::optional<std::size_t> DecodeurAac::par_suivant(LecteurFenetre& lecteur, std::uint64_t position,
                                                    const DebutSuivant& suivant) {
    const std::uint64_t reste = lecteur.fin() - std::min(lecteur.fin(), position);
    const std::size_t plus_long = static_cast<std::size_t>(std::min<std::uint64_t>(trame_max_, reste));
    int essais = 0;
    for (std::size_t n = 2; n <= plus_long && essais < ESSAIS_SUIVANT; ++n) {
        if (!suivant(position + n)) continue;
        ++essais;
        tout_.assign(lecteur.voir(position, n));  // the hint may have moved the reader
        if (tout_.size() == n && accepte(tout_) && !accepte(std::string_view(tout_).substr(0, n - 1))) return n;
    }
    return std::nullopt;
}

Echantillon DecodeurAac::par_dichotomie(LecteurFenetre& lecteur, std::uint64_t position) {
    const std::string_view b = lecteur.voir(position, trame_max_);
    if (b.size() < 2) return {b.empty() ? Verdict::non : Verdict::coupe};
    std::string& tout = tout_;
    tout.assign(b);  // the view would not survive the reader's next move
    if (!accepte(tout)) {
        // Refused with fewer bytes than a frame may hold: the data may end inside it.
        return {tout.size() < trame_max_ ? Verdict::coupe : Verdict::non};
    }
    // Shortest accepted length: accepted lengths are all those from the frame's own on.
    std::size_t bas = 1, haut = tout.size();
    while (bas < haut) {
        const std::size_t milieu = bas + (haut - bas) / 2;
        if (accepte(std::string_view(tout).substr(0, milieu))) haut = milieu;
        else bas = milieu + 1;
    }
    return {Verdict::oui, haut, false};
}

bool DecodeurAac::etalonner(LecteurFenetre& lecteur,
                            const std::vector<std::pair<std::uint64_t, std::uint32_t>>& trames) {
    continue_ = true;
    const std::uint64_t avant = tailles_par_suite_;
    std::size_t comparees = 0;
    for (std::size_t i = 0; i + 1 < trames.size() && continue_; ++i) {
        if (trames[i].first + trames[i].second != trames[i + 1].first) continue;  // a chunk ends there
        const Echantillon e = trame(lecteur, trames[i].first);
        if (e.verdict != Verdict::oui || e.taille != trames[i].second) continue_ = false;
        ++comparees;
    }
    // Runs read in the healthy file are of no use in the damaged one.
    avcodec_flush_buffers(etat_->contexte.get());
    etat_->lecteur = nullptr;
    etat_->restes.clear();
    etat_->finie = true;
    continue_ = continue_ && comparees >= 4 && tailles_par_suite_ > avant;
    return continue_;
}

}  // namespace vireline::ostravel::reparation
