/*
 * Formats one declaration for logging, printing "(none)" for a missing class and flagging
 * attribute declarations.
 */
#include "src/google/data/GdExtensionDeclaration.hpp"

#include "platform/core/Log.hpp"

std::string GdExtensionDeclaration::description() const
{
    return plat::format("GdExtensionDeclaration: {%s can contain %s}%s", parentClass ? parentClass->name().c_str() : "(none)",
        childClass ? childClass->name().c_str() : "(none)", isAttribute ? " (attribute)" : "");
}
