#pragma once

#include <string>

// The configuration the library carries: an XML property list as hexadecimal text, generated at
// build time with the back end's base URL in its templates. A run can point it at another back end
// (the application's --backend option, a test's in-process back end); the text is then regenerated
// from the carried template for that base.
class VPBuiltInConfiguration {
  public:
    // The bases the build filled in.
    static std::string defaultBaseURL();
    static std::string defaultSecureBaseURL();
    // The bases in use.
    static std::string baseURL();
    static std::string secureBaseURL();
    // The hexadecimal text of the configuration for the bases in use.
    static std::string hexString();

    // Regenerates the configuration for another back end; an empty secure base means `base`.
    static void setBaseURL(const std::string& base, const std::string& secureBase = "");
    // Replaces the text outright (tests of malformed built-in configurations); "" restores it.
    static void overrideHexStringForTesting(const std::string& hex);
    static void resetForTesting();
};
