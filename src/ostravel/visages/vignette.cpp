/*
 * Crops the area around a face, stretches its contrast and samples it into a small square, then
 * turns such images into embeddable text. The thumbnail comes out as 8-bit red-green-blue, the
 * layout png_rgb demands, so it can go straight to png_data_url, which chains png_rgb and base64.
 * The functions share no state.
 */
#include "ostravel/visages/vignette.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "ostravel/fondation/encodage_png.h"
#include "ostravel/visages/empreinte.h"

namespace vireline::ostravel::visages {

cv::Mat vignette(const cv::Mat& frame, double x, double y, double largeur, double hauteur, int taille) {
    const double cote = 1.7 * std::max(largeur, hauteur);
    const double cx = x + largeur / 2, cy = y + hauteur / 2;
    const int x0 = static_cast<int>(std::max(0.0, cx - cote / 2));
    const int y0 = static_cast<int>(std::max(0.0, cy - cote / 2));
    const int x1 = static_cast<int>(std::min<double>(frame.cols, cx + cote / 2));
    const int y1 = static_cast<int>(std::min<double>(frame.rows, cy + cote / 2));
    cv::Mat sortie(taille, taille, CV_8UC3, cv::Scalar::all(0));
    // A box wholly outside the frame leaves an empty or negative span after clipping, which cannot
    // be cropped; the tile then stays black.
    if (x1 <= x0 || y1 <= y0) return sortie;
    cv::Mat rgb;
    cv::cvtColor(frame(cv::Rect(x0, y0, x1 - x0, y1 - y0)), rgb, cv::COLOR_BGR2RGB);
    cv::Mat reels;
    rgb.convertTo(reels, CV_32F);
    const cv::Mat etiree = etirer(reels, 1.0, 99.0);
    for (int i = 0; i < taille; ++i) {
        // Integer division keeps the index below the row count: with 200 rows and `taille` 100, i
        // = 99 reads row 198.
        const int r = i * etiree.rows / taille;
        for (int j = 0; j < taille; ++j) {
            const int c = j * etiree.cols / taille;
            const cv::Vec3f& p = etiree.at<cv::Vec3f>(r, c);
            // These casts drop the fraction and do not saturate, so the stretched values must
            // already lie within 0..255.
            sortie.at<cv::Vec3b>(i, j) =
                cv::Vec3b(static_cast<uchar>(p[0]), static_cast<uchar>(p[1]), static_cast<uchar>(p[2]));
        }
    }
    return sortie;
}

std::vector<std::uint8_t> png_rgb(const cv::Mat& rgb) {
    if (rgb.type() != CV_8UC3 || rgb.empty()) throw std::invalid_argument("png_rgb : image RGB 8 bits attendue.");
    return fondation::encoder_png(rgb.cols, rgb.rows, 3, [&](int r) { return rgb.ptr<std::uint8_t>(r); });
}

std::string base64(const std::vector<std::uint8_t>& octets) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string texte;
    texte.reserve((octets.size() + 2) / 3 * 4);
    for (size_t i = 0; i < octets.size(); i += 3) {
        const size_t reste = std::min<size_t>(3, octets.size() - i);
        std::uint32_t bloc = static_cast<std::uint32_t>(octets[i]) << 16;
        if (reste > 1) bloc |= static_cast<std::uint32_t>(octets[i + 1]) << 8;
        if (reste > 2) bloc |= octets[i + 2];
        // A group of n bytes gives n + 1 characters, then padding: the bytes 4D 61 make the block
        // 4D6100, whose 6-bit parts 19, 22, 4 give "TWE", then "=".
        for (size_t k = 0; k < 4; ++k) texte += k <= reste ? alphabet[(bloc >> (18 - 6 * k)) & 63] : '=';
    }
    return texte;
}

std::string png_data_url(const cv::Mat& rgb) { return "data:image/png;base64," + base64(png_rgb(rgb)); }

}  // namespace vireline::ostravel::visages
