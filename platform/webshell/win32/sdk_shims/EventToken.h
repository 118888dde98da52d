// Shims that let the WebView2 SDK's headers compile with mingw-w64. The SDK's files are never
// edited; each shim says what it stands in for.
#pragma once

// WebView2.h includes "EventToken.h" by the Windows SDK's spelling; mingw-w64 ships the same
// declarations (EventRegistrationToken) as <eventtoken.h>, which a case-sensitive file system
// does not find under the other name.
#include <eventtoken.h>
