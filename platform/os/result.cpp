/*
 * Formats errors for display: code 5 with text "Denied" gives "Denied (os error 5)".
 */
#include "os/result.hpp"

#include <string>

namespace os {

std::string describe(const Error& error) {
    if (error.code == 0) {
        return error.text;
    }
    return error.text + " (os error " + std::to_string(error.code) + ")";
}

}  // namespace os
