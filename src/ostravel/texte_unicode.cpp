/*
 * Text helpers for UTF-8 strings: normalisation and lowercasing through ICU, ASCII-only case
 * changes, trimming, character counting, whole-word search and natural ordering. Normalisation
 * hands back its input unchanged when the bytes are not valid UTF-8 or ICU reports an error, so
 * callers get no error signal. The word search looks at whole code points on either side of a
 * match, while the ordering works on bytes.
 */
#include "ostravel/texte_unicode.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace vireline::ostravel {

namespace {

bool est_valide_utf8(std::string_view texte) {
    const auto* s = reinterpret_cast<const uint8_t*>(texte.data());
    const auto n = static_cast<int32_t>(texte.size());
    for (int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        // U8_NEXT yields a negative value for an ill-formed sequence.
        if (c < 0) return false;
    }
    return true;
}

std::string normaliser(std::string_view texte, bool minuscules) {
    // Checked first because ICU's conversion would replace bad bytes with U+FFFD, and two
    // different names could then become equal.
    if (!est_valide_utf8(texte)) return std::string(texte);
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(texte.data(), static_cast<int32_t>(texte.size())));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !nfc) return std::string(texte);
    // The root locale keeps the result independent of the system language: under Turkish rules "I"
    // would not become "i". Composition follows, since lowercasing can itself produce combining
    // marks.
    if (minuscules) u.toLower(icu::Locale::getRoot());
    icu::UnicodeString composee = nfc->normalize(u, status);
    if (U_FAILURE(status)) return std::string(texte);
    std::string out;
    composee.toUTF8String(out);
    return out;
}

// The code point ending just before `fin` / starting at `debut`; U_SENTINEL at the edges.
UChar32 avant(std::string_view t, size_t fin) {
    if (fin == 0) return U_SENTINEL;
    const auto* s = reinterpret_cast<const uint8_t*>(t.data());
    auto i = static_cast<int32_t>(fin);
    UChar32 c;
    U8_PREV(s, 0, i, c);
    return c;
}

UChar32 apres(std::string_view t, size_t debut) {
    if (debut >= t.size()) return U_SENTINEL;
    const auto* s = reinterpret_cast<const uint8_t*>(t.data());
    auto i = static_cast<int32_t>(debut);
    UChar32 c;
    U8_NEXT(s, i, static_cast<int32_t>(t.size()), c);
    return c;
}

// Digits count as letters here, and the negative U_SENTINEL does not, so the edges of a text act
// as word boundaries.
bool lettre(UChar32 c) { return c >= 0 && u_isalnum(c); }

bool chiffre(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string minuscules_ascii(std::string texte) {
    for (char& c : texte)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return texte;
}

std::string majuscules_ascii(std::string texte) {
    for (char& c : texte)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return texte;
}

std::string sans_blancs(std::string_view texte) {
    constexpr std::string_view blancs = " \t\r\n\f\v";
    const std::size_t debut = texte.find_first_not_of(blancs);
    if (debut == std::string_view::npos) return {};
    return std::string(texte.substr(debut, texte.find_last_not_of(blancs) - debut + 1));
}

std::size_t longueur_caracteres(std::string_view texte) {
    std::size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character and are skipped: "é" counts 1 when composed,
    // 2 when written as e plus a combining accent.
    for (const unsigned char c : texte) n += (c & 0xC0) != 0x80;
    return n;
}

std::string texte_nfc(std::string_view texte) { return normaliser(texte, false); }

std::string texte_minuscules(std::string_view texte) { return normaliser(texte, true); }

// Searching "chat": "achat" is rejected by the character before, "chats" needs `pluriel`, and
// "chaton" needs `prefixe`. A rejected occurrence does not end the search, so "achat chat" still
// matches. Case and accents must already agree, as the comparison is by bytes.
bool contient_mot(std::string_view texte, std::string_view mot, bool pluriel, bool prefixe) {
    if (mot.empty()) return false;
    for (size_t at = texte.find(mot); at != std::string_view::npos; at = texte.find(mot, at + 1)) {
        if (lettre(avant(texte, at))) continue;
        size_t fin = at + mot.size();
        if (prefixe) return true;
        if (pluriel && fin < texte.size() && (texte[fin] == 's' || texte[fin] == 'x')) {
            if (!lettre(apres(texte, fin + 1))) return true;
        }
        if (!lettre(apres(texte, fin))) return true;
    }
    return false;
}

// Returns -1, 0 or 1, with runs of digits compared by value: "clip2" comes before "clip10".
int comparer_naturel(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (chiffre(a[i]) && chiffre(b[j])) {
            size_t fi = i, fj = j;
            while (fi < a.size() && chiffre(a[fi])) ++fi;
            while (fj < b.size() && chiffre(b[fj])) ++fj;
            // Compare the values without converting: leading zeros off, then length, then digits.
            size_t zi = i, zj = j;
            while (zi + 1 < fi && a[zi] == '0') ++zi;
            while (zj + 1 < fj && b[zj] == '0') ++zj;
            // Without leading zeros, a longer run is a larger number, so 2 against 10 is settled
            // by length. No conversion means no overflow, however long the run.
            if (fi - zi != fj - zj) return fi - zi < fj - zj ? -1 : 1;
            if (int c = a.substr(zi, fi - zi).compare(b.substr(zj, fj - zj)); c != 0) return c < 0 ? -1 : 1;
            // Same value: the shorter writing (fewer leading zeros) first.
            if (fi - i != fj - j) return fi - i < fj - j ? -1 : 1;
            i = fi;
            j = fj;
            continue;
        }
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        // Unsigned bytes place non-ASCII characters after ASCII ones, whatever the signedness of
        // char.
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // One text ran out with everything before it equal, so the shorter one sorts first.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace vireline::ostravel
