/*
 * Decodes the first UTF-8 sequence of a text by letting its lead byte fix the length and the
 * second byte's range, then folding in six bits per further byte.
 */
#include "text/utf8.hpp"

namespace text {

std::optional<Utf8Sequence> read_utf8(std::string_view text) noexcept {
    if (text.empty()) {
        return std::nullopt;
    }
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return Utf8Sequence{lead, 1};
    }
    std::size_t length = 0;
    char32_t code_point = 0;
    // The second byte's range is narrower after some leads: that is what rules out overlong
    // forms, surrogates and code points above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads 0x80 to 0xC1 match no branch: they are continuation bytes, or could only start
    // overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return std::nullopt;
    }
    // The size test comes first because it keeps byte(1) and the loop's reads inside the text.
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i > 1 && (byte(i) < 0x80 || byte(i) > 0xBF)) {
            return std::nullopt;
        }
        // E2 82 AC goes 0x02, 0x82, 0x20AC.
        code_point = (code_point << 6) | (byte(i) & 0x3F);
    }
    return Utf8Sequence{code_point, length};
}

}  // namespace text
