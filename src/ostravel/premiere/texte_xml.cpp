/*
 * Makes texts and paths fit for an xmeml file. decoder is the shared base: it recognises one UTF-8
 * character at a time, and both the filter and the shortening advance by the length it returns.
 * Where it finds no valid sequence they move on by one byte, so broken input never stops them.
 * url_fichier works on bytes and does not use it.
 */
#include "ostravel/premiere/texte_xml.h"

#include <cstdint>

namespace vireline::ostravel::premiere {

namespace {

// Length of the valid UTF-8 sequence at `i` and its code point; 0 when the bytes are not one.
std::size_t decoder(std::string_view t, std::size_t i, char32_t& point) {
    // char may be signed; without the cast, bytes from 0x80 up would be negative and fail the
    // range tests.
    const auto octet = [&](std::size_t k) { return static_cast<unsigned char>(t[k]); };
    const unsigned char c = octet(i);
    std::size_t n = 0;
    if (c < 0x80) {
        point = c;
        return 1;
    }
    // C0 and C1 are left out because they could only begin overlong forms.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        point = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        point = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        point = c & 0x07;
    } else return 0;
    if (i + n > t.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char s = octet(i + k);
        if ((s & 0xC0) != 0x80) return 0;
        point = (point << 6) | (s & 0x3F);
    }
    // Overlong forms, surrogates and points beyond U+10FFFF are not UTF-8.
    if ((n == 3 && point < 0x800) || (n == 4 && (point < 0x10000 || point > 0x10FFFF))) return 0;
    if (point >= 0xD800 && point <= 0xDFFF) return 0;
    return n;
}

bool permis_en_xml(char32_t p) {
    return p == 0x9 || p == 0xA || p == 0xD || (p >= 0x20 && p <= 0xD7FF) || (p >= 0xE000 && p <= 0xFFFD) ||
           (p >= 0x10000 && p <= 0x10FFFF);
}

}  // namespace

std::string texte_xml(std::string_view texte) {
    std::string propre;
    propre.reserve(texte.size());
    for (std::size_t i = 0; i < texte.size();) {
        char32_t point = 0;
        const std::size_t n = decoder(texte, i, point);
        // Dropping a single byte lets a valid character right after a broken one be found again.
        if (n == 0) {
            ++i;
            continue;
        }
        if (permis_en_xml(point)) propre.append(texte.substr(i, n));
        i += n;
    }
    return propre;
}

std::string premiers_caracteres(std::string_view texte, std::size_t longueur) {
    std::size_t i = 0;
    // A byte that is not UTF-8 counts as one character here and is kept.
    for (std::size_t compte = 0; i < texte.size() && compte < longueur; ++compte) {
        char32_t point = 0;
        const std::size_t n = decoder(texte, i, point);
        i += n == 0 ? 1 : n;
    }
    return std::string(texte.substr(0, i));
}

std::string url_fichier(std::string_view chemin) {
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://localhost";
    if (chemin.empty() || (chemin.front() != '/' && chemin.front() != '\\')) url += '/';
    for (const char brut : chemin) {
        const unsigned char c = static_cast<unsigned char>(brut == '\\' ? '/' : brut);
        const bool garde = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '.' || c == '-' || c == '~' || c == '/';
        if (garde) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 0xF];
        }
    }
    return url;
}

}  // namespace vireline::ostravel::premiere
