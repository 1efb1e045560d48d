# Turns the built-in configuration property list into the hexadecimal text the library carries.
# Run as: cmake -DINPUT=<plist> -DOUTPUT=<cpp> -DBASE=<url> [-DSECURE_BASE=<url>] -P <this file>
# The hosts of the templates are written as @BASE@ / @SECURE_BASE@ (and @HOST@ / @SECURE_HOST@
# without the scheme); the template itself is carried too, so that a run can fill in another base.
if(NOT SECURE_BASE)
    set(SECURE_BASE "${BASE}")
endif()
string(REGEX REPLACE "^[a-zA-Z]+://" "" HOST "${BASE}")
string(REGEX REPLACE "^[a-zA-Z]+://" "" SECURE_HOST "${SECURE_BASE}")

file(READ "${INPUT}" template)
set(filled "${template}")
string(REPLACE "@SECURE_BASE@" "${SECURE_BASE}" filled "${filled}")
string(REPLACE "@BASE@" "${BASE}" filled "${filled}")
string(REPLACE "@SECURE_HOST@" "${SECURE_HOST}" filled "${filled}")
string(REPLACE "@HOST@" "${HOST}" filled "${filled}")

get_filename_component(outdir "${OUTPUT}" DIRECTORY)
file(WRITE "${outdir}/VPBuiltInConfiguration.filled.plist" "${filled}")
file(READ "${outdir}/VPBuiltInConfiguration.filled.plist" filledHex HEX)
file(READ "${INPUT}" templateHex HEX)

# Long literals are split into chunks that every compiler accepts.
function(as_literal hex out)
    string(LENGTH "${hex}" n)
    set(text "")
    set(i 0)
    while(i LESS n)
        string(SUBSTRING "${hex}" ${i} 2000 chunk)
        string(APPEND text "    \"${chunk}\"\n")
        math(EXPR i "${i} + 2000")
    endwhile()
    if(text STREQUAL "")
        set(text "    \"\"\n")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()
as_literal("${filledHex}" filledLiteral)
as_literal("${templateHex}" templateLiteral)

file(WRITE "${OUTPUT}.tmp"
"// Generated from resources/sdk/VPBuiltInConfiguration.plist at build time; do not edit.\n"
"extern const char kVPBuiltInConfigurationHex[];\n"
"extern const char kVPBuiltInConfigurationTemplateHex[];\n"
"extern const char kVPBuiltInConfigurationBase[];\n"
"extern const char kVPBuiltInConfigurationSecureBase[];\n"
"const char kVPBuiltInConfigurationHex[] =\n${filledLiteral};\n"
"const char kVPBuiltInConfigurationTemplateHex[] =\n${templateLiteral};\n"
"const char kVPBuiltInConfigurationBase[] = \"${BASE}\";\n"
"const char kVPBuiltInConfigurationSecureBase[] = \"${SECURE_BASE}\";\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
